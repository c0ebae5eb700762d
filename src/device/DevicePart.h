#pragma once
// The device list and the selection of one device, and the information
// dialog. Owns DevListBox, the Info button, the device objects taken from the
// controller and the current device.

#include "device/backend/HidController.h"
#include "device/backend/Transport.h"

#include <QObject>
#include <optional>
#include <vector>

class QWidget;

namespace korvalen {

class TListBox;
class TSpeedButton;

class DevicePart : public QObject {
    Q_OBJECT
public:
    // Takes ownership of the controller; dialogs open over dialogParent.
    DevicePart(HidController* controller, QWidget* dialogParent);

    TListBox* DevListBox() const { return list_; }
    TSpeedButton* InfoButton() const { return info_; }
    HidController* HidCtl() const { return ctl_; }

    // The device at the selected entry becomes CurDevice; null when the list
    // is empty or nothing is selected.
    HidDevicePtr TakeSelectedDevice();
    const HidDevicePtr& CurDevice() const { return current_; }
    const std::vector<HidDevicePtr>& DevList() const { return devList_; }

    // Selection steps adapt the window only once its controls are complete.
    void SetReady() { ready_ = true; }
    // The list is locked while a reader runs on one of its devices.
    void SetListEnabled(bool on);
    // How the listed devices, and those listed later, read their reports
    // from the next reception on (the list's context menu sets it).
    void SetTransport(TransportChoice choice);

    // Handlers of the controller, the list and the Info button.
    void HidCtlDeviceChange();
    bool HidCtlEnumerate(HidDevice& HidDev, int Idx);
    void DevListBoxClick();
    void InfoClick();

signals:
    // The device objects are about to be released: nothing may go on using
    // them (reception ends, the history starts again).
    void DevicesChanging();
    // A selection step begins: reception is switched off, history cleared.
    void SelectionStarting();
    // The selected device, to adapt to: byte boxes, buttons, catalogue.
    void DeviceSelected(const HidDevicePtr& dev);
    void StatusText(int panel, const QString& text);

private:
    HidController* ctl_;
    QWidget* dialogParent_;
    TListBox* list_;
    TSpeedButton* info_;
    std::vector<HidDevicePtr> devList_;
    HidDevicePtr current_;
    // Unset: as the devices came (the command line's choice).
    std::optional<TransportChoice> transport_;
    bool ready_ = false;
};

} // namespace korvalen
