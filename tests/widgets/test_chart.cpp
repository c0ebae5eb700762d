// The chart on its own, as the operator uses it: pictures and CSV from the
// context menu, the values under the cursor, zoom and pan with the range kept
// across settings changes, long titles, and markers on dense data.

#include "TryWaits.h"
#include "acquisition/Chart.h"
#include "acquisition/Chart3D.h"
#include "acquisition/ChartStats.h"
#include "acquisition/SeriesSource.h"
#include "acquisition/core/BlockPlot.h"
#include "acquisition/core/StreamTimeline.h"
#include "common/core/SafeFile.h"
#include "widgets/Dialogs.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QXmlStreamReader>
#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/resource.h>

using namespace korvalen;

namespace {

// Sample source held in memory. The chart reads rows, period and timeline through the SeriesSource
// interface, and the two progress callbacks are recorded here, so that a test can see what an
// export reported.
class TestSource : public SeriesSource {
public:
    std::unique_ptr<SampleStore> store = std::make_unique<SampleStore>();
    uint32_t rows = 0;
    // Seconds between two samples. Zero means no clock, and the readout then gives -1 for the
    // time.
    double period = 0;
    // The percentages in the order they were reported, so the last entry tells whether an export
    // ran to 100.
    QList<int> progress;
    int ends = 0;

    StreamTimeline times;

    const SampleStore& Store() const override { return *store; }
    uint32_t Rows() const override { return rows; }
    double SamplePeriod() const override { return period; }
    const StreamTimeline* Timeline() const override { return &times; }
    // Samples as from the device: a frame of five every five periods.
    void SetPeriod(double seconds) {
        // Uses the current value of `rows`, so the row count has to be set first. Assigning
        // `period` directly changes the period alone and leaves the timeline as it was.
        period = seconds;
        times.Clear();
        // With a period of 0 the condition fails at once and the timeline stays empty. With 0.001
        // s the frame at index 5 gets 5,000,000 ns, and samples 5 to 9 share that time.
        for (uint32_t i = 0; seconds > 0 && i < rows; i += 5)
            times.AddFrame(i, ReportTime(qRound64(i * seconds * 1e9)));
    }
    void Progress(int percent) override { progress << percent; }
    void ProgressEnd() override { ++ends; }
};

// A chart of 640 x 420 with store indices first .. first + n - 1 drawn at
// X = 1 .. n, each channel with its own gain and the offset 2048, as the
// window draws a block.
struct ChartFixture {
    TChart chart;
    TestSource source;
    // Indexed by channel number 1 to 6, so slot 0 is a filler. The unequal gains push channels 2
    // and 4 far above the others, which the box zoom test depends on.
    std::array<uint16_t, 7> gain{0, 1, 2, 1, 3, 1, 1};
    uint16_t offset = 2048;

    ChartFixture() {
        chart.resize(640, 420);
        chart.SetSource(&source);
        // Channel c holds a sawtooth from 1500 + 100c to 1799 + 100c. As 7 and 300 have no common
        // factor, any 300 samples in a row take all 300 values once. The c * 13 term shifts the
        // channels against each other.
        for (int c = 1; c <= 6; ++c)
            for (uint32_t i = 0; i < 20000; ++i)
                source.store->at(c, i) = uint16_t(1500 + 100 * c + (i * 7 + c * 13) % 300);
        // Equals the number of samples filled above. Tests that lower it, to export three rows for
        // example, put it back before they draw a later block.
        source.rows = 20000;
        chart.show();
    }
    // NewBlock comes before the points because it tells the chart which store index belongs to X =
    // 1. After Draw(1000, 501), X = 11 stands for store index 1010.
    void Draw(uint32_t first, int n) {
        chart.NewBlock(first);
        for (int c = 1; c <= 6; ++c) {
            QVector<double> keys(n), values(n);
            for (int i = 0; i < n; ++i) {
                keys[i] = i + 1;
                // The arithmetic is signed because results can fall below zero: channel 1 at index
                // 0 is 1613 * 1 - 2048 = -435.
                values[i] = double(int32_t(source.store->at(c, first + i)) * gain[c] - offset);
            }
            chart.SetPoints(c, keys, values);
        }
        // The replot brings layout and axis scales up to date, so that At and Mid give valid
        // pixels as soon as Draw returns.
        Settle();
    }
    // Replots and repaints before returning, where a queued replot would leave the old layout in
    // place until the event loop runs.
    void Settle() { chart.replot(QCustomPlot::rpImmediateRefresh); }
    // Converts with the axis ranges of this moment and rounds to whole pixels. A point worked out
    // before a zoom or resize no longer fits afterwards.
    QPoint At(double x, double y) const {
        return QPointF(chart.xAxis->coordToPixel(x), chart.yAxis->coordToPixel(y)).toPoint();
    }
    QPoint Mid() const { return chart.axisRect()->rect().center(); }
    // The event goes straight to the chart and is handled before the call returns. The real mouse
    // pointer does not move.
    void Move(QPoint pos, Qt::MouseButtons buttons = Qt::NoButton,
              Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent e(QEvent::MouseMove, pos, chart.mapToGlobal(pos), Qt::NoButton, buttons, mods);
        QCoreApplication::sendEvent(&chart, &e);
    }
    void Press(QEvent::Type type, QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // In Qt, the buttons held during a release no longer include the one just released, while
        // a press or double-click counts its own button as held.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent e(type, pos, chart.mapToGlobal(pos), Qt::LeftButton, held, mods);
        QCoreApplication::sendEvent(&chart, &e);
    }
    // Goes through the midpoint, so the chart sees a movement under way and not just a jump to the
    // end. The modifiers stay the same from press to release, and the final replot makes the new
    // ranges readable.
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Press(QEvent::MouseButtonPress, from, mods);
        Move((from + to) / 2, Qt::LeftButton, mods);
        Move(to, Qt::LeftButton, mods);
        Press(QEvent::MouseButtonRelease, to, mods);
        Settle();
    }
    void Wheel(QPoint pos, int steps) {
        // One wheel notch is an angle delta of 120. All steps travel in a single event, so
        // Wheel(pos, 3) sends 360 at once. Positive steps zoom in, negative steps zoom out.
        QWheelEvent e(pos, chart.mapToGlobal(pos), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&chart, &e);
        Settle();
    }
    // Matches the whole entry text, including the ellipsis character, and returns null when there
    // is none. The callers use the result directly, so a renamed entry has to be renamed in the
    // tests as well.
    QAction* MenuEntry(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
        return nullptr;
    }
};

