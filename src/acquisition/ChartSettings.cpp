// How the operator shapes the chart: channel switches, colours, gains, the Y
// range, the packet layout with its gain presets, and the drawing style.

#include "acquisition/ChartSettings.h"

#include "acquisition/Chart.h"
#include "acquisition/ColorButton.h"
#include "acquisition/core/ChartSettingsCore.h"
#include "acquisition/engine/Acquisition.h"
#include "session/Session.h"
#include "widgets/Build.h"
#include "widgets/Retranslate.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace korvalen {

namespace {
// A radio button's click is its becoming checked, by hand or by code.
template <class Handler> void OnChecked(QRadioButton* b, ChartSettings* part, Handler handler) {
    // Moving the choice makes two buttons toggle; the one going off is dropped here, so the
    // handler runs once. Checking a button that is already on emits nothing and runs no handler.
    // With part as the context object, the connection ends when the settings object is destroyed.
    QObject::connect(b, &QRadioButton::toggled, part, [part, handler](bool on) {
        if (on) (part->*handler)();
    });
}
} // namespace

// Builds no controls: the two Build functions do that later on pages given by the caller. The
// engine is held by address inside the session, so the session must outlive this object.
ChartSettings::ChartSettings(Session* session, TChart* chart, QObject* parent)
    : QObject(parent), session_(session), engine_(&session->acquisition()), Chart1(chart) {
    // A layout chosen elsewhere (a script on the session) is shown and
    // handled as the operator's click would be.
    connect(session, &Session::LayoutChanged, this, [this](bool byteLayout) {
        // The signal may come before BuildSettingsGroups has made the radio buttons, hence the
        // pointer test. The comparison ends the loop with RadioButton15Click, which passes the
        // layout to the session itself: by then the button already shows that layout, and nothing
        // more happens.
        if (RadioButton15 && byteLayout != ByteLayout()) ChooseLayout(byteLayout);
    });
}

