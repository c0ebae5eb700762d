// Stream frames into the sample store and onto the chart, block by block.

#include "acquisition/AcquisitionSteps.h"
#include "acquisition/Chart.h"
#include "acquisition/core/FrameDecode.h"
#include "app/TForm1.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>

namespace korvalen {

namespace {

// Points of the block being drawn. Reused from block to block: the window
// steps run only on the main thread.
SeriesPoints& BlockBuffer() {
    static SeriesPoints points;
    return points;
}

// A new block starts on a cleared chart whose time axis follows the points.
void BeginBlock(TForm1& f) {
    f.V.acq.PlotX = 0;
    f.Chart1->SetBottomAutomatic();
    for (int c = 1; c <= ChannelCount; ++c)
        f.Chart1->ClearSeries(c);
}

} // namespace

ChannelFlags ChannelsOn(const TForm1& f) {
    ChannelFlags on{};
    for (int c = 1; c <= ChannelCount; ++c)
        on[c] = f.JvCheckBox[c]->isChecked();
    return on;
}

void ApplyProgress(TForm1& f, ProgressState state) {
    f.ProgressBar1->setVisible(state.visible);
    f.ProgressBar1->setValue(state.position);
}

void AddSeriesPoints(TForm1& f, const SeriesPoints& points) {
    for (int c = 1; c <= ChannelCount; ++c)
        f.Chart1->AddPoints(c, points.keys[c], points.values[c]);
}

void TForm1::ConnectAcquisition() {
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::ClearClick);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
    connect(SaveSeries, &QToolButton::clicked, this, &TForm1::SaveSeriesClick);
    connect(OpenSeries, &QToolButton::clicked, this, &TForm1::OpenSeriesClick);

    // A radio button's click is its becoming checked, by hand or by code.
    auto onChecked = [this](QRadioButton* b, void (TForm1::*handler)()) {
        connect(b, &QRadioButton::toggled, this, [this, handler](bool on) {
            if (on) (this->*handler)();
        });
    };
    for (int c = 1; c <= ChannelCount; ++c) {
        connect(JvCheckBox[c], &QCheckBox::toggled, this, &TForm1::JvCheckBox1Click);
        connect(JvColorButton[c], &TColorButton::Changed, this, &TForm1::JvColorButton1Change);
        onChecked(ChannelRadio[c], &TForm1::JvColorButton1Change);
        // Every change of the shown text counts: a new value, set by code or
        // typed, and also a text that is no number yet (gain 0 until the
        // field is left). The spin box reports values only, its editor the
        // typing only.
        connect(SpinEdit[c], &QSpinBox::textChanged, this, &TForm1::SpinEdit1Change);
        if (auto* editor = SpinEdit[c]->findChild<QLineEdit*>())
            connect(editor, &QLineEdit::textChanged, this, &TForm1::SpinEdit1Change);
        // Leaving an emptied field brings the last value back without a
        // value change; the gain must follow the text shown again.
        connect(SpinEdit[c], &QSpinBox::editingFinished, this, &TForm1::SpinEdit1Change);
        connect(CheckBox[c], &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
    }
    onChecked(RadioButton6, &TForm1::JvColorButton1Change);
    onChecked(RadioButton7, &TForm1::JvColorButton1Change);
    onChecked(RadioButton10, &TForm1::RadioButton10Click);
    onChecked(RadioButton11, &TForm1::RadioButton10Click);
    onChecked(RadioButton15, &TForm1::RadioButton15Click);
    onChecked(RadioButton16, &TForm1::RadioButton15Click);
    onChecked(RadioButton8, &TForm1::RadioButton8Click);
    onChecked(RadioButton9, &TForm1::RadioButton8Click);
    onChecked(RadioButton18, &TForm1::RadioButton18Click);
    onChecked(RadioButton19, &TForm1::RadioButton19Click);
    onChecked(RadioButton20, &TForm1::RadioButton20Click);

    // The file name sits in the plot area's corner, clear of the legend,
    // wherever the layout (or the depth view) puts that corner.
    connect(Chart1, &QCustomPlot::afterLayout, this,
            [this] { Label6->move(Chart1->axisRect()->topLeft() + QPoint(4, 4)); });
}

void TForm1::WordFrameRX() {
    if (HoldFrames) return;
    StoreWordFrame(Report(), V.acq);
    if (!WordBlockDue(V.acq.StoreCount, V.acq.PlotPage)) return;
    BeginBlock(*this);
    PlotWordBlock();
}

void TForm1::ByteFrameRX() {
    if (HoldFrames) return;
    StoreByteFrame(Report(), V.acq);
    if (!ByteBlockDue(V.acq.StoreCount, V.acq.PlotPage)) return;
    BeginBlock(*this);
    PlotByteBlock();
}

void TForm1::PlotWordBlock() {
    SeriesPoints& points = BlockBuffer();
    PlotBlock(V.acq, ChannelsOn(*this), points);
    AddSeriesPoints(*this, points);
    ApplyProgress(*this, BlockProgress(WordProgressPosition(V.acq.FrameCount)));
    StatusBar1->SetPanelText(1, QStringLiteral("  CSgr=") + QString::number(V.acq.PlotPage));
}

void TForm1::PlotByteBlock() {
    SeriesPoints& points = BlockBuffer();
    PlotBlock(V.acq, ChannelsOn(*this), points);
    AddSeriesPoints(*this, points);
    // FrameCount stands still in this layout; the bar follows the store.
    ApplyProgress(*this, BlockProgress(ByteProgressPosition(V.acq.StoreCount)));
}

void TForm1::ClearSeries() {
    for (int c = 1; c <= ChannelCount; ++c)
        Chart1->ClearSeries(c);
    Label6->hide();
    Chart1->SetBottomRange(0, 500);
    ResetAcquisitionCounters(V.acq);
    V.ctl.ParamRxCount = 0;
    StatusBar1->SetPanelText(1, QString());
    StatusBar1->SetPanelText(2, QString());
    ApplyProgress(*this, {0, false});
}

void TForm1::ClearClick() {
    // Esc's own stop: all three buttons up, then the stop path.
    EscClick();
    ClearSeries();
}

} // namespace korvalen
