// Device control in the window: the request buttons and the clock choice make
// the mode command; the variable list assigns variables to channels; each
// device selection loads the catalogue into the list and the panel.

#include "control/ControlPart.h"

#include "control/ParamPanel.h"
#include "control/core/Catalogue.h"
#include "control/core/CataloguePath.h"
#include "control/core/ModeCommand.h"
#include "control/engine/DeviceControl.h"
#include "session/Session.h"
#include "widgets/Build.h"
#include "widgets/Dialogs.h"
#include "widgets/ListBox.h"
#include "widgets/Retranslate.h"
#include "widgets/SpeedButton.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace korvalen {

ControlPart::ControlPart(Session* session, QWidget* dialogParent)
    : QObject(dialogParent), session_(session), engine_(&session->control()),
      dialogParent_(dialogParent), panel_(new ParamPanel(engine_, dialogParent, this)) {
    CatalogPath = FindCatalogue(QString(), QCoreApplication::applicationDirPath());
    RDgr = MakeSpeedButton(QStringLiteral("RDgr"), QString(), QStringLiteral("rdgr"), true);
    RDpar = MakeSpeedButton(QStringLiteral("RDpar"), QString(), QStringLiteral("rdpar"), true);
    OnLanguageChange(this, [this] {
        RDgr->SetName(tr("Запрос данных"));
        RDpar->SetName(tr("Запрос параметров"));
    });
    connect(RDgr, &QToolButton::clicked, this, &ControlPart::RDgrClick);
    connect(RDpar, &QToolButton::clicked, this, &ControlPart::RDparClick);
    connect(panel_, &ParamPanel::StatusText, this, &ControlPart::StatusText);
}

void ControlPart::SetClosing() {
    closing_ = true;
    panel_->SetClosing();
}

QVector<TSpeedButton*> ControlPart::ToolButtons() const {
    return {RDgr, RDpar};
}

void ControlPart::BuildClockGroup(QWidget* page) {
    auto* clock = Group(page, QStringLiteral("GroupClock"), QString(), {150, 88, 136, 96});
    RadioButton12 =
        Radio(clock, QStringLiteral("RadioButton12"), QString(), {10, 20, 120, 20}, false, false);
    RadioButton13 =
        Radio(clock, QStringLiteral("RadioButton13"), QString(), {10, 44, 120, 20}, false, false);
    RadioButton14 =
        Radio(clock, QStringLiteral("RadioButton14"), QString(), {10, 68, 120, 20}, true);
    OnLanguageChange(this, [this, clock] {
        clock->setTitle(tr("Такт"));
        RadioButton12->setText(tr(" 200мкс"));
        RadioButton13->setText(tr("400мкс"));
        RadioButton14->setText(tr("1мс"));
    });
    // The buttons show the session's clock and change it.
    const std::pair<QRadioButton*, uint8_t> codes[] = {
        {RadioButton12, Clock200us}, {RadioButton13, Clock400us}, {RadioButton14, Clock1ms}};
    for (const auto& [b, code] : codes)
        connect(b, &QRadioButton::toggled, this, [this, code = code](bool on) {
            if (!on) return;
            session_->SetClockCode(code);
            RadioButton12Click();
        });
    connect(session_, &Session::ClockChanged, this, [this](uint8_t code) {
        for (const auto& [b, c] :
             {std::pair{RadioButton12, Clock200us}, std::pair{RadioButton13, Clock400us},
              std::pair{RadioButton14, Clock1ms}})
            if (c == code && !b->isChecked()) b->setChecked(true);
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
    OnLanguageChange(this, [this] { ListBox1->setAccessibleName(tr("Переменные")); });
    p1->addWidget(ListBox1);
    JvNetscapeSplitter1->addWidget(JvPanel1);

    panel_->Build(JvNetscapeSplitter1, page);

    connect(ListBox1, &TListBox::Clicked, this, &ControlPart::ListBox1Click);
}

ModeSwitches ControlPart::Switches() const {
    return session_->Command(RDgr->Down(), RDpar->Down());
}

void ControlPart::SendModeCommand() {
    engine_->SendModeCommand(Switches());
    emit ModeCommandSent();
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
    panel_->Cleared();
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

void ControlPart::LoadCatalogue() {
    Catalogue catalogue;
    QString error;
    if (!LoadCatalogueFile(CatalogPath, TodayShortDate(), catalogue, error)) {
        // The previous load stays in force. No message box while the window
        // is being torn down.
        if (!closing_) ShowError(dialogParent_, error);
        return;
    }
    // At exit only the date matters: nobody sees the panel any more.
    if (closing_) return;

    ListBox1->clear();
    ListBox1->addItems(catalogue.variables);

    panel_->BuildParamPanel(catalogue, CatalogPath);
}

} // namespace korvalen
