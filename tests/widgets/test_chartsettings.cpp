// Chart settings as the operator uses them: switches, colours, gains and
// their presets, the Y range, the drawing style and the 3D view.

#include "FormFixture.h"
#include "WindowView.h"
#include "acquisition/Chart.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

using namespace korvalen;

namespace {

// Builds one report by hand and decodes it over and over. Samples sit from byte 2, high byte
// first, five per channel and ten bytes per channel, so channel 6's last sample takes bytes 60 and
// 61. A sample of 1000 goes in as 03 E8.
void FeedConstantBlock(WindowView& f, uint16_t sample) {
    QByteArray r(68, '\0');
    r[0] = 3;
    for (int c = 1; c <= 6; ++c)
        for (int s = 0; s < 5; ++s) {
            r[2 + 10 * (c - 1) + 2 * s] = char(sample >> 8);
            r[3 + 10 * (c - 1) + 2 * s] = char(sample & 0xFF);
        }
    f.InjectReport(r);
    // One report carries five samples per channel, so 101 passes give 505, enough for the block of
    // 501 points the tests look for. Fewer passes could leave the chart without a finished block.
    for (int k = 0; k < 101; ++k)
        f.WordFrameRX();
}

// Channels count from 1 in the window's arrays but the returned list counts from 0, so entry 0 is
// channel 1.
QList<int> Spins(const WindowView& f) {
    QList<int> v;
    for (int c = 1; c <= 6; ++c)
        v << f.SpinEdit[c]->value();
    return v;
}

// Reads the gains the acquisition side holds, not what the boxes show. Comparing this with Spins()
// proves that both sides moved together.
QList<int> Gains(const WindowView& f) {
    QList<int> v;
    for (int c = 1; c <= 6; ++c)
        v << f.V.acq.Ky[c];
    return v;
}

QList<bool> Markers(const WindowView& f) {
    QList<bool> v;
    for (int c = 1; c <= 6; ++c)
        v << f.Chart1->PointerVisible(c);
    return v;
}

QList<bool> Boxes(const WindowView& f) {
    QList<bool> v;
    for (int c = 1; c <= 6; ++c)
        v << f.CheckBox[c]->isChecked();
    return v;
}

// Sums the differences of red, green and blue: 0 for equal colours, 765 for black against white.
// Series 6 (255, 0, 255) against a white background gives 255.
int ColourDistance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

} // namespace

// Each test builds its own FormFixture without devices and reaches the controls through a
// WindowView, so no setting carries over from one test to the next. Reports are injected straight
// into the window, and the results are read from the acquisition state and the chart.
class ChartSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void initialChart();
    void gainPresetsFollowThePacketLayout();
    void gainFromTheSpinText();
    void colourFollowsTheSelectedChannel();
    void yAxisChoice();
    void viewStyles();
    void kxHasNoEffect();
    void depthViewDrawsRibbons();
};

void ChartSettingsTest::initialChart() {
    FormFixture fx(Devices{});
    TChart& ch = *WindowView(*fx.form).Chart1;
    // Entry 0 is a filler, so that the index is the channel number.
    const QColor colours[7] = {{},
                               QColor(255, 255, 0),
                               QColor(0, 128, 128),
                               QColor(255, 0, 0),
                               QColor(0, 128, 192),
                               QColor(0, 255, 255),
                               QColor(255, 0, 255)};
    for (int c = 1; c <= 6; ++c) {
        QCOMPARE(ch.SeriesColor(c), colours[c]);
        QVERIFY(!ch.PointerVisible(c));
        QVERIFY(ch.SeriesActive(c));
        QCOMPARE(ch.SeriesTitle(c), QString());
        QCOMPARE(ch.PointCount(c), 0);
    }
    // Markers come as designed when shown: circles for 1..3, stars for 4..6.
    ch.SetPointerVisible(2, true);
    ch.SetPointerVisible(5, true);
    QCOMPARE(ch.Series[2]->scatterStyle().shape(), QCPScatterStyle::ssCircle);
    QCOMPARE(ch.Series[5]->scatterStyle().shape(), QCPScatterStyle::ssStar);
    QCOMPARE(ch.Series[5]->scatterStyle().pen().color(), colours[5]);

    QCOMPARE(ch.BottomRange(), QCPRange(0, 25));
    QVERIFY(!ch.BottomAutomatic());
    QCOMPARE(ch.LeftRange(), QCPRange(-2100, 2100));
    // "#,##0.##": grouped thousands, no decimals for whole values.
    QVector<double> ticks;
    QVector<QString> labels;
    // The C locale writes numbers without group separators, so the comma in "-2,000" can come only
    // from the axis's own ticker.
    ch.yAxis->ticker()->generate(QCPRange(-2100, 2100), QLocale::c(), 'g', 6, ticks, nullptr,
                                 &labels);
    QVERIFY2(labels.contains(QStringLiteral("-2,000")), qPrintable(labels.join(' ')));
    QVERIFY(labels.contains(QStringLiteral("0")));
    QVERIFY(ch.legend->visible());
    QCOMPARE(ch.legend->brush().color(), QColor(205, 205, 205));
    QCOMPARE(ch.legend->font().family(), QStringLiteral("Arial"));
    QCOMPARE(ch.legend->font().pixelSize(), 13);
    QCOMPARE(ch.legend->iconSize().width(), 40);
    QCOMPARE(ch.axisRect()->backgroundBrush().color(), QColor(Qt::white));
    QVERIFY(!ch.View3D());
    QVERIFY(WindowView(*fx.form).GroupBox1->isEnabled());
    QCOMPARE(WindowView(*fx.form).V.acq.YShift, uint16_t(2048));
}