// Share of pixels whose colours differ noticeably, seen at a third of the
// size so that antialiasing and a pixel's shift do not count.
double Difference(const QImage& a, const QImage& b) {
    // Pictures of unequal size count as wholly different, which also keeps the loops below from
    // reading past the smaller one.
    if (a.size() != b.size()) return 1;
    const QSize small = a.size() / 3;
    // RGB32 stores one 32-bit value per pixel, which the QRgb pointers below rely on. Smooth
    // scaling averages neighbouring pixels, so a line moved by a fraction of a pixel changes the
    // result little.
    const QImage x = a.convertToFormat(QImage::Format_RGB32)
                         .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage y = b.convertToFormat(QImage::Format_RGB32)
                         .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    qint64 differ = 0;
    for (int r = 0; r < x.height(); ++r) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(r));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(r));
        // The three channel differences are added up. Two greys 20 levels apart give 60 and pass
        // as equal, while 21 levels give 63 and count.
        for (int c = 0; c < x.width(); ++c)
            if (std::abs(qRed(p[c]) - qRed(q[c])) + std::abs(qGreen(p[c]) - qGreen(q[c])) +
                    std::abs(qBlue(p[c]) - qBlue(q[c])) >
                60)
                ++differ;
    }
    // A 640 x 420 picture shrinks to 213 x 140, or 29820 pixels, so a limit of 0.01 allows about
    // 298 of them to differ.
    return double(differ) / (x.width() * x.height());
}

// Searches by position because the callers need the layout element with its rectangle. Returns
// null for a series that the legend does not list.
QCPAbstractLegendItem* LegendItemOf(TChart& chart, int c) {
    for (int i = 0; i < chart.legend->itemCount(); ++i)
        if (chart.legend->itemWithPlottable(chart.Series[c]) == chart.legend->item(i))
            return chart.legend->item(i);
    return nullptr;
}

// Whether a pixel of `colour` lies within `radius` of `at`.
bool ColourNear(const QImage& image, QPoint at, QColor colour, int radius) {
    // Looks at a square of side 2 * radius + 1, so radius 2 covers 25 pixels. The slack absorbs
    // the rounding in At and the soft edges of antialiased lines.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            // Near the border part of the square lies off the image, where there is no pixel to
            // read.
            if (!image.rect().contains(p)) continue;
            const QColor c = image.pixelColor(p);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                40)
                return true;
        }
    return false;
}

// A file that cannot be opened gives the same empty result as an empty file. Tests for which the
// difference matters compare with contents that are not empty.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for the test
// of the same name, and init and cleanup run around each row, not just once per test.
class ChartTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pngFromTheMenuLooksLikeTheScreen();
    void pictureMatchesTheScreenFlatAndInDepth();
    void svgAndPdfOpen();
    void unknownImageSuffixIsRefused();
    void imageBeyondTheFileSizeLimitKeepsTheOldFile_data();
    void imageBeyondTheFileSizeLimitKeepsTheOldFile();
    void csvOfTheStoreAllAndVisible();
    void readoutShowsTheStoreAtTheCursor_data();
    void readoutShowsTheStoreAtTheCursor();
    void readoutLeavesWithTheMouse();
    void readoutDotsStayOnThePlotAfterABoxZoom();
    void menuIsOnTheAccessibilityTree();
    void failedWritesSayWhyInRussian_data();
    void failedWritesSayWhyInRussian();
    void wheelZoomsAroundTheCursorAndDragPans();
    void ctrlDragZoomsIntoTheBoxAndShowAllRestores();
    void chosenRangeOutlivesSettingsChanges();
    void chosenRangeGivesWayAtBlockReplotAndClear_data();
    void chosenRangeGivesWayAtBlockReplotAndClear();
    void longTitlesAreShortenedWithTheWholeTitleAsTip();
    void hugeTitleStaysWholeAndCheap();
    void markersOnDenseDataStandForTheirNeighbours();
    void statisticsFollowTheVisibleRange();

private:
    // One directory serves the whole run, so files of earlier tests are still there. A test that
    // needs a file to be absent must pick a name no other test writes, as chart.xyz does.
    QTemporaryDir dir_;
    // The path the next file dialog hands back. It has to be set before the menu entry is
    // triggered, since the hook reads it while the dialog is being asked.
    QString answer_;
};

void ChartTest::init() {
    answer_.clear();
    // Answers a file dialog without showing it: the hook fills in the name and returns true. With
    // no answer prepared it returns false and leaves the dialog's name alone.
    TFileDialog::TestHook = [this](TFileDialog& d) {
        if (answer_.isEmpty()) return false;
        d.FileName = answer_;
        return true;
    };
    // An unexpected message fails the test. QFAIL returns from this lambda, not from the test
    // function, so the test records the failure and carries on.
    MessageTestHook = [](const QString& text) { QFAIL(qPrintable(text)); };
}

void ChartTest::cleanup() {
    // The hooks are global and capture this object or, in failedWritesSayWhyInRussian, a local
    // list by reference. Clearing them here keeps them from outliving what they point to, even
    // when a test returns early on a failed check.
    TFileDialog::TestHook = nullptr;
    MessageTestHook = nullptr;
}

void ChartTest::pngFromTheMenuLooksLikeTheScreen() {
    ChartFixture fx;
    fx.Draw(0, 501);
    // A colour of its own lets the pixel check below tell this series apart from whatever else is
    // drawn.
    fx.chart.SetSeriesColor(3, QColor(200, 0, 0));
    fx.Settle();

    // The caller owns the menu that CreateContextMenu returns. It is not shown here, and its
    // actions are triggered directly.
    std::unique_ptr<QMenu> menu(fx.chart.CreateContextMenu());
    QStringList entries;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) entries << a->text();
    // Compares the order as well as the wording, with the separators left out.
    QCOMPARE(entries,
             QStringList({"Сохранить изображение…", "Копировать изображение", "Экспорт CSV…",
                          "Экспорт CSV: видимый диапазон…", "Статистика…", "Показать всё"}));

    answer_ = dir_.filePath("chart.png");
    fx.MenuEntry(menu.get(), "Сохранить изображение…")->trigger();
    const QImage png(answer_);
    // The saved picture has twice the chart's resolution, 1280 x 840 for the 640 x 420 chart, so
    // widget positions are doubled before they are looked up in it.
    QCOMPARE(png.size(), fx.chart.size() * 2);
    // Series 3 where its line is: store index 100 drawn at X = 101.
    const double y = int32_t(fx.source.store->at(3, 100)) * fx.gain[3] - fx.offset;
    // Index 100 of channel 3 holds 1800 + (700 + 39) % 300 = 1939, which is drawn at 1939 - 2048 =
    // -109.
    QVERIFY(ColourNear(png, fx.At(101, y) * 2, QColor(200, 0, 0), 2));
    // The legend's grey band is there too.
    QVERIFY(ColourNear(png, fx.chart.legend->outerRect().center() * 2, QColor(205, 205, 205), 6));

    fx.MenuEntry(menu.get(), "Копировать изображение")->trigger();
    const QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.size(), png.size());
    // The limit is tighter than in the screen comparisons, because both pictures come from the
    // same chart state at the same scale.
    QVERIFY(Difference(copied, png) < 0.001);
}