// Makes every control first and connects the signals afterwards. The starting values therefore
// reach neither the chart nor the engine from here; both must already agree with them.
void ChartSettings::BuildParameterGroups(QWidget* page) {
    // Chart settings: gains and switches, colours, drawing style.
    GroupKy =
        Group(page, QStringLiteral("GroupKy"), QString(), {0, 336, 122, 195}, akLeft | akBottom);
    GroupColor = Group(page, QStringLiteral("GroupColor"), QString(), {122, 336, 96, 195},
                       akLeft | akBottom);
    GroupView =
        Group(page, QStringLiteral("GroupView"), QString(), {218, 336, 76, 195}, akLeft | akBottom);
    static const QColor buttonColors[ChannelCount + 1] = {
        {}, Qt::yellow, QColor(0, 128, 0), Qt::red, Qt::blue, Qt::cyan, Qt::magenta};
    for (int c = 1; c <= ChannelCount; ++c) {
        // GroupKy and GroupColor use the same y, so a channel's gain, switch and colour stand on
        // one line: channel 3 at 20 + 28 * 2 = 76.
        const int y = 20 + 28 * (c - 1);
        auto* spin = Make<QSpinBox>(GroupKy, QStringLiteral("SpinEdit%1").arg(c));
        spin->setRange(0, 100);
        spin->setValue(1);
        spin->setAccessibleName(QStringLiteral("Ky %1").arg(c));
        // Three characters are just enough for 100, the top of the range.
        if (c >= 5) spin->findChild<QLineEdit*>()->setMaxLength(3);
        Place(spin, {6, y, 46, 22});
        SpinEdit[c] = spin;
        auto* sw = Make<QCheckBox>(GroupKy, QStringLiteral("JvCheckBox%1").arg(c),
                                   QStringLiteral("  %1").arg(c));
        sw->setChecked(true);
        Place(sw, {62, y, 50, 22});
        JvCheckBox[c] = sw;

        // The name RadioButton6 belongs to a button in GroupTx, so the sixth channel takes
        // RadioButton17.
        const QString radioName =
            c <= 5 ? QStringLiteral("RadioButton%1").arg(c) : QStringLiteral("RadioButton17");
        ChannelRadio[c] = Radio(GroupColor, radioName, QString::number(c), {6, y, 36, 22}, c == 1);
        JvColorButton[c] =
            new TColorButton(QStringLiteral("JvColorButton%1").arg(c), buttonColors[c], GroupColor);
        Place(JvColorButton[c], {46, y, 42, 22});
    }
    RadioButton18 =
        Radio(GroupView, QStringLiteral("RadioButton18"), QString(), {6, 18, 68, 20}, true);
    RadioButton20 =
        Radio(GroupView, QStringLiteral("RadioButton20"), QStringLiteral("   3D"), {6, 38, 68, 20});
    RadioButton19 = Radio(GroupView, QStringLiteral("RadioButton19"), QString(), {6, 58, 68, 20});
    GroupBox1 = Group(GroupView, QStringLiteral("GroupBox1"), QString(), {3, 82, 70, 106});
    for (int c = 1; c <= ChannelCount; ++c) {
        auto* box =
            Make<QCheckBox>(GroupBox1, QStringLiteral("CheckBox%1").arg(c), QString::number(c));
        // Fills two columns of three, downwards first. Channel 5 gives column 4 / 3 = 1 and row 4
        // % 3 = 1, so it stands at x 37, y 42.
        Place(box, {5 + 32 * ((c - 1) / 3), 12 + 30 * ((c - 1) % 3), 32, 22});
        CheckBox[c] = box;
    }

    // The handlers loop over all channels, so none may be connected before the last channel's
    // controls exist.
    for (int c = 1; c <= ChannelCount; ++c) {
        connect(JvCheckBox[c], &QCheckBox::toggled, this, &ChartSettings::JvCheckBox1Click);
        connect(JvColorButton[c], &TColorButton::Changed, this,
                &ChartSettings::JvColorButton1Change);
        OnChecked(ChannelRadio[c], this, &ChartSettings::JvColorButton1Change);
        // Every change of the shown text counts: a new value, set by code or
        // typed, and also a text that is no number yet (gain 0 until the
        // field is left). The spin box reports values only, its editor the
        // typing only.
        connect(SpinEdit[c], &QSpinBox::textChanged, this, &ChartSettings::SpinEdit1Change);
        if (auto* editor = SpinEdit[c]->findChild<QLineEdit*>())
            connect(editor, &QLineEdit::textChanged, this, &ChartSettings::SpinEdit1Change);
        // Leaving an emptied field brings the last value back without a
        // value change; the gain must follow the text shown again.
        connect(SpinEdit[c], &QSpinBox::editingFinished, this, &ChartSettings::SpinEdit1Change);
        connect(CheckBox[c], &QCheckBox::toggled, this, &ChartSettings::CheckBox1Click);
    }
    OnLanguageChange(this, [this] {
        GroupKy->setTitle(tr("  Ky    Вкл/Откл"));
        GroupColor->setTitle(tr("Цвет вкл/откл"));
        GroupView->setTitle(tr("Вид"));
        for (int c = 1; c <= ChannelCount; ++c)
            JvColorButton[c]->setAccessibleName(tr("Цвет %1").arg(c));
        RadioButton18->setText(tr("Линия"));
        RadioButton19->setText(tr("Точки"));
    });
    OnChecked(RadioButton18, this, &ChartSettings::RadioButton18Click);
    OnChecked(RadioButton19, this, &ChartSettings::RadioButton19Click);
    OnChecked(RadioButton20, this, &ChartSettings::RadioButton20Click);
}

