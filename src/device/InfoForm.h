#pragma once
// The device information dialog: identity, IDs, report lengths, indexed
// strings and languages of the selected device.

#include "device/backend/HidController.h"

#include <QDialog>
#include <atomic>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;

namespace korvalen {

class TInfoForm : public QDialog {
    Q_OBJECT
public:
    TInfoForm(HidDevicePtr device, QWidget* owner);
    ~TInfoForm() override;

    QLabel *Label10, *VendorName, *Label9, *ProductName, *Label11, *SerialNo;
    QLabel *Label2, *Vid, *Label3, *Pid, *Label4, *Vers;
    QLabel *Label5, *Label6, *InputLen, *Label7, *OutputLen, *Label8, *FeatureLen;
    QLabel *Label1, *Label12;
    QListWidget* DevStrings;
    QListWidget* LangStrings;
    // Opens the report descriptor, read when asked, item by item.
    QPushButton* DescriptorButton;

    // True once the string and language scan has finished.
    bool ScanDone() const { return scanDone_; }

private:
    void FormCreate();
    HidDevicePtr device_;
    std::shared_ptr<std::atomic_bool> cancel_;
    bool scanDone_ = false;
};

} // namespace korvalen