void ChartTest::pictureMatchesTheScreenFlatAndInDepth() {
    ChartFixture fx;
    fx.Draw(0, 3000);
    // A child widget lying over the plot. The picture has to include it, although it is no part of
    // what QCustomPlot itself draws.
    auto* label = new QLabel(QStringLiteral("series.txt"), &fx.chart);
    label->setStyleSheet(QStringLiteral("background: rgb(10, 200, 60)"));
    label->move(80, 60);
    label->show();
    // The readout follows the mouse on screen but stays out of the picture.
    fx.Move(fx.Mid());
    QVERIFY(fx.chart.Readout());
    for (bool depth : {false, true}) {
        fx.chart.SetView3D(depth);
        fx.chart.SetPointerVisible(2, depth);
        // A position outside the widget takes the readout away, so that the screenshot shows the
        // chart alone.
        fx.Move(QPoint(-1, -1));
        // Lets updates that are still queued take effect before the chart is captured.
        QCoreApplication::processEvents();
        fx.Settle();
        const QImage screen = fx.chart.grab().toImage();
        // The mouse returns to the plot before the picture is rendered. If RenderImage drew the
        // readout, the comparison below would show the extra box and line.
        fx.Move(fx.Mid());
        QCoreApplication::processEvents();
        const QImage picture = fx.chart.RenderImage(1);
        QVERIFY2(Difference(picture, screen) < 0.01, depth ? "3D" : "flat");
        // Checks the label on its own, because it is small enough that its absence might stay
        // within the one percent allowed above. Two pixels inward avoids its edge.
        QVERIFY(ColourNear(picture, label->geometry().topLeft() + QPoint(2, 2), QColor(10, 200, 60),
                           1));
    }
}

void ChartTest::svgAndPdfOpen() {
    ChartFixture fx;
    fx.Draw(0, 501);
    // The title contains characters that XML reserves. Written unescaped they would break the
    // file, which the reader below would report as an error.
    fx.chart.SetSeriesTitle(1, QStringLiteral("Давление <кПа> & \"ток\""));
    fx.Settle();

    // Zoomed in, so the lines run past the plot on every side.
    fx.chart.xAxis->setRange(100, 200);
    // With this range, series 2 (from 1352) and series 4 (from 3652) lie wholly above the plot.
    // Series 1 (-448 to -149) crosses the bottom edge and series 6 (52 to 351) the top, so both
    // cut and hidden lines occur.
    fx.chart.yAxis->setRange(-300, 300);
    fx.chart.SetPointerVisible(2, true);
    fx.Settle();

    const QString svg = dir_.filePath("chart.svg");
    // SaveImage returns an empty string on success and the error text otherwise.
    QCOMPARE(fx.chart.SaveImage(svg), QString());
    QSet<QString> seriesStrokes;
    for (int c = 1; c <= 6; ++c)
        seriesStrokes << fx.chart.SeriesColor(c).name();
    // Series strokes stay inside the plot or their legend entry: the SVG
    // output clips nothing by itself.
    auto placed = [&](QPointF p) {
        // One pixel of slack around the plot allows for line ends placed on its border.
        if (QRectF(fx.chart.axisRect()->rect()).adjusted(-1, -1, 1, 1).contains(p)) return true;
        for (int i = 0; i < fx.chart.legend->itemCount(); ++i)
            if (QRectF(fx.chart.legend->item(i)->rect()).contains(p)) return true;
        return false;
    };
    QXmlStreamReader xml(ReadAll(svg));
    bool titleSeen = false;
    QString stroke;
    int seriesLines = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        // The reader delivers text with its entities already decoded. Looking for the first word
        // is enough to show that the title was written as text and not as outlines.
        if (token == QXmlStreamReader::Characters &&
            xml.text().contains(QStringLiteral("Давление")))
            titleSeen = true;
        if (token != QXmlStreamReader::StartElement) continue;
        // The generator puts the pen on the surrounding group and not on the line, so the stroke
        // of the latest group is kept for the polylines that follow it.
        if (xml.name() == QLatin1String("g")) stroke = xml.attributes().value("stroke").toString();
        if (xml.name() != QLatin1String("polyline") || !seriesStrokes.contains(stroke)) continue;
        ++seriesLines;
        const QStringList points =
            xml.attributes().value("points").toString().split(' ', Qt::SkipEmptyParts);
        for (const QString& p : points) {
            // Points are written as "x,y" pairs separated by spaces. Both sides of the comparison
            // are in chart pixels, which the viewBox check further down confirms.
            const QPointF at(p.section(',', 0, 0).toDouble(), p.section(',', 1, 1).toDouble());
            QVERIFY2(placed(at), qPrintable(stroke + ' ' + p));
        }
    }
    // Malformed XML also ends the loop, so this check has to follow it. Without it a file cut
    // short could pass on the part that was read.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(titleSeen);
    // Guards the point check above: if no polyline had matched a series colour, the loop would
    // have tested nothing and still passed.
    QVERIFY(seriesLines >= 6);
    QSvgRenderer renderer(svg);
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.viewBox(), fx.chart.rect());

    const QString pdf = dir_.filePath("chart.pdf");
    QCOMPARE(fx.chart.SaveImage(pdf), QString());
    const QByteArray bytes = ReadAll(pdf);
    QVERIFY(bytes.startsWith("%PDF-"));
    QVERIFY(bytes.trimmed().endsWith("%%EOF"));
    // The final [^s] keeps the /Pages node of the page tree from being counted as a page.
    const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    QCOMPARE(QString::fromLatin1(bytes).count(page), 1);
    // One page the chart's size: 640 x 420 pixels at 96 per inch in points.
    const QRegularExpressionMatch box =
        QRegularExpression(
            QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([\\d.]+)\\s+([\\d.]+)\\s*\\]"))
            .match(QString::fromLatin1(bytes));
    QVERIFY(box.hasMatch());
    // A point is 1/72 inch, so 640 * 72 / 96 = 480 and 420 * 72 / 96 = 315.
    QVERIFY2(qAbs(box.captured(1).toDouble() - 480) < 1 &&
                 qAbs(box.captured(2).toDouble() - 315) < 1,
             qPrintable(box.captured(0)));
}

void ChartTest::unknownImageSuffixIsRefused() {
    ChartFixture fx;
    const QString path = dir_.filePath("chart.xyz");
    // The returned text names the path, so the user can tell which file was refused. No empty file
    // may be left behind.
    QVERIFY(fx.chart.SaveImage(path).contains(path));
    QVERIFY(!QFile::exists(path));
    // A known suffix in a directory that does not exist fails too, and the text again points to
    // the place.
    QVERIFY(fx.chart.SaveImage(dir_.filePath("missing/chart.svg")).contains("missing"));
}

void ChartTest::imageBeyondTheFileSizeLimitKeepsTheOldFile_data() {
    QTest::addColumn<QString>("suffix");
    for (const char* s : {"png", "svg", "pdf"})
        QTest::newRow(s) << QString::fromLatin1(s);
}

