// Device control in the window: the request buttons and the clock choice make
// the mode command; the variable list assigns variables to channels.

#include "control/ControlPart.h"

#include "control/ClickEdit.h"
#include "control/engine/DeviceControl.h"
#include "control/ScrollMax.h"
#include "control/ValidateEdit.h"
#include "control/core/CataloguePath.h"
#include "reception/engine/Session.h"
#include "widgets/Build.h"
#include "widgets/FrameGate.h"
#include "widgets/ListBox.h"
#include "widgets/SpeedButton.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

namespace korvalen {

ControlPart::ControlPart(Session* session, QWidget* dialogParent)
    : QObject(dialogParent), engine_(&session->control()), dialogParent_(dialogParent),
      panelGate_(new FrameGate([this] { ParseParamRX(); }, this)) {
    CatalogPath = FindCatalogue(QString(), QCoreApplication::applicationDirPath());
    RDgr = MakeSpeedButton(QStringLiteral("RDgr"), QStringLiteral("Запрос данных"),
                           QStringLiteral("rdgr"), true);
    RDpar = MakeSpeedButton(QStringLiteral("RDpar"), QStringLiteral("Запрос параметров"),
                            QStringLiteral("rdpar"), true);
    connect(RDgr, &QToolButton::clicked, this, &ControlPart::RDgrClick);
    connect(RDpar, &QToolButton::clicked, this, &ControlPart::RDparClick);
    connect(engine_, &DeviceControl::ParamsDecoded, this, &ControlPart::ParamsArrived);
}

QVector<TSpeedButton*> ControlPart::ToolButtons() const {
    return {RDgr, RDpar};
}

void ControlPart::BuildClockGroup(QWidget* page) {
    auto* clock =
        Group(page, QStringLiteral("GroupClock"), QStringLiteral("Такт"), {150, 88, 136, 96});
    RadioButton12 = Radio(clock, QStringLiteral("RadioButton12"), QStringLiteral(" 200мкс"),
                          {10, 20, 120, 20}, false, false);
    RadioButton13 = Radio(clock, QStringLiteral("RadioButton13"), QStringLiteral("400мкс"),
                          {10, 44, 120, 20}, false, false);
    RadioButton14 = Radio(clock, QStringLiteral("RadioButton14"), QStringLiteral("1мс"),
                          {10, 68, 120, 20}, true);
    for (QRadioButton* b : {RadioButton12, RadioButton13, RadioButton14})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) RadioButton12Click();
        });
}

