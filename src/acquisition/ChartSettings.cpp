// How the operator shapes the chart: channel switches, colours, gains, the Y
// range, the packet layout with its gain presets, and the drawing style.

#include "acquisition/Chart.h"
#include "acquisition/core/ChartSettingsCore.h"
#include "app/TForm1.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QSpinBox>

namespace korvalen {

void TForm1::JvCheckBox1Click() {
    for (int c = 1; c <= ChannelCount; ++c)
        Chart1->SetSeriesActive(c, JvCheckBox[c]->isChecked());
}

void TForm1::JvColorButton1Change() {
    for (int c = 1; c <= ChannelCount; ++c)
        if (ChannelRadio[c]->isChecked()) Chart1->SetSeriesColor(c, JvColorButton[c]->Color());
}

void TForm1::SpinEdit1Change() {
    for (int c = 1; c <= ChannelCount; ++c)
        V.acq.Ky[c] = SpinTextToGain(SpinEdit[c]->cleanText());
}

void TForm1::RadioButton10Click() {
    if (RadioButton10->isChecked()) {
        V.acq.YShift = 0;
        Chart1->SetLeftRange(0, 4096);
    } else if (RadioButton11->isChecked()) {
        V.acq.YShift = 2048;
        Chart1->SetLeftRange(-2048, 2048);
    }
}

void TForm1::RadioButton15Click() {
    ClearSeries();
    if (RadioButton15->isChecked()) {
        // The gains in force go aside before the presets replace them; each
        // spin edit then reports its new value and Ky follows.
        const ChannelGains preset = ApplyBytePreset(V.acq);
        for (int c = 1; c <= ChannelCount; ++c)
            SpinEdit[c]->setValue(preset[c]);
    }
    if (RadioButton16->isChecked()) {
        const ChannelGains saved = SavedGains(V.acq);
        for (int c = 1; c <= ChannelCount; ++c)
            SpinEdit[c]->setValue(saved[c]);
    }
    SendModeCommand();
}

void TForm1::RadioButton8Click() {
    // The time scale choice is kept for the operator's eye only.
}

void TForm1::RadioButton18Click() {
    GroupBox1->setEnabled(false);
    for (int c = 1; c <= ChannelCount; ++c) {
        Chart1->SetPointerVisible(c, false);
        CheckBox[c]->setChecked(false);
    }
    Chart1->SetView3D(false);
}

void TForm1::RadioButton19Click() {
    CheckBox[1]->setChecked(true);
    Chart1->SetPointerVisible(1, true);
    Chart1->SetView3D(false);
    GroupBox1->setEnabled(true);
}

void TForm1::RadioButton20Click() {
    Chart1->SetView3D(true);
}

void TForm1::CheckBox1Click() {
    for (int c = 1; c <= ChannelCount; ++c)
        Chart1->SetPointerVisible(c, CheckBox[c]->isChecked());
}

} // namespace korvalen
