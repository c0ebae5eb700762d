// Editing a Setting, a Coefficient or the mode in the editor strip, and the
// parameter write that sends it.

#include "control/ClickEdit.h"
#include "control/ControlPart.h"
#include "control/engine/DeviceControl.h"
#include "control/ScrollMax.h"
#include "control/ValidateEdit.h"
#include "control/core/Catalogue.h"
#include "control/core/ParamWrite.h"
#include "widgets/ListBox.h"
#include "widgets/SpeedButton.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <algorithm>

namespace korvalen {

namespace {

const QString WorkingMode = QStringLiteral("Рабочий");
const QString SetupMode = QStringLiteral("Наладочный");

// The item the mode list stands on. Text typed over it selects nothing,
// unless it is that item's own text.
int SelectedItem(const QComboBox* box) {
    const int i = box->currentIndex();
    if (i < 0 || box->currentText() != box->itemText(i)) return -1;
    return i;
}

} // namespace

void ControlPart::ZCEditClick() {
    // The clicked field has taken the keyboard focus before its click is
    // reported; that is how the row is found.
    const ControlVars& c = engine_->Vars();
    for (int i = 1; i <= std::min(c.SettingCount, MaxParamRows); ++i) {
        if (SettingEdits[i] && SettingEdits[i]->hasFocus()) {
            engine_->ChooseSetting(i);
            // The value rule korvalen-cli's set follows too.
            JvValidateEdit1->SetWholeRange(SettingMin, SettingMax);
            JvValidateEdit1->setToolTip(
                QStringLiteral("Целое число от %1 до %2").arg(SettingMin).arg(SettingMax));
            JvValidateEdit1->SetDisplayFormat(TValidateEdit::Whole);
            JvValidateEdit1->SetValue(SettingEdits[i]->Value());
        }
    }
    for (int j = 1; j <= std::min(c.CoefCount, MaxParamRows); ++j) {
        if (CoefEdits[j] && CoefEdits[j]->hasFocus()) {
            engine_->ChooseCoefficient(j);
            JvValidateEdit1->setToolTip(
                QStringLiteral("Число одинарной точности, десятичный знак — точка или запятая"));
            JvValidateEdit1->SetDisplayFormat(TValidateEdit::Float, 3);
            JvValidateEdit1->SetValue(CoefEdits[j]->Value());
        }
    }
    JvValidateEdit1->show();
    // The editor and the mode list share one place: the one asked for last
    // is the one the operator sees.
    JvValidateEdit1->raise();
}

void ControlPart::Edit2Click() {
    ComboBox1->show();
    ComboBox1->raise();
    // Selecting from here is not the operator's change: it is not bound to
    // ComboBox1Change and so does not show the send button.
    const QString mode = Edit2->text();
    if (mode == WorkingMode) {
        if (ComboBox1->count() > 1) ComboBox1->setCurrentIndex(1);
        engine_->ChooseMode(ModeForListItem(1));
    } else if (mode == SetupMode) {
        if (ComboBox1->count() > 0) ComboBox1->setCurrentIndex(0);
        engine_->ChooseMode(ModeForListItem(0));
    }
}

void ControlPart::ComboBox1Change() {
    if (const uint8_t mode = ModeForListItem(SelectedItem(ComboBox1))) engine_->ChooseMode(mode);
    Button1->show();
}

void ControlPart::JvValidateEdit1Change() {
    Button1->show();
}

void ControlPart::Button1Click() {
    // Hiding the focused control of the strip would pass the focus on to the
    // next control in line, a gain spin box, where the next arrow key would
    // change a channel's gain. The strip keeps the focus instead.
    if (QWidget* focus = QApplication::focusWidget(); focus && JvPanel2->isAncestorOf(focus))
        JvPanel2->setFocus();
    WriteParamReport();
    JvValidateEdit1->hide();
    ComboBox1->hide();
}

void ControlPart::WriteParamReport() {
    const EditorValue value = JvValidateEdit1->Format() == TValidateEdit::Whole
                                  ? EditorValue::WholeNumber(JvValidateEdit1->text())
                                  : EditorValue::Floating(JvValidateEdit1->Value());
    if (engine_->WriteParamReport(value)) Button1->hide();
}

} // namespace korvalen
