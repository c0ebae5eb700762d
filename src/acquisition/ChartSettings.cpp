// How the operator shapes the chart: channel switches, colours, gains, the Y
// range, the packet layout with its gain presets, and the drawing style.

#include "acquisition/AcquisitionPart.h"
#include "acquisition/Chart.h"
#include "acquisition/ColorButton.h"
#include "acquisition/core/ChartSettingsCore.h"
#include "acquisition/engine/Acquisition.h"
#include "widgets/SpeedButton.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QSpinBox>

namespace korvalen {

void AcquisitionPart::JvCheckBox1Click() {
    for (int c = 1; c <= ChannelCount; ++c)
        Chart1->SetSeriesActive(c, JvCheckBox[c]->isChecked());
}

void AcquisitionPart::JvColorButton1Change() {
    for (int c = 1; c <= ChannelCount; ++c)
        if (ChannelRadio[c]->isChecked()) Chart1->SetSeriesColor(c, JvColorButton[c]->Color());
}

void AcquisitionPart::SpinEdit1Change() {
    for (int c = 1; c <= ChannelCount; ++c)
        engine_->Vars().Ky[c] = SpinTextToGain(SpinEdit[c]->cleanText());
}

void AcquisitionPart::RadioButton10Click() {
    if (RadioButton10->isChecked()) {
        engine_->Vars().YShift = 0;
        Chart1->SetLeftRange(0, 4096);
    } else if (RadioButton11->isChecked()) {
        engine_->Vars().YShift = 2048;
        Chart1->SetLeftRange(-2048, 2048);
    }
}

void AcquisitionPart::RadioButton15Click() {
    ClearSeries();
    if (RadioButton15->isChecked()) {
        // The gains in force go aside before the presets replace them; each
        // spin edit then reports its new value and Ky follows.
        const ChannelGains preset = ApplyBytePreset(engine_->Vars());
        for (int c = 1; c <= ChannelCount; ++c)
            SpinEdit[c]->setValue(preset[c]);
    }
    if (RadioButton16->isChecked()) {
        const ChannelGains saved = SavedGains(engine_->Vars());
        for (int c = 1; c <= ChannelCount; ++c)
            SpinEdit[c]->setValue(saved[c]);
    }
    engine_->SetByteLayout(RadioButton15->isChecked());
    emit LayoutChanged();
}

void AcquisitionPart::RadioButton8Click() {
    // The time scale choice is kept for the operator's eye only.
}

void AcquisitionPart::RadioButton18Click() {
    GroupBox1->setEnabled(false);
    for (int c = 1; c <= ChannelCount; ++c) {
        Chart1->SetPointerVisible(c, false);
        CheckBox[c]->setChecked(false);
    }
    Chart1->SetView3D(false);
}

void AcquisitionPart::RadioButton19Click() {
    CheckBox[1]->setChecked(true);
    Chart1->SetPointerVisible(1, true);
    Chart1->SetView3D(false);
    GroupBox1->setEnabled(true);
}

void AcquisitionPart::RadioButton20Click() {
    Chart1->SetView3D(true);
}

void AcquisitionPart::CheckBox1Click() {
    for (int c = 1; c <= ChannelCount; ++c)
        Chart1->SetPointerVisible(c, CheckBox[c]->isChecked());
}

} // namespace korvalen