// A picture that does not fit (here a file size limit, on a user's machine a
// full disk) leaves the file it was to replace as it was, and says why.
void ChartTest::imageBeyondTheFileSizeLimitKeepsTheOldFile() {
    QFETCH(QString, suffix);
    ChartFixture fx;
    fx.Draw(0, 501);
    fx.Settle();
    const QString path = dir_.filePath("chart." + suffix);
    // The old contents are larger than the 2048 byte limit set below. A save that truncated or
    // partly overwrote the file would therefore show up in the comparison.
    const QByteArray old(16 * 1024, 'o');
    {
        // The inner scope closes the file, which puts its contents on disk before the limit
        // applies.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    QString error;
    {
        // The limit and the signal handler belong to the whole process. No check stands between
        // setting and restoring them, since a failed one would return from the test and leave
        // every later write capped.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // By default SIGXFSZ ends the process. When it is ignored, the write fails with EFBIG
        // instead, and the chart can report that error.
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit cap = saved;
        // Lowers just the soft limit. The hard limit stays as it was, so the process may raise the
        // soft one again without special rights.
        cap.rlim_cur = 2048;
        setrlimit(RLIMIT_FSIZE, &cap);
        error = fx.chart.SaveImage(path);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, handler);
    }
    // The message has to name both the file and the system's reason. A general text about a failed
    // save would not pass.
    QVERIFY2(error.contains(path) && error.contains(SystemErrorText(EFBIG)), qPrintable(error));
    QCOMPARE(ReadAll(path), old);
    // No temporary stays behind.
    QCOMPARE(QDir(dir_.path()).entryList({"chart." + suffix + ".*"}, QDir::Files), QStringList());
    // The same picture fits without the limit.
    QCOMPARE(fx.chart.SaveImage(path), QString());
    // Shows that the limit caused the failure: the same chart and path succeed once it is lifted.
    QVERIFY(ReadAll(path) != old);
}

void ChartTest::csvOfTheStoreAllAndVisible() {
    ChartFixture fx;
    // Three rows keep the expected file short enough to be written out in full below.
    fx.source.rows = 3;
    fx.chart.SetSeriesTitle(1, QStringLiteral("Давление, кПа"));
    fx.chart.SetSeriesTitle(2, QStringLiteral("Ток \"А\""));
    fx.chart.SetSeriesTitle(4, QStringLiteral("Uвх"));
    // Titles with a comma or a quotation mark are quoted and inner quotation marks doubled, while
    // a plain title stays bare. Lines end in CR LF.
    const QByteArray header =
        "sample,\"Давление, кПа\",\"Ток \"\"А\"\"\",Series3,Uвх,Series5,Series6\r\n";
    // An untitled channel has one name: the legend's (and the readout's) is the header's.
    QCOMPARE(fx.chart.LegendText(3), QStringLiteral("Series3"));
    auto row = [&](uint32_t i) {
        // The export holds the values as stored, without the gain and offset used for drawing, so
        // the row is built straight from the store.
        QByteArray line = QByteArray::number(i);
        for (int c = 1; c <= 6; ++c)
            line += ',' + QByteArray::number(fx.source.store->at(c, i));
        return line + "\r\n";
    };

    answer_ = dir_.filePath("all.csv");
    std::unique_ptr<QMenu> menu(fx.chart.CreateContextMenu());
    fx.MenuEntry(menu.get(), "Экспорт CSV…")->trigger();
    QCOMPARE(ReadAll(answer_), header + row(0) + row(1) + row(2));
    // The progress has to reach 100 and be closed exactly once, which the counter shows.
    QCOMPARE(fx.source.progress.last(), 100);
    QCOMPARE(fx.source.ends, 1);

    // A block from store index 1000, zoomed to X 10.5 .. 13.2: the points at
    // X 11, 12 and 13 are indices 1010 .. 1012.
    fx.source.rows = 20000;
    fx.Draw(1000, 501);
    // No replot follows, so the export has to go by the axis range as it now stands and not by
    // what was last painted.
    fx.chart.xAxis->setRange(10.5, 13.2);
    answer_ = dir_.filePath("visible.csv");
    fx.MenuEntry(menu.get(), "Экспорт CSV: видимый диапазон…")->trigger();
    QCOMPARE(ReadAll(answer_), header + row(1010) + row(1011) + row(1012));

    // Without a source there is nothing to export.
    fx.chart.SetSource(nullptr);
    std::unique_ptr<QMenu> bare(fx.chart.CreateContextMenu());
    // The menu is built anew after the source is gone. Both CSV and picture entries are still in
    // it, and the enabled state tells which can be used.
    QVERIFY(!fx.MenuEntry(bare.get(), "Экспорт CSV…")->isEnabled());
    QVERIFY(fx.MenuEntry(bare.get(), "Сохранить изображение…")->isEnabled());
}

void ChartTest::readoutShowsTheStoreAtTheCursor_data() {
    QTest::addColumn<uint32_t>("first");
    QTest::addColumn<double>("period");
    QTest::addColumn<bool>("depth");
    // With a period of 0 the values must still be read, with no time given and no loss reported.
    QTest::newRow("replot, from a series file") << 0u << 0.0 << false;
    QTest::newRow("block 7, 1 ms clock") << 3500u << 0.001 << false;
    QTest::newRow("3D") << 500u << 0.001 << true;
}

void ChartTest::readoutShowsTheStoreAtTheCursor() {
    QFETCH(uint32_t, first);
    QFETCH(double, period);
    QFETCH(bool, depth);
    ChartFixture fx;
    // Fills the timeline from the fixture's 20000 rows, and has to come before the gap is added,
    // because SetPeriod clears what was there.
    fx.source.SetPeriod(period);
    // Reports lost just before the middle point read.
    if (period > 0) fx.source.times.AddGap(first + 122, 7, ReportTime(0));
    fx.chart.SetView3D(depth);
    fx.Draw(first, 501);
    fx.chart.SetSeriesActive(5, false);
    fx.Settle();

    // The first point, the one at the gap and the last one, so an index off by one would show at
    // either end.
    for (double x : {1.0, 123.0, 501.0}) {
        fx.Move(fx.At(x, 0));
        const std::optional<ReadoutValues> r = fx.chart.Readout();
        QVERIFY(r);
        // For the block from 3500, X = 123 is index 3622. Its frame began at 3620, so the expected
        // time is 3.620 s, and the gap recorded at first + 122 puts the 7 lost reports before this
        // very point.
        const uint32_t i = first + uint32_t(x) - 1;
        QCOMPARE(r->x, x);
        QCOMPARE(r->sample, int64_t(i));
        // The time of the frame the sample came in.
        QCOMPARE(r->seconds, period > 0 ? (i - i % 5) * period : -1.0);
        QCOMPARE(r->lostBefore, uint64_t(period > 0 && x == 123.0 ? 7 : 0));
        for (int c = 1; c <= 6; ++c) {
            // Stored values are there for all six channels, including the one switched off. Just
            // its plotted value is missing.
            QCOMPARE(r->stored[c], std::optional<uint16_t>(fx.source.store->at(c, i)));
            if (c == 5)
                QVERIFY(!r->plotted[c]); // switched off: nothing drawn to read
            else
                QCOMPARE(*r->plotted[c],
                         double(int32_t(fx.source.store->at(c, i)) * fx.gain[c] - fx.offset));
        }
    }
    // Off the plot area there is nothing to read.
    fx.Move(QPoint(2, 2));
    // The readout is an optional, and moving off the axis rectangle empties it instead of keeping
    // the last values.
    QVERIFY(!fx.chart.Readout());
}