void ChartSettings::BuildSettingsGroups(QWidget* page) {
    auto* tx = Group(page, QStringLiteral("GroupTx"), QString(), {8, 8, 136, 72});
    RadioButton6 = Radio(tx, QStringLiteral("RadioButton6"), QStringLiteral(" 0...500n"),
                         {10, 20, 120, 20}, true);
    RadioButton7 =
        Radio(tx, QStringLiteral("RadioButton7"), QString(), {10, 44, 120, 20}, false, false);
    auto* kx = Group(page, QStringLiteral("GroupKx"), QString(), {150, 8, 136, 72});
    RadioButton8 =
        Radio(kx, QStringLiteral("RadioButton8"), QStringLiteral("1"), {10, 20, 120, 20}, true);
    RadioButton9 =
        Radio(kx, QStringLiteral("RadioButton9"), QStringLiteral("0,5"), {10, 44, 120, 20});
    auto* ay = Group(page, QStringLiteral("GroupAxisY"), QString(), {8, 88, 136, 96});
    RadioButton10 =
        Radio(ay, QStringLiteral("RadioButton10"), QStringLiteral("0...4096"), {10, 20, 120, 20});
    RadioButton11 = Radio(ay, QStringLiteral("RadioButton11"), QStringLiteral("+/- 2048"),
                          {10, 44, 120, 20}, true);
    auto* packet = Group(page, QStringLiteral("GroupPacket"), QString(), {8, 192, 278, 72});
    RadioButton15 = Radio(packet, QStringLiteral("RadioButton15"), QString(), {10, 20, 260, 20});
    RadioButton16 =
        Radio(packet, QStringLiteral("RadioButton16"), QString(), {10, 44, 260, 20}, true);
    OnLanguageChange(this, [this, tx, kx, ay, packet] {
        tx->setTitle(tr("Тх"));
        RadioButton7->setText(tr(" 0...Т"));
        kx->setTitle(tr("Кх"));
        ay->setTitle(tr("Ось Y"));
        packet->setTitle(tr("Пакет"));
        RadioButton15->setText(tr(" 1-переменная (8бит)"));
        RadioButton16->setText(tr(" 6 переменных (16 бит)"));
    });

    // RadioButton11 and RadioButton16 were checked before these connections, so building the page
    // sends no Y range and emits no ClearNeeded.
    OnChecked(RadioButton6, this, &ChartSettings::JvColorButton1Change);
    OnChecked(RadioButton7, this, &ChartSettings::JvColorButton1Change);
    OnChecked(RadioButton10, this, &ChartSettings::RadioButton10Click);
    OnChecked(RadioButton11, this, &ChartSettings::RadioButton10Click);
    OnChecked(RadioButton15, this, &ChartSettings::RadioButton15Click);
    OnChecked(RadioButton16, this, &ChartSettings::RadioButton15Click);
    OnChecked(RadioButton8, this, &ChartSettings::RadioButton8Click);
    OnChecked(RadioButton9, this, &ChartSettings::RadioButton8Click);
}

// Lists, in rising order, the channels whose colour radio is on; the list is empty when none is.
QVector<int> ChartSettings::ChosenChannels() const {
    QVector<int> out;
    for (int c = 1; c <= ChannelCount; ++c)
        if (ChannelRadio[c]->isChecked()) out << c;
    return out;
}

// Reads the button, not the session, so it may be called only after BuildSettingsGroups.
bool ChartSettings::ByteLayout() const {
    return RadioButton15->isChecked();
}

ChannelFlags ChartSettings::ChannelsOn() const {
    ChannelFlags on{};
    for (int c = 1; c <= ChannelCount; ++c)
        on[c] = JvCheckBox[c]->isChecked();
    return on;
}

// Checking the button does all the work: its toggled signal runs RadioButton15Click, just as a
// click would. If the layout is already chosen, nothing is cleared and no gains are replaced.
void ChartSettings::ChooseLayout(bool byteLayout) {
    (byteLayout ? RadioButton15 : RadioButton16)->setChecked(true);
}

// Sends the state of all channels, so it need not know which switch moved; the others are just
// told their present state again.
void ChartSettings::JvCheckBox1Click() {
    for (int c = 1; c <= ChannelCount; ++c)
        Chart1->SetSeriesActive(c, JvCheckBox[c]->isChecked());
}