void ChartSettingsTest::gainPresetsFollowThePacketLayout() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    // Puts points on the chart first, otherwise the clearing checked below would prove nothing.
    FeedConstantBlock(f, 100);
    QCOMPARE(f.Chart1->PointCount(1), 501);

    f.RadioButton15->setChecked(true);
    QCOMPARE(f.Chart1->PointCount(1), 0); // cleared for the new layout
    QCOMPARE(f.V.acq.StoreCount, 0u);
    // The preset falls by 4 from channel to channel, from 64 down to 44.
    const QList<int> preset{64, 60, 56, 52, 48, 44};
    QCOMPARE(Spins(f), preset);
    QCOMPARE(Gains(f), preset);

    // Edited under the preset layout. This 10 is dropped at the next switch: choosing
    // RadioButton15 again loads 64 for channel 1.
    f.SpinEdit[1]->setValue(10);
    QCOMPARE(f.V.acq.Ky[1], uint16_t(10));
    f.RadioButton16->setChecked(true);
    const QList<int> ones{1, 1, 1, 1, 1, 1};
    QCOMPARE(Spins(f), ones);
    QCOMPARE(Gains(f), ones);

    // The gains in force at the switch come back, not later edits.
    f.SpinEdit[2]->setValue(7);
    // Going to RadioButton15 keeps the gains in force, here 1, 7, 1, 1, 1, 1, and loads the
    // preset. Going back to RadioButton16 restores the kept set, so the 7 returns while the 99
    // typed meanwhile is lost.
    f.RadioButton15->setChecked(true);
    QCOMPARE(Gains(f), preset);
    f.SpinEdit[3]->setValue(99);
    f.RadioButton16->setChecked(true);
    QCOMPARE(Gains(f), (QList<int>{1, 7, 1, 1, 1, 1}));
    QCOMPARE(Spins(f), (QList<int>{1, 7, 1, 1, 1, 1}));
}

void ChartSettingsTest::gainFromTheSpinText() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    // Typing and focus changes need an active window; without it the focus checks below would time
    // out.
    f.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.form));
    // The spin box edits through an inner line edit. The test types there because setValue() would
    // skip the half-typed states that matter here.
    auto* editor = f.SpinEdit[4]->findChild<QLineEdit*>();
    QVERIFY(editor);
    f.SpinEdit[4]->setFocus();
    QTRY_VERIFY(f.SpinEdit[4]->hasFocus());
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("37"));
    QCOMPARE(f.V.acq.Ky[4], uint16_t(37));
    // An emptied field counts as 0 while it is empty.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(editor->text(), QString());
    // The gain follows the text, not the spin box's value: the box still remembers 37 while its
    // text is empty.
    QCOMPARE(f.V.acq.Ky[4], uint16_t(0));
    QCOMPARE(f.V.acq.Ky[1], uint16_t(1));
    // Leaving the field shows the last value again, and the gain follows.
    f.SpinEdit[1]->setFocus();
    QTRY_VERIFY(f.SpinEdit[1]->hasFocus());
    QCOMPARE(f.SpinEdit[4]->text(), QStringLiteral("37"));
    QCOMPARE(f.V.acq.Ky[4], uint16_t(37));
    f.SpinEdit[4]->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("100"));
    QCOMPARE(f.V.acq.Ky[4], uint16_t(100));
    QCOMPARE(f.SpinEdit[4]->maximum(), 100);
    QCOMPARE(f.SpinEdit[4]->minimum(), 0);
}