void ChartTest::readoutLeavesWithTheMouse() {
    ChartFixture fx;
    fx.Draw(0, 501);
    fx.Move(fx.Mid());
    // The readout reaches the screen through an update, which has to run before the grab.
    QCoreApplication::processEvents();
    const QImage with = fx.chart.grab().toImage();
    // Sent by hand, since the pointer of the test machine is not over the chart and would produce
    // no such event.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&fx.chart, &leave);
    QVERIFY(!fx.chart.Readout());
    QCoreApplication::processEvents();
    const QImage without = fx.chart.grab().toImage();
    // The box and line were drawn and are gone again, and nothing else moved.
    QVERIFY(Difference(with, without) > 0.005);
    // Compared with a rendered picture, which leaves the readout out in any case, so nothing of it
    // can remain unnoticed.
    QVERIFY(Difference(without, fx.chart.RenderImage(1)) < 0.01);
}

// Values a box zoom cut off are marked at the plot's edge, never on the
// legend or the axis labels around it.
void ChartTest::readoutDotsStayOnThePlotAfterABoxZoom() {
    ChartFixture fx;
    fx.Draw(0, 501);
    // A box whose top lies a little under series 2's values: they end up just
    // above the plot, where the legend is, series 4 further up, and series
    // 1, 3, 5 and 6 under the plot, on the time axis labels.
    double low = 1e9;
    // The 501 points cover the whole sawtooth, so `low` becomes 1700 * 2 - 2048 = 1352 and the box
    // runs from 552 to 1292. Series 4 starts at 3652, and the highest of the others, series 6,
    // ends at 351.
    for (const QCPGraphData& d : *fx.chart.Series[2]->data())
        low = std::min(low, d.value);
    fx.Drag(fx.At(50, low - 800), fx.At(300, low - 60), Qt::ControlModifier);
    QVERIFY(fx.chart.OperatorRange());
    const QRect plot = fx.chart.axisRect()->rect();
    // Pixel rows count downwards, so a value above the plot has a smaller y than its top edge.
    QVERIFY(fx.chart.yAxis->coordToPixel(low) < plot.top());

    const QPoint mouse(plot.left() + 40, plot.top() + 10);
    fx.Move(mouse);
    QVERIFY(fx.chart.Readout());
    const ReadoutValues values = *fx.chart.Readout();
    // Makes sure the zoom did what the test needs: not one of the six values lies in the visible
    // range, so all their dots have to be pinned.
    for (int c = 1; c <= 6; ++c)
        QVERIFY(!fx.chart.yAxis->range().contains(*values.plotted[c]));
    QCoreApplication::processEvents();
    const QImage with = fx.chart.grab().toImage();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&fx.chart, &leave);
    QCoreApplication::processEvents();
    const QImage without = fx.chart.grab().toImage();

    // The box opens inside the plot beside the cursor; off the plot the
    // readout changes no pixel.
    const qreal dpr = with.devicePixelRatio();
    // Leaves a small margin around the plot, so that marks sitting on its edge and their
    // antialiasing are not taken for stray drawing.
    const QRect inside = plot.adjusted(-1, -1, 2, 2);
    for (int y = 0; y < int(with.height() / dpr); ++y)
        for (int x = 0; x < int(with.width() / dpr); ++x) {
            if (inside.contains(x, y)) continue;
            const QPoint p = (QPointF(x, y) * dpr).toPoint();
            // An exact comparison works here because both grabs show the same chart at the same
            // size, with the readout as the one difference.
            if (with.pixel(p) != without.pixel(p))
                QFAIL(qPrintable(
                    QStringLiteral("readout drawn off the plot at %1,%2").arg(x).arg(y)));
        }
    // The dots are pinned to the edges under the cursor: series 4's (drawn
    // over series 2's) at the top, series 6's (the last) at the bottom.
    const int x = int(fx.chart.xAxis->coordToPixel(values.x));
    // Taken one pixel inside the edges, at the X of the point read and not of the mouse, since the
    // dots belong to the sample.
    for (auto [c, y] : {std::pair{4, plot.top() + 1}, std::pair{6, plot.bottom() - 1}}) {
        const QPoint edge = QPoint(x, y) * dpr;
        QVERIFY2(ColourNear(with, edge, fx.chart.SeriesColor(c), 2),
                 qPrintable(QString::number(c)));
        // Without the readout the colour must be absent here. Otherwise the check above could have
        // found the series line or some other mark.
        QVERIFY(!ColourNear(without, edge, fx.chart.SeriesColor(c), 2));
    }
}

// The open menu is the chart's child on the accessibility tree, with its
// entries readable and pressable; from the keyboard it opens on its first entry.
void ChartTest::menuIsOnTheAccessibilityTree() {
    ChartFixture fx;
    fx.Draw(0, 501);
    // Zooming first gives the last menu entry something to undo, so its effect can be seen at the
    // end of the test.
    fx.Wheel(fx.Mid(), 3);
    QVERIFY(fx.chart.OperatorRange());
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(&fx.chart);
    QVERIFY(chart);
    // Taken before the menu opens. It is both the index the menu should get, as the last child,
    // and the count to return to.
    const int children = chart->childCount();

    // The keyboard reason matters: a menu opened this way has to place the focus on its first
    // entry, which is checked further down.
    QContextMenuEvent open(QContextMenuEvent::Keyboard, fx.Mid(), fx.chart.mapToGlobal(fx.Mid()));
    QCoreApplication::sendEvent(&fx.chart, &open);
    // Reached while the menu is still open, so opening it must not block in the event handler.
    QMenu* menu = fx.chart.OpenMenu();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(menu);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::PopupMenu);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Меню графика"));
    QVERIFY(!iface->state().invisible);
    QCOMPARE(chart->childCount(), children + 1);
    QCOMPARE(chart->indexOfChild(iface), children);
    QCOMPARE(chart->child(children)->object(), menu);
    // Checks the link upwards too. A reader that starts from the menu has to find the chart as its
    // parent.
    QCOMPARE(iface->parent()->object(), &fx.chart);

    QStringList names;
    QAccessibleInterface* showAll = nullptr;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* item = iface->child(i);
        // Separators are children as well, but they have no name to read and cannot be pressed.
        if (item->role() == QAccessible::Separator) continue;
        QCOMPARE(item->role(), QAccessible::MenuItem);
        QCOMPARE(item->parent()->object(), menu);
        names << item->text(QAccessible::Name);
        if (names.last() == QStringLiteral("Показать всё")) showAll = item;
    }
    QCOMPARE(names, QStringList({"Сохранить изображение…", "Копировать изображение", "Экспорт CSV…",
                                 "Экспорт CSV: видимый диапазон…", "Статистика…", "Показать всё"}));
    QVERIFY(iface->focusChild());
    QCOMPARE(iface->focusChild()->text(QAccessible::Name), names.first());

    // Pressed through the accessibility interface, the entry acts and the
    // menu goes (and leaves the chart's tree).
    QVERIFY(showAll && showAll->actionInterface());
    showAll->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Waits, because the action may take effect once events are processed and not within doAction.
    QTRY_VERIFY(!fx.chart.OperatorRange());
    QTRY_VERIFY(!fx.chart.OpenMenu());
    QCOMPARE(chart->childCount(), children);
}

void ChartTest::failedWritesSayWhyInRussian_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    const QString missing = QStringLiteral("нет такого файла или каталога");
    QTest::newRow("CSV") << "Экспорт CSV…"
                         << "missing/all.csv" << missing;
    // The empty reason means that the exact wording is not compared. The message still has to be
    // there and contain no Latin letters.
    QTest::newRow("PNG") << "Сохранить изображение…"
                         << "missing/chart.png" << QString();
    QTest::newRow("SVG") << "Сохранить изображение…"
                         << "missing/chart.svg" << missing;
    QTest::newRow("PDF") << "Сохранить изображение…"
                         << "missing/chart.pdf" << missing;
}

