/*
 * Starts a TForm1 over a controller whose one provider lists the given devices, with hooks
 * standing in for message, question and file dialogs. The hooks go in before the form is built,
 * and the constructor ends by waiting until the list shows each device.
 */
#include "FormFixture.h"
#include "WindowView.h"

#include "device/core/HistoryModel.h"
#include "session/Session.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QTest>

namespace korvalen {

FormFixture::FormFixture(std::vector<std::shared_ptr<ScriptedDevice>> devs)
    : devices(std::move(devs)) {
    MessageTestHook = [this](const QString& text) { messages << text; };
    AskTestHook = [this](const QString& text) {
        questions << text;
        return answer;
    };
    TFileDialog::TestHook = [](TFileDialog&) { return false; };
    auto* ctl = new HidController;
    provider = new ScriptedProvider;
    for (auto& d : devices)
        provider->devices.push_back(d);
    ctl->AddProvider(provider);
    form = std::make_unique<TForm1>(ctl);
    WindowView w(*form);
    w.CatalogPath = dir.filePath(QStringLiteral("Korvalen.ini"));
    form->show();
    QCoreApplication::processEvents();
    QTRY_VERIFY(w.ByteEdits[0] != nullptr);
    QTRY_COMPARE(w.DevListBox->count(), int(devices.size()));
}

FormFixture::~FormFixture() {
    // The form goes first, while the hooks still stand: they capture this fixture, and anything
    // the form reports as it closes still lands in its lists.
    form.reset();
    MessageTestHook = nullptr;
    AskTestHook = nullptr;
    TFileDialog::TestHook = nullptr;
}

QStringList FormFixture::HistoryLines() const {
    QStringList out;
    const HistoryModel* history = form->session().History();
    for (int i = 0; i < history->LineCount(); ++i)
        out << history->LineText(i);
    return out;
}

void FormFixture::SetDevices(std::vector<std::shared_ptr<ScriptedDevice>> now) {
    devices = now;
    std::vector<HidDevicePtr> list(now.begin(), now.end());
    provider->SetDevices(list);
    // An event posted during the first pass may be left for the second.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace korvalen