// Only a channel whose radio is on passes its colour to the chart. With radio 1 on, a new colour
// on button 3 waits there until radio 3 is chosen, which runs this handler again.
void ChartSettings::JvColorButton1Change() {
    for (int c = 1; c <= ChannelCount; ++c)
        if (ChannelRadio[c]->isChecked()) Chart1->SetSeriesColor(c, JvColorButton[c]->Color());
}

// Works from the text because value() keeps the last valid number while the field is empty or half
// typed. All gains are rewritten on each call, which matters to the loops in RadioButton15Click.
void ChartSettings::SpinEdit1Change() {
    for (int c = 1; c <= ChannelCount; ++c)
        engine_->Vars().Ky[c] = SpinTextToGain(SpinEdit[c]->cleanText());
}

// Shift and axis range must change together. Both ranges span 4096 units; the second is the first
// moved down by 2048, the same amount as the shift.
void ChartSettings::RadioButton10Click() {
    if (RadioButton10->isChecked()) {
        engine_->Vars().YShift = 0;
        Chart1->SetLeftRange(0, 4096);
    } else if (RadioButton11->isChecked()) {
        engine_->Vars().YShift = 2048;
        Chart1->SetLeftRange(-2048, 2048);
    }
}

// Serves both layout buttons and needs the controls of both Build functions. ClearNeeded goes out
// first, while the old gains and layout are still in force; LayoutChanged goes out last, when the
// gains and the session already have the new ones.
void ChartSettings::RadioButton15Click() {
    emit ClearNeeded();
    if (RadioButton15->isChecked()) {
        // The gains in force go aside before the presets replace them; each
        // spin edit then reports its new value and Ky follows.
        const ChannelGains preset = ApplyBytePreset(engine_->Vars());
        // Each setValue that changes a text runs SpinEdit1Change, which writes Ky for every
        // channel from the spin edits. After channel 2 is set, Ky 1 and 2 are new while 3 to 6
        // still hold the old numbers; they agree once the loop ends. The presets are therefore
        // read from the local copy, not from Ky.
        for (int c = 1; c <= ChannelCount; ++c)
            SpinEdit[c]->setValue(preset[c]);
    }
    if (RadioButton16->isChecked()) {
        const ChannelGains saved = SavedGains(engine_->Vars());
        // The spin edit limits what it is given to 0 to 100, and Ky follows the limited number.
        for (int c = 1; c <= ChannelCount; ++c)
            SpinEdit[c]->setValue(saved[c]);
    }
    // Called after the gains are in place, so whoever reacts to the session's change finds them
    // ready.
    session_->SetByteLayout(RadioButton15->isChecked());
    emit LayoutChanged();
}

void ChartSettings::RadioButton8Click() {
    // The time scale choice is kept for the operator's eye only.
}

// Unticking a box runs CheckBox1Click, which may send markers still ticked further down the list
// once more; each goes off in its own turn, so all are off at the end. The direct call covers
// boxes that were already clear and emit no signal.
void ChartSettings::RadioButton18Click() {
    GroupBox1->setEnabled(false);
    for (int c = 1; c <= ChannelCount; ++c) {
        Chart1->SetPointerVisible(c, false);
        CheckBox[c]->setChecked(false);
    }
    Chart1->SetView3D(false);
}

// Ticks channel 1 so that at least one series shows markers; the other boxes keep their state,
// which after the line style is off. The direct call is needed when box 1 was already ticked,
// since setChecked then emits nothing.
void ChartSettings::RadioButton19Click() {
    CheckBox[1]->setChecked(true);
    Chart1->SetPointerVisible(1, true);
    Chart1->SetView3D(false);
    GroupBox1->setEnabled(true);
}

// Leaves the markers and GroupBox1 alone: coming from points, the ticked channels keep their
// markers in 3D, and coming from lines there are none.
void ChartSettings::RadioButton20Click() {
    Chart1->SetView3D(true);
}

// Also runs when code changes a box, so the style handlers above pass through here too.
void ChartSettings::CheckBox1Click() {
    for (int c = 1; c <= ChannelCount; ++c)
        Chart1->SetPointerVisible(c, CheckBox[c]->isChecked());
}

} // namespace korvalen