void ChartTest::failedWritesSayWhyInRussian() {
    QFETCH(QString, entry);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    ChartFixture fx;
    fx.Draw(0, 501);
    QStringList messages;
    // Replaces the hook from init, which would fail the test on the message expected here.
    MessageTestHook = [&](const QString& text) { messages << text; };
    answer_ = dir_.filePath(name);
    std::unique_ptr<QMenu> menu(fx.chart.CreateContextMenu());
    fx.MenuEntry(menu.get(), entry)->trigger();
    // One failure gives one message. Two would mean that it was reported at two levels.
    QCOMPARE(messages.size(), 1);
    const QString prefix = QStringLiteral("Не удалось записать файл %1: ").arg(answer_);
    QVERIFY2(messages[0].startsWith(prefix), qPrintable(messages[0]));
    // The path itself contains Latin letters, so the prefix with the path is cut off before the
    // language check.
    const QString why = messages[0].mid(prefix.size());
    if (!reason.isEmpty()) QCOMPARE(why, reason);
    // Whatever the reason, it is worded in Russian.
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    QVERIFY2(!why.isEmpty() && !why.contains(latin), qPrintable(why));
}

void ChartTest::wheelZoomsAroundTheCursorAndDragPans() {
    ChartFixture fx;
    fx.Draw(0, 501);
    const QCPRange all = fx.chart.BottomRange();
    const QCPRange left = fx.chart.yAxis->range();
    const QPoint at = fx.At(150, 0);
    // Read back from the rounded pixel, because that is where the event happens. Using 150 itself
    // would add up to half a pixel of error to the comparison.
    const double keyAt = fx.chart.xAxis->pixelToCoord(at.x());

    fx.Wheel(at, 3);
    QCPRange zoomed = fx.chart.BottomRange();
    QVERIFY(zoomed.size() < all.size() * 0.7);
    // The key under the cursor is the fixed point of the zoom.
    QVERIFY(qAbs(fx.chart.xAxis->pixelToCoord(at.x()) - keyAt) < 0.01);
    // The wheel zooms along the time axis alone and leaves the left axis as it was.
    QCOMPARE(fx.chart.yAxis->range(), left);
    QVERIFY(fx.chart.OperatorRange());
    QVERIFY(!fx.chart.BottomAutomatic());

    // Dragging 100 pixels to the right shows what lay to the left.
    const double perPixel = zoomed.size() / fx.chart.axisRect()->width();
    // The drag also moves 30 pixels down, to show that the vertical part has no effect on the left
    // axis.
    fx.Drag(fx.Mid(), fx.Mid() + QPoint(100, 30));
    const QCPRange panned = fx.chart.BottomRange();
    // Two pixels of slack cover the rounding of the mouse positions. The width in the next check
    // must be kept much more exactly, since panning is no zoom.
    QVERIFY(qAbs(panned.lower - (zoomed.lower - 100 * perPixel)) < 2 * perPixel);
    QVERIFY(qAbs(panned.size() - zoomed.size()) < 1e-6);
    QCOMPARE(fx.chart.yAxis->range(), left);

    // Zooming in stops at two samples.
    fx.Wheel(at, 60);
    QVERIFY(fx.chart.BottomRange().size() >= 2 - 1e-9);

    // A zoom out at the first sample does not run the axis below 0, where no
    // sample is.
    fx.Wheel(fx.Mid(), -60);
    QCOMPARE(fx.chart.BottomRange().lower, 0.0);

    // Double-click shows all again.
    fx.Press(QEvent::MouseButtonDblClick, fx.Mid());
    fx.Press(QEvent::MouseButtonRelease, fx.Mid());
    fx.Settle();
    QCOMPARE(fx.chart.BottomRange(), all);
    QVERIFY(!fx.chart.OperatorRange());
}

void ChartTest::ctrlDragZoomsIntoTheBoxAndShowAllRestores() {
    ChartFixture fx;
    fx.Draw(0, 501);
    const QCPRange all = fx.chart.BottomRange();
    const QCPRange left = fx.chart.yAxis->range();

    // Starts at the upper left corner and ends at the lower right, so the chart has to sort the
    // two values into lower and upper for the left axis.
    fx.Drag(fx.At(100, 500), fx.At(200, -500), Qt::ControlModifier);
    QVERIFY(qAbs(fx.chart.BottomRange().lower - 100) < 1.5);
    QVERIFY(qAbs(fx.chart.BottomRange().upper - 200) < 1.5);
    // The tolerance of 20 units covers the rounding of the box corners to whole pixels.
    QVERIFY(qAbs(fx.chart.yAxis->range().lower + 500) < 20);
    QVERIFY(qAbs(fx.chart.yAxis->range().upper - 500) < 20);

    // A Ctrl+click without a box changes nothing.
    const QCPRange boxed = fx.chart.BottomRange();
    // A box of one pixel would zoom in so far that hardly anything remained visible, so so small a
    // movement has to count as a click.
    fx.Drag(fx.Mid(), fx.Mid() + QPoint(1, 1), Qt::ControlModifier);
    QCOMPARE(fx.chart.BottomRange(), boxed);

    std::unique_ptr<QMenu> menu(fx.chart.CreateContextMenu());
    fx.MenuEntry(menu.get(), "Показать всё")->trigger();
    fx.Settle();
    QCOMPARE(fx.chart.BottomRange(), all);
    QCOMPARE(fx.chart.yAxis->range(), left);

    // Before any block the whole is the fixed range the program set.
    fx.chart.SetBottomRange(0, 500);
    // Zooms away from the fixed range first, so that the entry has something to restore. It has to
    // return to 0 to 500 and not to the block's 1 to 501.
    fx.Wheel(fx.Mid(), 2);
    fx.MenuEntry(menu.get(), "Показать всё")->trigger();
    QCOMPARE(fx.chart.BottomRange(), QCPRange(0, 500));
}

void ChartTest::chosenRangeOutlivesSettingsChanges() {
    ChartFixture fx;
    fx.Draw(0, 501);
    fx.Wheel(fx.At(300, 0), 4);
    // Zoom and pan together give a range that no automatic scaling would arrive at by chance.
    fx.Drag(fx.Mid(), fx.Mid() + QPoint(-40, 0));
    const QCPRange chosen = fx.chart.BottomRange();

    fx.chart.SetSeriesActive(3, false);
    fx.chart.SetSeriesColor(2, Qt::green);
    fx.chart.SetPointerVisible(1, true);
    fx.chart.SetSeriesTitle(4, QStringLiteral("Ток"));
    fx.chart.SetView3D(true);
    fx.chart.SetView3D(false);
    // Setting the left axis must take effect at once without touching the range chosen on the
    // bottom axis.
    fx.chart.SetLeftRange(0, 4096);
    fx.Settle();
    QCOMPARE(fx.chart.BottomRange(), chosen);
    QCOMPARE(fx.chart.LeftRange(), QCPRange(0, 4096));
}