void ControlPart::BuildParameterPanel(QWidget* page) {
    // Variable list over the bands; the splitter trades height between them.
    JvNetscapeSplitter1 =
        Make<QSplitter>(page, QStringLiteral("JvNetscapeSplitter1"), Qt::Vertical);
    JvNetscapeSplitter1->setChildrenCollapsible(false);
    JvNetscapeSplitter1->setHandleWidth(6);
    Place(JvNetscapeSplitter1, {0, 0, 294, 300}, akAll);
    JvPanel1 = Make<QFrame>(nullptr, QStringLiteral("JvPanel1"));
    auto* p1 = new QVBoxLayout(JvPanel1);
    p1->setContentsMargins(0, 0, 0, 0);
    ListBox1 = Make<TListBox>(JvPanel1, QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(QStringLiteral("Переменные"));
    p1->addWidget(ListBox1);
    JvNetscapeSplitter1->addWidget(JvPanel1);

    JvScrollMax2 = new TScrollMax(QStringLiteral("JvScrollMax2"), nullptr);
    const char* captions[7] = {"",       "Режим",   "Просмотр", "Сигнализация",
                               "Аварии", "Козф-ты", "Задание"};
    for (int i = 1; i <= 6; ++i) {
        SMB[i] = new TScrollMaxBand(QStringLiteral("SMB%1").arg(i), QString::fromUtf8(captions[i]));
        JvScrollMax2->AddBand(SMB[i]);
    }
    JvNetscapeSplitter1->addWidget(JvScrollMax2);
    JvNetscapeSplitter1->setSizes({90, 210});

    Edit2 = Make<TClickEdit>(SMB[1], QStringLiteral("Edit2"));
    Edit2->setReadOnly(true);
    Edit2->setAccessibleName(QStringLiteral("Режим"));
    Edit2->setGeometry(82, 26, 120, 23);

    // Design-time templates of the panel rows: never shown.
    Lp1 = Make<QLabel>(SMB[2], QStringLiteral("Lp1"));
    Lp1->setGeometry(6, 33, 70, 16);
    Lp1->hide();
    VEdit1 = Make<TValidateEdit>(SMB[2], QStringLiteral("VEdit1"));
    VEdit1->setGeometry(82, 26, 57, 23);
    VEdit1->hide();
    StEdit = Make<QLineEdit>(SMB[3], QStringLiteral("StEdit"));
    StEdit->setGeometry(82, 26, 57, 23);
    StEdit->hide();

    // Editor strip below the bands.
    JvPanel2 = Make<QFrame>(page, QStringLiteral("JvPanel2"));
    Place(JvPanel2, {0, 302, 294, 30}, akLeft | akRight | akBottom);
    JvValidateEdit1 = Make<TValidateEdit>(JvPanel2, QStringLiteral("JvValidateEdit1"));
    JvValidateEdit1->setGeometry(4, 3, 136, 24);
    JvValidateEdit1->setAccessibleName(QStringLiteral("Новое значение"));
    JvValidateEdit1->hide();
    ComboBox1 = Make<QComboBox>(JvPanel2, QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(4, 3, 136, 24);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMaxVisibleItems(2);
    ComboBox1->setAccessibleName(QStringLiteral("Режим устройства"));
    ComboBox1->hide();
    Button1 = Make<QPushButton>(JvPanel2, QStringLiteral("Button1"));
    Button1->setGeometry(144, 4, 41, 22);
    Button1->setAccessibleName(QStringLiteral("Записать"));
    Button1->setIcon(page->style()->standardIcon(QStyle::SP_ArrowRight));
    Button1->setDefault(true);
    Button1->setAutoDefault(true);
    Button1->hide();

    connect(ListBox1, &TListBox::Clicked, this, &ControlPart::ListBox1Click);
    ConnectPanel();
}

namespace {
ModeSwitches CurrentSwitches(bool rdgr, bool rdpar, bool byteLayout, const QRadioButton* r12,
                             const QRadioButton* r13, const QRadioButton* r14) {
    ModeSwitches s;
    s.rdgr = rdgr;
    s.rdpar = rdpar;
    s.byteLayout = byteLayout;
    s.clock200us = r12->isChecked();
    s.clock400us = r13->isChecked();
    s.clock1ms = r14->isChecked();
    return s;
}
} // namespace

ModeSwitches ControlPart::Switches() const {
    const bool byteLayout = chart_.byteLayout && chart_.byteLayout();
    return CurrentSwitches(RDgr->Down(), RDpar->Down(), byteLayout, RadioButton12, RadioButton13,
                           RadioButton14);
}

void ControlPart::SendModeCommand() {
    engine_->SendModeCommand(Switches());
}

void ControlPart::WriteModeReport() {
    engine_->WriteModeReport();
}

void ControlPart::ReceptionStopping() {
    // The session then tells the device to stop sending while the reader
    // still takes what is on its way.
    RDgr->SetDown(false);
    RDpar->SetDown(false);
}

void ControlPart::Cleared() {
    engine_->ResetParamCount();
    // The count a waiting refresh would show is gone.
    panelGate_->Cancel();
    bandsDue_ = 0;
}

void ControlPart::RDgrClick() {
    SendModeCommand();
}

void ControlPart::RDparClick() {
    SendModeCommand();
}

void ControlPart::RadioButton12Click() {
    SendModeCommand();
}

void ControlPart::ListBox1Click() {
    const int i = ListBox1->currentRow();
    // A Ctrl+click may leave the current row without a selection.
    if (i < 0 || !ListBox1->item(i) || !ListBox1->hasSelection()) return;
    const QString name = ListBox1->item(i)->text();
    if (chart_.chosenChannels)
        for (int k : chart_.chosenChannels()) {
            if (chart_.setSeriesTitle) chart_.setSeriesTitle(k, name);
            engine_->SetChannelVariable(k, i);
        }
    SendModeCommand();
}

} // namespace korvalen
