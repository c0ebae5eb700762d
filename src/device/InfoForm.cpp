/*
 * Builds a fixed-layout dialog for one device, fills its labels straight away and its two lists as
 * answers arrive from a scan thread. The constructor creates the controls and then calls
 * FormCreate, which reads the short fields on the calling thread and starts the scan. The scan
 * touches no widget itself: it posts closures to the main thread, which run only if the dialog
 * still exists. It shares ownership of the device and of the cancel flag, so it may outlive the
 * dialog, whose destructor merely sets that flag.
 */
#include "device/InfoForm.h"

#include "device/DescriptorForm.h"
#include "device/core/DeviceText.h"
#include "widgets/Anchors.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QThread>

namespace korvalen {

namespace {
// The width comes from the initial text plus 16 spare pixels, so a label whose text changes later
// has to be placed again, as FormCreate does.
QLabel* Text(QWidget* parent, const char* name, const QString& text, QPoint at) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Place(l, {at.x(), at.y(), l->sizeHint().width() + 16, 16});
    return l;
}
} // namespace

TInfoForm::TInfoForm(HidDevicePtr device, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      device_(std::move(device)), cancel_(std::make_shared<std::atomic_bool>(false)) {
    setObjectName(QStringLiteral("InfoForm"));
    setWindowTitle(QStringLiteral("HID Device Info"));
    if (owner) setFont(owner->font());
    // Outer 573 x 409 less a typical frame.
    const QSize client(565, 375);
    resize(client);
    new AnchorLayout(this, client);

    Label10 = Text(this, "Label10", QStringLiteral("Vendor name:"), {8, 8});
    VendorName = Text(this, "VendorName", QStringLiteral("VendorName"), {96, 8});
    Label9 = Text(this, "Label9", QStringLiteral("Product name:"), {8, 24});
    ProductName = Text(this, "ProductName", QStringLiteral("ProductName"), {96, 24});
    Label11 = Text(this, "Label11", QStringLiteral("Serial No:"), {8, 40});
    SerialNo = Text(this, "SerialNo", QStringLiteral("SerialNo"), {96, 40});
    Label2 = Text(this, "Label2", QStringLiteral("VID:"), {8, 72});
    Vid = Text(this, "Vid", QStringLiteral("Vid"), {64, 72});
    Label3 = Text(this, "Label3", QStringLiteral("PID:"), {8, 88});
    Pid = Text(this, "Pid", QStringLiteral("Pid"), {64, 88});
    Label4 = Text(this, "Label4", QStringLiteral("Version:"), {8, 104});
    Vers = Text(this, "Vers", QStringLiteral("Vers"), {64, 104});
    Label5 = Text(this, "Label5", QStringLiteral("Report Length"), {8, 136});
    // Copied after the owner's font has been taken over, so the headings differ from the other
    // labels in weight only. Their widths were measured before this, which leaves the bold text
    // just the spare pixels to grow into.
    QFont bold = font();
    bold.setBold(true);
    Label5->setFont(bold);
    Label6 = Text(this, "Label6", QStringLiteral("Input:"), {8, 160});
    InputLen = Text(this, "InputLen", QStringLiteral("0"), {72, 160});
    Label7 = Text(this, "Label7", QStringLiteral("Output:"), {8, 176});
    OutputLen = Text(this, "OutputLen", QStringLiteral("0"), {72, 176});
    Label8 = Text(this, "Label8", QStringLiteral("Feature:"), {8, 192});
    FeatureLen = Text(this, "FeatureLen", QStringLiteral("0"), {72, 192});
    Label1 = Text(this, "Label1", QStringLiteral("Strings"), {232, 8});
    Label12 = Text(this, "Label12", QStringLiteral("Languages"), {400, 8});
    for (QLabel* heading : {Label1, Label12})
        heading->setFont(bold);

    DevStrings = new QListWidget(this);
    DevStrings->setObjectName(QStringLiteral("DevStrings"));
    DevStrings->setAccessibleName(QStringLiteral("Strings"));
    Place(DevStrings, {232, 24, 161, 345}, akAll);
    LangStrings = new QListWidget(this);
    LangStrings->setObjectName(QStringLiteral("LangStrings"));
    LangStrings->setAccessibleName(QStringLiteral("Languages"));
    Place(LangStrings, {400, 24, 161, 345}, akTop | akRight | akBottom);

    // In the free corner under the lengths, so the fields keep their places.
    DescriptorButton = new QPushButton(QStringLiteral("Report Descriptor..."), this);
    DescriptorButton->setObjectName(QStringLiteral("DescriptorButton"));
    DescriptorButton->setAccessibleName(QStringLiteral("Report descriptor"));
    // Ends at 344 + 25 = 369, level with the bottom of both lists (24 + 345).
    Place(DescriptorButton, {8, 344, 140, 25}, akLeft | akBottom);
    connect(DescriptorButton, &QPushButton::clicked, this, [this] {
        auto* form = new TDescriptorForm(device_->GetReportDescriptor(), this);
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
    });

    // Must come last: it writes to the labels and measures against the position of DevStrings.
    FormCreate();
}

// Does not wait for the scan. A string request already under way finishes after the dialog is
// gone, and the loop then stops before the next one.
TInfoForm::~TInfoForm() {
    *cancel_ = true;
}

void TInfoForm::FormCreate() {
    // The device must not be null; it is dereferenced here without a check.
    HidDevice& d = *device_;
    const HidAttributes a = d.GetAttributes();
    const HidCaps caps = d.GetCaps();
    const std::pair<QLabel*, QString> fields[] = {
        {VendorName, d.GetManufacturerString()},
        {ProductName, d.GetProductString()},
        {SerialNo, d.GetSerialNumberString()},
        {Vid, DeviceHex4(a.VendorID)},
        {Pid, DeviceHex4(a.ProductID)},
        {Vers, DeviceHex4(a.VersionNumber)},
        {InputLen, DeviceDataLength(caps.InputReportByteLength)},
        {OutputLen, DeviceDataLength(caps.OutputReportByteLength)},
        {FeatureLen, DeviceDataLength(caps.FeatureReportByteLength)},
    };
    for (const auto& [label, text] : fields) {
        label->setText(text);
        // Names run up to the strings list; the label keeps its place.
        const int room = DevStrings->x() - label->x() - 6;
        // A name at x = 96 gets at most 232 - 96 - 6 = 130 pixels, an ID at x = 64 at most 162;
        // longer text is cut off at that width.
        Place(label, {label->pos(), QSize(std::min(label->sizeHint().width() + 4, room), 16)});
    }

    // A real device answers 256 string requests slowly, or not at all: ask
    // off the window's thread and fill the lists as answers come.
    QPointer<TInfoForm> self(this);
    auto cancel = cancel_;
    auto device = device_;
    // Runs fn through qApp on the main thread, where the dialog is also destroyed, so it cannot
    // vanish between the test of self and the call. Naming the dialog as the receiver would make
    // the scan thread use a pointer that may just have been deleted.
    auto post = [self](auto fn) {
        QMetaObject::invokeMethod(
            qApp,
            [self, fn] {
                if (self) fn(self.data());
            },
            Qt::QueuedConnection);
    };
    // Created without a parent, because destroying the dialog would otherwise destroy a QThread
    // that is still running.
    QThread* scan = QThread::create([device, cancel, post] {
        // Starts at 1 since string descriptor 0 holds the language IDs, which are asked for
        // separately below.
        for (int i = 1; i <= 255 && !*cancel; ++i) {
            const QString s = device->GetIndexedString(i);
            if (!s.isEmpty())
                post([line = DeviceStringLine(i, s)](TInfoForm* f) {
                    f->DevStrings->addItem(line);
                });
        }
        const QStringList langs = *cancel ? QStringList() : device->GetLanguageNames();
        // Posted calls arrive in the order they were sent, so scanDone_ turns true only after
        // every string line has been added.
        post([langs](TInfoForm* f) {
            f->LangStrings->addItems(langs);
            f->scanDone_ = true;
        });
    });
    // Connected before the start so that the end of even a very short scan is not missed.
    connect(scan, &QThread::finished, scan, &QObject::deleteLater);
    scan->start();
}

} // namespace korvalen