void ChartTest::chosenRangeGivesWayAtBlockReplotAndClear_data() {
    QTest::addColumn<int>("moment");
    QTest::newRow("new block") << 0;
    QTest::newRow("replot") << 1;
    QTest::newRow("clear") << 2;
    QTest::newRow("program's own axis calls") << 3;
}

void ChartTest::chosenRangeGivesWayAtBlockReplotAndClear() {
    QFETCH(int, moment);
    ChartFixture fx;
    fx.Draw(0, 501);
    // Noted before the box zoom, which changes both axes, so the test can show that the left one
    // is restored as well.
    const QCPRange left = fx.chart.yAxis->range();
    fx.Drag(fx.At(100, 500), fx.At(200, -500), Qt::ControlModifier);
    QVERIFY(fx.chart.OperatorRange());

    switch (moment) {
    case 0:
        fx.Draw(500, 501);
        // A new block also moves the link between X and store index, so X = 1 now stands for index
        // 500.
        QCOMPARE(fx.chart.SampleAt(1), int64_t(500));
        break;
    case 1:
        fx.chart.NewReplot();
        // A replot starts from the beginning of the store, so X = 1 is index 0.
        QCOMPARE(fx.chart.SampleAt(1), int64_t(0));
        break;
    case 2:
        fx.chart.Cleared();
        break;
    case 3:
        fx.chart.SetBottomAutomatic();
        break;
    }
    fx.Settle();
    QVERIFY(!fx.chart.OperatorRange());
    QCOMPARE(fx.chart.yAxis->range(), left);
    // Clearing falls back to the fixed 0 to 500. The other three cases fit the 501 points at X = 1
    // to 501.
    QCOMPARE(fx.chart.BottomRange(), moment == 2 ? QCPRange(0, 500) : QCPRange(1, 501));
}

void ChartTest::longTitlesAreShortenedWithTheWholeTitleAsTip() {
    // The window's chart width, six realistic titles alike but for the end.
    ChartFixture fx;
    fx.chart.resize(553, 514);
    // The long run of dashes makes the title too wide, and the angle brackets and ampersand test
    // how the tip is escaped.
    const QString stem = QStringLiteral("Температура подшипника двигателя насоса ") +
                         QString(120, QChar(0x2014)) + QStringLiteral(" <датчик> & канал ");
    for (int c = 1; c <= 6; ++c)
        fx.chart.SetSeriesTitle(c, stem + QString::number(c));
    // Drawn after the resize and the titles, because the shortened text depends on the width the
    // legend has.
    fx.Draw(0, 501);

    QSet<QString> shown;
    for (int c = 1; c <= 6; ++c) {
        const QString text = fx.chart.LegendText(c);
        QVERIFY2(text.contains(QChar(0x2026)), qPrintable(text));
        // The titles differ in their last character alone, so shortening has to cut the middle and
        // keep the end. Otherwise all six entries would read the same.
        QVERIFY(text.endsWith(QString::number(c)));
        shown << text;
        QCOMPARE(fx.chart.SeriesTitle(c), stem + QString::number(c));
    }
    QCOMPARE(shown.size(), 6);
    // Two rows of legend at most; the plot keeps most of the height.
    QVERIFY(fx.chart.legend->outerRect().height() < 60);
    QVERIFY(fx.chart.axisRect()->height() > 0.75 * fx.chart.height());

    // Hovering an entry tells its whole title, as text.
    for (int c = 1; c <= 6; ++c) {
        // The tip is parsed as HTML and turned back into text. An unescaped "<датчик>" would be
        // taken for a tag and vanish from the result.
        QTextDocument doc;
        doc.setHtml(fx.chart.ToolTipAt(LegendItemOf(fx.chart, c)->outerRect().center()));
        QCOMPARE(doc.toPlainText(), stem + QString::number(c));
    }
    // Tips belong to the legend entries, so the plot area gives none.
    QCOMPARE(fx.chart.ToolTipAt(fx.Mid()), QString());

    // Short titles stay whole, six in a row.
    for (int c = 1; c <= 6; ++c)
        fx.chart.SetSeriesTitle(c, QStringLiteral("U%1").arg(c));
    fx.Settle();
    QCOMPARE(fx.chart.LegendText(6), QStringLiteral("U6"));
    QCOMPARE(fx.chart.legend->wrap(), 6);
}

void ChartTest::hugeTitleStaysWholeAndCheap() {
    ChartFixture fx;
    fx.Draw(0, 501);
    const qsizetype size = 50 * 1024 * 1024;
    QString huge(size, QLatin1Char('x'));
    // Distinct first and last letters show whether the shortened text keeps both ends.
    huge[0] = QLatin1Char('A');
    huge[size - 1] = QLatin1Char('Z');
    fx.chart.SetSeriesTitle(2, huge);
    fx.Settle();
    // Replot, mouse movement and pending events all run with the long title set, so any step that
    // measured or laid out the whole text would be felt here.
    fx.Move(fx.Mid());
    QCoreApplication::processEvents();
    QCOMPARE(fx.chart.SeriesTitle(2).size(), size);
    const QString shown = fx.chart.LegendText(2);
    QVERIFY(shown.size() < 500);
    QVERIFY(shown.startsWith('A') && shown.endsWith('Z'));
    QVERIFY(fx.chart.axisRect()->height() > 0.75 * fx.chart.height());
    // For a title of this size even the tip is cut, unlike the whole titles in the tips of the
    // test above.
    QVERIFY(fx.chart.ToolTipAt(LegendItemOf(fx.chart, 2)->outerRect().center()).size() < 5000);
}

void ChartTest::markersOnDenseDataStandForTheirNeighbours() {
    ChartFixture fx;
    auto* s1 = static_cast<ChartSeries*>(fx.chart.Series[1]);
    // A block: every point keeps its marker.
    fx.Draw(0, 501);
    fx.chart.SetPointerVisible(1, true);
    fx.Settle();
    // The 501 points are few enough for the width, so none may be dropped.
    QCOMPARE(s1->MarkerCount(), 501);

    // A whole store of one value: a marker every few pixels, not 900002.
    QVector<double> keys(StoreSlots), flat(StoreSlots, 100.0);
    for (uint32_t i = 0; i < StoreSlots; ++i)
        keys[i] = i + 1;
    fx.chart.NewReplot();
    fx.chart.SetPoints(1, keys, flat);
    fx.Settle();
    QVERIFY(s1->MarkerCount() > 0);
    // At most one marker per pixel column, however many points share it.
    QVERIFY(s1->MarkerCount() <= fx.chart.axisRect()->width());

    // A slow wave with a noisy band around it: the kept markers cover what
    // all of them would.
    QVector<double> wave(20000);
    // The slow sine has a period of about 7854 samples, so some two and a half waves fit. The fast
    // sine and the -30 to 30 remainder spread each pixel column over a band of values.
    for (int i = 0; i < wave.size(); ++i)
        wave[i] = 1500 * std::sin(i * 0.0008) + 100 * std::sin(i * 0.37) + ((i * 7919) % 61) - 30;
    fx.chart.SetPoints(1, keys.mid(0, wave.size()), wave);
    for (int c = 2; c <= 6; ++c)
        fx.chart.SetSeriesActive(c, false);
    for (bool depth : {false, true}) {
        fx.chart.SetView3D(depth);
        fx.Settle();
        QVERIFY(s1->MarkerCount() < wave.size() / 2);
        const QImage decimated = fx.chart.RenderImage(1);
        // With adaptive sampling off, all 20000 markers are drawn, which gives the reference
        // picture.
        s1->setAdaptiveSampling(false);
        QCOMPARE(s1->MarkerCount(), wave.size());
        const QImage every = fx.chart.RenderImage(1);
        // Switched on again for the second pass, whose first check expects the reduced count.
        s1->setAdaptiveSampling(true);
        QVERIFY2(Difference(decimated, every) < 0.01, depth ? "3D" : "flat");
    }
}