void ChartSettingsTest::colourFollowsTheSelectedChannel() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    TChart& ch = *f.Chart1;
    QCOMPARE(ch.SeriesColor(2), QColor(0, 128, 128));
    // Selecting a channel copies the colour of its button to the series.
    f.ChannelRadio[2]->setChecked(true);
    QCOMPARE(ch.SeriesColor(2), f.JvColorButton[2]->Color());

    // Moves the selection away from channel 3, so that the new colour on its button has to wait.
    // The series stays red until the channel is selected again.
    f.ChannelRadio[1]->setChecked(true);
    const QColor purple(128, 0, 128);
    f.JvColorButton[3]->SetColor(purple);
    QCOMPARE(ch.SeriesColor(3), QColor(255, 0, 0));
    f.ChannelRadio[3]->setChecked(true);
    QCOMPARE(ch.SeriesColor(3), purple);
    // While selected, a new colour applies at once, markers included.
    ch.SetPointerVisible(3, true);
    f.JvColorButton[3]->SetColor(Qt::darkGreen);
    QCOMPARE(ch.SeriesColor(3), QColor(Qt::darkGreen));
    QCOMPARE(ch.Series[3]->scatterStyle().brush().color(), QColor(Qt::darkGreen));
    QCOMPARE(ch.SeriesColor(1), QColor(255, 255, 0));
}

void ChartSettingsTest::yAxisChoice() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    // Drawn with the starting offset of 2048, so a sample of 1000 lands at 1000 - 2048 = -1048.
    FeedConstantBlock(f, 1000);
    f.RadioButton10->setChecked(true);
    QCOMPARE(f.V.acq.YShift, uint16_t(0));
    QCOMPARE(f.Chart1->LeftRange(), QCPRange(0, 4096));
    // The range stays clear of the frame: the axis shows a little more.
    QVERIFY(f.Chart1->yAxis->range().lower < 0 && f.Chart1->yAxis->range().upper > 4096);
    // Points drawn keep their values; the next block takes the new offset.
    QCOMPARE(f.Chart1->Series[1]->data()->at(0)->value, 1000.0 - 2048);
    // With the offset now 0, the same sample is drawn at 1000 and replaces the old first point.
    FeedConstantBlock(f, 1000);
    QCOMPARE(f.Chart1->Series[1]->data()->at(0)->value, 1000.0);

    f.RadioButton11->setChecked(true);
    QCOMPARE(f.V.acq.YShift, uint16_t(2048));
    QCOMPARE(f.Chart1->LeftRange(), QCPRange(-2048, 2048));
}

void ChartSettingsTest::viewStyles() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    TChart& ch = *f.Chart1;
    const QList<bool> none(6, false);

    // Choosing this style from the start ticks channel 1's box alone, and the markers follow the
    // boxes.
    f.RadioButton19->setChecked(true); // "Точки"
    QCOMPARE(Boxes(f), (QList<bool>{true, false, false, false, false, false}));
    QCOMPARE(Markers(f), (QList<bool>{true, false, false, false, false, false}));
    QVERIFY(f.GroupBox1->isEnabled());
    QVERIFY(!ch.View3D());
    f.CheckBox[5]->setChecked(true);
    QCOMPARE(Markers(f), (QList<bool>{true, false, false, false, true, false}));

    f.RadioButton20->setChecked(true); // "3D" after "Точки": markers stay
    QVERIFY(ch.View3D());
    QVERIFY(f.GroupBox1->isEnabled());
    QCOMPARE(Markers(f), (QList<bool>{true, false, false, false, true, false}));

    f.RadioButton18->setChecked(true); // "Линия"
    QCOMPARE(Boxes(f), none);
    QCOMPARE(Markers(f), none);
    QVERIFY(!f.GroupBox1->isEnabled());
    QVERIFY(!ch.View3D());

    f.RadioButton20->setChecked(true); // "3D" after "Линия": boxes stay disabled
    QVERIFY(ch.View3D());
    QVERIFY(!f.GroupBox1->isEnabled());
    QCOMPARE(Markers(f), none);

    // Coming back does not recall channel 5's marker from before; the style starts again with
    // channel 1 alone.
    f.RadioButton19->setChecked(true);
    QVERIFY(!ch.View3D());
    QVERIFY(f.GroupBox1->isEnabled());
    QCOMPARE(Markers(f), (QList<bool>{true, false, false, false, false, false}));
}

