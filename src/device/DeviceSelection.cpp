// Device list and selection: the list follows the devices present, and
// choosing one adapts the window to it.

#include "app/TForm1.h"
#include "device/core/HistoryModel.h"

#include <QLineEdit>
#include <QPushButton>

namespace korvalen {

void TForm1::ConnectDevice() {
    connect(DevListBox, &TListBox::Clicked, this, &TForm1::DevListBoxClick);
    connect(Info, &QToolButton::clicked, this, &TForm1::InfoClick);
}

bool TForm1::TakeSelectedDevice() {
    const int i = DevListBox->currentRow();
    if (DevListBox->count() == 0 || i < 0 || i >= int(DevList.size()) ||
        !DevListBox->currentItem() || !DevListBox->currentItem()->isSelected())
        return false;
    CurDevice = DevList[i];
    return CurDevice != nullptr;
}

void TForm1::HidCtlDeviceChange() {
    // The reader uses a device object from the list: it must be gone before
    // the objects are released.
    EndReception();
    Read->SetDown(false);
    for (const auto& dev : DevList)
        HidCtl->ReleaseDevice(dev);
    DevList.clear();
    DevListCreated = true;
    CurDevice.reset();
    History->Clear();
    DevListBox->clear();
    HidCtl->EnumerateDevices([this](HidDevice& dev, int idx) { return HidCtlEnumerate(dev, idx); });
    if (DevListBox->count() > 0) {
        DevListBox->setCurrentRow(0);
        DevListBoxClick();
    }
}

bool TForm1::HidCtlEnumerate(HidDevice& HidDev, int Idx) {
    const QString product = HidDev.GetProductString();
    if (!product.isEmpty()) {
        DevListBox->addItem(product);
    } else {
        const HidAttributes a = HidDev.GetAttributes();
        DevListBox->addItem(QStringLiteral("Device VID=%1 PID=%2")
                                .arg(QString::number(a.VendorID, 16).toUpper(),
                                     QString::number(a.ProductID, 16).toUpper()));
    }
    DevList.push_back(HidCtl->AcquireDevice(Idx));
    return true;
}

void TForm1::DevListBoxClick() {
    Read->SetDown(false);
    History->Clear();
    if (!ByteEdits[0]) return;
    if (!TakeSelectedDevice()) return;
    const int L = CurDevice->GetCaps().OutputReportByteLength;
    // Reports longer than the grid show every box; the bytes past it are sent
    // as zeros.
    if (L > 0)
        for (int k = 0; k < 64; ++k)
            ByteEdits[k]->setVisible(k <= L - 2);
    Write->setEnabled(L != 0);
    Read->setEnabled(L != 0);
    StatusBar1->SetPanelText(0, L != 0 ? QStringLiteral("  ") + CurDevice->GetProductString()
                                       : QStringLiteral("  "));
    LoadCatalogue();
}

} // namespace korvalen
