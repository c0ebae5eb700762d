// Device list and selection: the list follows the devices present, and
// choosing one adapts the window to it.

#include "device/DevicePart.h"

#include "device/InfoForm.h"
#include "device/core/DeviceText.h"
#include "widgets/ListBox.h"
#include "widgets/Retranslate.h"
#include "widgets/SpeedButton.h"

#include <QAction>
#include <QActionGroup>

namespace korvalen {

DevicePart::DevicePart(HidController* controller, QWidget* dialogParent)
    : QObject(dialogParent), ctl_(controller), dialogParent_(dialogParent) {
    // The part becomes the controller's parent, so the controller is deleted with it.
    ctl_->setParent(this);
    ctl_->setObjectName(QStringLiteral("HidCtl"));
    list_ = new TListBox;
    list_->setObjectName(QStringLiteral("DevListBox"));
    info_ = MakeSpeedButton(QStringLiteral("Info"), QString(), QStringLiteral("info"), false);
    OnLanguageChange(this, [this] {
        list_->setAccessibleName(tr("Устройства"));
        info_->SetName(tr("Информация об устройстве"));
    });

    // How reports come in: the transport's choice, in the list's menu.
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
    // An action group is exclusive by default, so ticking one transport clears the others.
    auto* transports = new QActionGroup(this);
    static const std::pair<Transport, const char*> choices[] = {
        {Transport::Auto, QT_TR_NOOP("Приём: USB, если узел доступен, иначе hidraw")},
        {Transport::Usb, QT_TR_NOOP("Приём: USB (очередь передач)")},
        {Transport::Hidraw, QT_TR_NOOP("Приём: hidraw (64 отчёта)")},
    };
    for (const auto& [transport, text] : choices) {
        auto* action = new QAction(transports);
        // tr runs inside the callback, not in the table, so each call looks the text up in the
        // language of that moment.
        OnLanguageChange(action, [action, text = text] { action->setText(tr(text)); });
        // SetTransport compares this name to find the entry to tick, so both must build it the
        // same way.
        action->setObjectName(QStringLiteral("Transport") + TransportName(transport));
        action->setCheckable(true);
        // Auto is ticked while transport_ is still empty: until a choice is made, no device is
        // told of a transport.
        action->setChecked(transport == Transport::Auto);
        connect(action, &QAction::triggered, this, [this, t = transport] {
            // The menu changes only the transport; a transfer count set earlier is carried over,
            // or 0 when there was no choice yet.
            SetTransport({t, transport_ ? transport_->usbTransfers : 0});
        });
        list_->addAction(action);
    }
    connect(list_, &TListBox::Clicked, this, &DevicePart::DevListBoxClick);
    connect(info_, &QToolButton::clicked, this, &DevicePart::InfoClick);
    connect(ctl_, &HidController::OnDeviceChange, this, &DevicePart::HidCtlDeviceChange);
}

// A row can stay current after its highlight is gone, so the row number alone does not count as a
// selection. When this returns null for that reason, current_ still holds the device taken before.
HidDevicePtr DevicePart::TakeSelectedDevice() {
    const int i = list_->currentRow();
    if (list_->count() == 0 || i < 0 || i >= int(devList_.size()) || !list_->currentItem() ||
        !list_->currentItem()->isSelected())
        return nullptr;
    current_ = devList_[i];
    return current_;
}

void DevicePart::SetListEnabled(bool on) {
    list_->setEnabled(on);
}

// Covers the devices already listed; HidCtlEnumerate gives the stored choice to those found later.
// setChecked does not emit triggered, so ticking the entry does not call back into this method.
void DevicePart::SetTransport(TransportChoice choice) {
    transport_ = choice;
    for (const auto& dev : devList_)
        if (dev) dev->SetTransport(choice);
    const QString name = QStringLiteral("Transport") + TransportName(choice.transport);
    for (QAction* action : list_->actions())
        action->setChecked(action->objectName() == name);
}

void DevicePart::HidCtlDeviceChange() {
    // Reception reads from a device object of the list: it must be gone
    // before the objects are released.
    emit DevicesChanging();
    // Each device is handed back while devList_ still holds it; clearing the list first would
    // leave nothing to release.
    for (const auto& dev : devList_)
        ctl_->ReleaseDevice(dev);
    devList_.clear();
    current_.reset();
    list_->clear();
    ctl_->EnumerateDevices([this](HidDevice& dev, int idx) { return HidCtlEnumerate(dev, idx); });
    if (list_->count() > 0) {
        list_->setCurrentRow(0);
        // Called directly so that the first device is announced although nobody clicked. With an
        // empty list there is no such call.
        DevListBoxClick();
    }
}

bool DevicePart::HidCtlEnumerate(HidDevice& HidDev, int Idx) {
    const HidAttributes a = HidDev.GetAttributes();
    list_->addItem(DeviceListName(HidDev.GetProductString(), a.VendorID, a.ProductID));
    // Row i of the list and devList_[i] must be the same device, so a null result is stored too.
    // Skipping it would shift every later device by one row.
    devList_.push_back(ctl_->AcquireDevice(Idx));
    if (transport_ && devList_.back()) devList_.back()->SetTransport(*transport_);
    return true;
}

// SelectionStarting goes out before any check, so it may come without a DeviceSelected after it:
// when ready_ is false or no device is selected.
void DevicePart::DevListBoxClick() {
    emit SelectionStarting();
    if (!ready_) return;
    const HidDevicePtr dev = TakeSelectedDevice();
    if (!dev) return;
    const int L = dev->GetCaps().OutputReportByteLength;
    // A device with an output report length of 0 gets blanks here instead of its name, but is
    // still announced as selected.
    emit StatusText(0,
                    L != 0 ? QStringLiteral("  ") + dev->GetProductString() : QStringLiteral("  "));
    emit DeviceSelected(dev);
}

void DevicePart::InfoClick() {
    // Only a highlighted entry is a device the operator points at; a
    // Ctrl+click that took the highlight away leaves nothing to describe.
    if (list_->count() == 0 || list_->currentRow() < 0 || !list_->hasSelection() || !current_)
        return;
    // Shows the device that TakeSelectedDevice last stored; it is not taken again here.
    TInfoForm dialog(current_, dialogParent_);
    dialog.exec();
}

} // namespace korvalen