void ChartSettingsTest::kxHasNoEffect() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    FeedConstantBlock(f, 3000);
    // Gains are noted before the button is pressed, so the check does not depend on their starting
    // values.
    const auto gains = Gains(f);
    f.RadioButton9->setChecked(true);
    QCOMPARE(Gains(f), gains);
    QCOMPARE(f.Chart1->PointCount(1), 501);
    // Points are numbered from 1, so a block of 501 spans 1 to 501.
    QCOMPARE(f.Chart1->BottomRange(), QCPRange(1, 501));
}

void ChartSettingsTest::depthViewDrawsRibbons() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    TChart& ch = *f.Chart1;
    FeedConstantBlock(f, 2048); // every channel flat at 0
    // The plot area is laid out during a replot; read earlier, its rectangle could be stale.
    ch.replot();
    // Kept for two comparisons: how much room the depth takes, and whether the flat view gets all
    // of it back.
    const QRect flatPlot = ch.axisRect()->rect();

    f.RadioButton20->setChecked(true);
    ch.replot();
    const QPoint depth = ch.Depth();
    QVERIFY(depth.x() > 20 && depth.y() > 10);
    // The front plane gives up room on the right and at the top for the back wall.
    const QRect front = ch.axisRect()->rect();
    // One pixel of slack here and in the next check allows for rounding.
    QVERIFY(front.right() <= flatPlot.right() - depth.x() + 1);
    QVERIFY(front.top() >= flatPlot.top() + depth.y() - 1);

    // Each series lies as a ribbon at its own depth, series 1 in front.
    auto centre = [&](int c) {
        const QPointF off = (ch.SlotFront(c) + ch.SlotBack(c)) / 2;
        return QPointF(ch.xAxis->coordToPixel(250), ch.yAxis->coordToPixel(0)) + off;
    };
    QImage img = ch.grab().toImage();
    for (int c = 1; c <= 6; ++c) {
        const QPoint p = centre(c).toPoint();
        // The limit of 60 still tells the two closest colours apart: series 2 (0, 128, 128) and
        // series 4 (0, 128, 192) differ by 64.
        QVERIFY2(ColourDistance(img.pixelColor(p), ch.SeriesColor(c)) < 60,
                 qPrintable(QStringLiteral("series %1 at %2,%3 is %4")
                                .arg(c)
                                .arg(p.x())
                                .arg(p.y())
                                .arg(img.pixelColor(p).name())));
    }
    // A switched-off series leaves its slot empty.
    f.JvCheckBox[6]->setChecked(false);
    ch.replot();
    img = ch.grab().toImage();
    // Bare white lies 255 away from series 6's colour, well over the limit.
    QVERIFY(ColourDistance(img.pixelColor(centre(6).toPoint()), ch.SeriesColor(6)) > 200);

    // Flat again: no depth, the slots show the white plot area.
    f.JvCheckBox[6]->setChecked(true);
    f.RadioButton18->setChecked(true);
    ch.replot();
    QCOMPARE(ch.Depth(), QPoint());
    QCOMPARE(ch.axisRect()->rect(), flatPlot);
    img = ch.grab().toImage();
    // Depth() is zero by now, so the place of the last ribbon is worked out from the depth saved
    // earlier: nine tenths of the way back, to the right and up. Pixel rows count downwards, hence
    // the minus sign.
    const QPointF slot6 = QPointF(ch.xAxis->coordToPixel(250), ch.yAxis->coordToPixel(0)) +
                          QPointF(depth.x() * 0.9, -depth.y() * 0.9);
    QVERIFY(ColourDistance(img.pixelColor(slot6.toPoint()), ch.SeriesColor(6)) > 200);
}

// Makes the application object and runs the private slots. The moc output included below is needed
// because the Q_OBJECT class is defined in this source file; without it the test would not link.
QTEST_MAIN(ChartSettingsTest)
#include "test_chartsettings.moc"
