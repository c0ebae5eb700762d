/*
 * Starts the console: reads the command line, picks the language, gathers the device providers in
 * one controller and hands that to the main window. Bad values for the language, transport or
 * transfer count end the run with status 2 before a controller or window exists. The language is
 * installed before the form is built, and the providers are added before the form receives the
 * controller.
 */
#include "app/TForm1.h"
#include "app/Translations.h"
#include "device/DevicePart.h"
#include "device/backend/HidapiProvider.h"
#include "device/backend/ReplayDevice.h"
#include "device/backend/SimulatedDevice.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <cstdio>

using namespace korvalen;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvalen"));
    QApplication::setApplicationVersion(QStringLiteral(KORVALEN_VERSION));
    // Set on the application as well as in the form, so that windows which don't inherit the
    // form's font use the same face and size.
    QFont base(QStringLiteral("Liberation Sans"));
    base.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    base.setStyleHint(QFont::SansSerif);
    base.setPixelSize(13);
    QApplication::setFont(base);

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Console for a USB HID measuring device"));
    cli.addHelpOption();
    cli.addVersionOption();
    QCommandLineOption simulate(QStringLiteral("simulate"),
                                QStringLiteral("List the built-in simulated device."));
    QCommandLineOption simRate(QStringLiteral("sim-rate"),
                               QStringLiteral("Simulator stream reports per second."),
                               QStringLiteral("N"));
    QCommandLineOption replay(QStringLiteral("replay"),
                              QStringLiteral("List a device that replays a saved history."),
                              QStringLiteral("FILE"));
    QCommandLineOption replayRate(QStringLiteral("replay-rate"),
                                  QStringLiteral("Replayed reports per second (default 1000)."),
                                  QStringLiteral("N"), QStringLiteral("1000"));
    QCommandLineOption lang(QStringLiteral("lang"),
                            QStringLiteral("The window's language, ru or en (default: the one "
                                           "chosen in the window last, else the locale's)."),
                            QStringLiteral("LANG"));
    QCommandLineOption transport(
        QStringLiteral("transport"),
        QStringLiteral("How reports come in: usb (the device's interrupt endpoint, many transfers "
                       "queued) or hidraw (the kernel's 64-report queue). By default usb when "
                       "the device's USB node may be opened, else hidraw."),
        QStringLiteral("usb|hidraw"));
    QCommandLineOption usbTransfers(
        QStringLiteral("usb-transfers"),
        QStringLiteral("USB transfers queued (default: 50 ms at the endpoint's highest rate, "
                       "at least 1024)."),
        QStringLiteral("N"));
    cli.addOptions({simulate, simRate, replay, replayRate, transport, usbTransfers, lang});
    // Ends the program itself for --help, --version and options it can't parse, so the code below
    // sees only a well-formed command line.
    cli.process(app);
    if (cli.isSet(lang) && !ParseUiLanguage(cli.value(lang))) {
        std::fprintf(stderr, "--lang takes ru or en\n");
        return 2;
    }
    // A language given by --lang holds for this run only: nothing here stores it, and the
    // remembered choice changes when the operator picks one on the about page.
    SetUiLanguage(StartLanguage(cli.value(lang), RememberedUiLanguage(),
                                [](const char* name) { return qEnvironmentVariable(name); }));

    // Keeps its defaults for whichever of the two options below is absent.
    TransportChoice choice;
    if (cli.isSet(transport)) {
        const auto t = ParseTransport(cli.value(transport));
        if (!t) {
            std::fprintf(stderr, "--transport takes usb or hidraw\n");
            return 2;
        }
        choice.transport = *t;
    }
    if (cli.isSet(usbTransfers)) {
        bool ok = false;
        choice.usbTransfers = cli.value(usbTransfers).toInt(&ok);
        // ok catches text that is not a number; both limits are themselves allowed.
        if (!ok || choice.usbTransfers < MinUsbTransfers || choice.usbTransfers > MaxUsbTransfers) {
            std::fprintf(stderr, "--usb-transfers takes a number from %d to %d\n", MinUsbTransfers,
                         MaxUsbTransfers);
            return 2;
        }
    }

    auto* controller = new HidController;
    auto* system = new HidapiProvider;
    system->SetTransport(choice);
    controller->AddProvider(system);
    // Giving --sim-rate alone lists the simulator too. With --simulate alone the rate's value is
    // empty, and toInt() passes 0 on to the provider.
    if (cli.isSet(simulate) || cli.isSet(simRate))
        controller->AddProvider(new SimulatedProvider(cli.value(simRate).toInt(), choice));
    // --replay-rate alone adds no device. When it is left out, its default text "1000" goes
    // through the same RateFromText call as a typed value.
    if (cli.isSet(replay))
        controller->AddProvider(new ReplayProvider(
            cli.value(replay), ReplayDevice::RateFromText(cli.value(replayRate))));

    // Declared after app, so it is destroyed first and its widgets go while the QApplication still
    // exists.
    TForm1 form(controller);
    // The list's menu shows, and keeps, what the command line asked for.
    if (cli.isSet(transport) || cli.isSet(usbTransfers))
        if (auto* devices = form.findChild<DevicePart*>()) devices->SetTransport(choice);
    if (QScreen* screen = form.screen()) {
        // Centres on the area free of panels, in desktop coordinates, so a second screen's offset
        // is included. A 872 by 669 frame in an area of 1920 by 1080 starting at 0, 0 gets its
        // corner at 524, 205.
        QRect frame = form.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        form.move(frame.topLeft());
    }
    form.show();
    return app.exec();
}