void ChartTest::statisticsFollowTheVisibleRange() {
    ChartFixture fx;
    // Set directly and not through SetPeriod, so the timeline has no frames and the duration shown
    // in the window comes from the period.
    fx.source.period = 0.001;
    fx.Draw(100, 501); // store indices 100..600 at X 1..501
    fx.chart.SetSeriesActive(4, false);
    fx.chart.SetSeriesTitle(2, QStringLiteral("Пила"));
    // Points at X = 11 to 20 lie inside. X = 21 is already past 20.5.
    fx.chart.HoldBottomRange(11, 20.5); // indices 110..119
    fx.Settle();

    // Expected figures straight from the samples, as stored and as drawn.
    auto expect = [&](int c, uint32_t first, uint32_t n, const ChannelRangeStats& got) {
        double min = 1e9, max = -1e9, sum = 0;
        for (uint32_t i = first; i < first + n; ++i) {
            const double v = fx.source.store->at(c, i);
            min = std::min(min, v);
            max = std::max(max, v);
            sum += v;
        }
        QCOMPARE(got.Stored.Count(), uint64_t(n));
        QCOMPARE(got.Stored.Min(), min);
        QCOMPARE(got.Stored.Max(), max);
        // The mean gets a small tolerance, since adding in another order may round differently,
        // while counts and extremes are compared as they are.
        QVERIFY(std::abs(got.Stored.Mean() - sum / n) < 1e-9);
        QCOMPARE(got.Drawn.Count(), uint64_t(n));
        // The gains used for channels 1 to 6 are positive, so the smallest stored value is also
        // the smallest drawn one.
        QCOMPARE(got.Drawn.Min(), min * fx.gain[c] - fx.offset);
        QCOMPARE(got.Drawn.Max(), max * fx.gain[c] - fx.offset);
    };
    RangeStats stats = fx.chart.VisibleStats();
    QCOMPARE(stats.FirstSample, 110u);
    QCOMPARE(stats.Rows, 10u);
    QCOMPARE(stats.Channels.size(), size_t(5)); // the hidden series is left out
    // With channel 4 hidden the list holds 1, 2, 3, 5 and 6, so a position in it is not a channel
    // number.
    QCOMPARE(stats.Channels[3].Channel, 5);
    for (const ChannelRangeStats& c : stats.Channels)
        expect(c.Channel, 110, 10, c);

    // The temporary menu lives until the end of the whole statement, which is after its action has
    // run.
    fx.MenuEntry(std::unique_ptr<QMenu>(fx.chart.CreateContextMenu()).get(), "Статистика…")
        ->trigger();
    auto* form = fx.chart.findChild<TStatsForm*>();
    QVERIFY(form);
    QVERIFY(form->isVisible());
    // Ten samples span nine periods, hence 0.009 s and not 0.010.
    QCOMPARE(form->Span->text(), QStringLiteral("Видимый диапазон: отсчёты 110 … 119 (10), "
                                                "0.009000 с"));
    // Two rows for each of the five shown channels, the stored figures first and the drawn ones
    // after them. Row 2 is therefore channel 2 as stored and row 3 the same channel as drawn.
    QCOMPARE(form->Table->rowCount(), 10);
    QCOMPARE(form->Table->item(2, 0)->text(), QStringLiteral("Пила"));
    QCOMPARE(form->Table->item(2, 1)->text(), QStringLiteral("в памяти"));
    QCOMPARE(form->Table->item(2, 2)->text(), QStringLiteral("10"));
    form->CopyButton->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), form->Text());
    QVERIFY(form->Text().contains(QStringLiteral("Пила\tна графике\t10\t")));

    // Beside the figures, the values' histogram of the first shown channel;
    // choosing a row shows that row's channel. Channel 1 holds ten codes
    // 1783, 1790 … 1846: 64 codes in bins of two.
    auto bars = [&] {
        // Gives the number of bars and the sum of their heights. The sum has to equal the number
        // of samples, so none was lost between bins.
        std::pair<int, double> out{form->Bars->data()->size(), 0.0};
        for (const QCPBarsData& b : *form->Bars->data())
            out.second += b.value;
        return out;
    };
    QCOMPARE(form->HistogramChannel(), 1);
    QCOMPARE(bars(), std::make_pair(32, 10.0));
    // Index 110 holds 1600 + (770 + 13) % 300 = 1783. The first bin covers the codes 1783 and
    // 1784, and its bar stands at their middle.
    QCOMPARE(form->Bars->data()->at(0)->key, 1783.5);
    QCOMPARE(form->Bars->width(), 2.0);
    QCOMPARE(form->Bars->brush().color(), fx.chart.SeriesColor(1));
    form->Table->setCurrentCell(3, 0); // "Пила" as drawn
    QCOMPARE(form->HistogramChannel(), 2);
    QCOMPARE(bars().second, 10.0);
    QVERIFY(form->Histogram->xAxis->label().startsWith(QStringLiteral("Пила")));
    // Row 7 belongs to position 7 / 2 = 3 in the channel list, which is channel 5.
    form->Table->setCurrentCell(7, 0); // past the hidden channel 4: channel 5
    QCOMPARE(form->HistogramChannel(), 5);
    form->CopyButton->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), form->Text());

    // Zoom out by the wheel: the window follows.
    fx.Wheel(fx.Mid(), -3);
    // Taken from the chart after the zoom, as the exact number of rows depends on the wheel step.
    // The check that it grew keeps the test from passing with the old range.
    const auto [first, rows] = fx.chart.VisibleRows();
    QVERIFY(rows > 10);
    // The window updates some time after the replot, so the test waits for the new count to
    // appear.
    QTRY_VERIFY(form->Span->text().contains(QStringLiteral("(%1)").arg(rows)));
    stats = fx.chart.VisibleStats();
    for (const ChannelRangeStats& c : stats.Channels)
        expect(c.Channel, first, rows, c);
    // The channel chosen by hand has to survive the refresh of the table, while its histogram now
    // counts the new rows.
    QCOMPARE(form->HistogramChannel(), 5);
    QCOMPARE(bars().second, double(rows));
    // Asked again, the one window comes forward.
    fx.chart.StatsClick();
    // A second request must reuse the open window. Otherwise several would be children of the
    // chart and follow the same range.
    QCOMPARE(fx.chart.findChildren<TStatsForm*>().size(), 1);
}

// Creates the application object that widgets need and runs the slots of the class. The moc output
// is included below because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(ChartTest)
#include "test_chart.moc"
