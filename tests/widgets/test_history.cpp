// The "Передача" tab: raw output reports typed byte by byte, the history of
// written and received reports, and the history file.

#include "FormFixture.h"
#include "WindowView.h"
#include "common/core/SafeFile.h"
#include "device/core/HistoryLines.h"
#include "device/core/HistoryModel.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace korvalen;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Restores the working directory that a file dialog changes.
struct KeepCurrentDir {
    QString saved = QDir::currentPath();
    ~KeepCurrentDir() { QDir::setCurrent(saved); }
};

} // namespace

class HistoryTest : public QObject {
    Q_OBJECT
private slots:
    void writeSendsTheOutputLength_data();
    void writeSendsTheOutputLength();
    void entriesAreNormalised();
    void longEntriesAreReadWhole();
    void failedWriteLogsHeadAlone();
    void writeNeedsSelection();
    void receivedLine();
    void newestLineSelectedAndShown();
    void historyOnTheAccessibilityTree();
    void saveWritesCrLfLines();
    void saveFailureKeepsHistory();
};

void HistoryTest::writeSendsTheOutputLength_data() {
    QTest::addColumn<int>("outLen");
    QTest::newRow("L=1 (ID only)") << 1;
    QTest::newRow("L=9") << 9;
    QTest::newRow("L=65 (whole grid)") << 65;
    QTest::newRow("L=80 (past the grid)") << 80;
}

void HistoryTest::writeSendsTheOutputLength() {
    QFETCH(int, outLen);
    FormFixture fx({Device(outLen)});
    WindowView f(*fx.form);
    f.ReportID->setText("1F");
    for (int k = 0; k < 64; ++k)
        f.ByteEdits[k]->setText(FormatHexByte(uint8_t(0x80 + k)));
    f.Write->click();

    // Byte k comes from box k-1; bytes the grid cannot hold are zeros.
    QByteArray expected(outLen, '\0');
    expected[0] = 0x1F;
    for (int k = 1; k < std::min(outLen, 65); ++k)
        expected[k] = char(0x80 + k - 1);
    QCOMPARE(fx.dev().Written(), QVector<QByteArray>{expected});
    QCOMPARE(
        fx.HistoryLines(),
        QStringList{FormatWLine(reinterpret_cast<const uint8_t*>(expected.constData()), outLen)});
    QCOMPARE(fx.HistoryLines()[0].size(), HistoryLineLength(outLen));
}

void HistoryTest::entriesAreNormalised() {
    FormFixture fx({Device(9)});
    WindowView f(*fx.form);
    const struct {
        const char* typed;
        uint8_t sent;
        const char* shown;
    } cases[] = {{"1F", 0x1F, "1F"}, {"123", 0x23, "23"}, {"zz", 0x00, "00"},
                 {"", 0x00, "00"},   {"ff", 0xFF, "FF"},  {"0000000A", 0x0A, "0A"},
                 {" 1", 0x00, "00"}, {"-1", 0x00, "00"}};
    f.ReportID->setText("ff");
    for (int k = 0; k < 8; ++k)
        f.ByteEdits[k]->setText(cases[k].typed);
    f.Write->click();
    QCOMPARE(f.ReportID->text(), "FF");
    const QByteArray sent = fx.dev().Written().value(0);
    QCOMPARE(sent.size(), 9);
    QCOMPARE(uint8_t(sent[0]), uint8_t(0xFF));
    for (int k = 0; k < 8; ++k) {
        QCOMPARE(uint8_t(sent[k + 1]), cases[k].sent);
        QCOMPARE(f.ByteEdits[k]->text(), QString(cases[k].shown));
    }
    QCOMPARE(fx.HistoryLines(), QStringList{"W FF  1F 23 00 00 FF 0A 00 00 "});
}

void HistoryTest::longEntriesAreReadWhole() {
    // Typed, not set: a length limit on the box would cut what the operator
    // types before the hex rule sees it.
    FormFixture fx({Device(4)});
    WindowView f(*fx.form);
    const char* typed[] = {"000000001F", "0000000A5", "123456789"};
    for (int k = 0; k < 3; ++k) {
        f.ByteEdits[k]->clear();
        QTest::keyClicks(f.ByteEdits[k], typed[k]);
    }
    f.ReportID->setText("1");
    f.Write->click();
    QCOMPARE(fx.dev().Written().value(0), Bytes({0x01, 0x1F, 0xA5, 0x00}));
    QCOMPARE(fx.HistoryLines(), QStringList{"W 01  1F A5 00 "});
}

void HistoryTest::failedWriteLogsHeadAlone() {
    FormFixture fx({Device(9)});
    WindowView f(*fx.form);
    fx.dev().writeLimit = 0;
    f.ReportID->setText("2");
    f.ByteEdits[0]->setText("x");
    f.Write->click();
    f.Write->click();
    // No message; the boxes show what would have gone out.
    QVERIFY(fx.messages.isEmpty());
    QCOMPARE(f.ReportID->text(), "02");
    QCOMPARE(f.ByteEdits[0]->text(), "00");
    QCOMPARE(fx.HistoryLines(), QStringList({"W 02  ", "W 02  "}));
}

void HistoryTest::writeNeedsSelection() {
    FormFixture fx({Device(9)});
    WindowView(*fx.form).DevListBox->clearSelection();
    WindowView(*fx.form).ReportID->setText("zz");
    WindowView(*fx.form).Write->click();
    QVERIFY(fx.dev().Written().isEmpty());
    QVERIFY(fx.HistoryLines().isEmpty());
    QCOMPARE(WindowView(*fx.form).ReportID->text(), "zz");
}

void HistoryTest::receivedLine() {
    FormFixture fx;
    WindowView f(*fx.form);
    f.InjectReport(QByteArray("\x03\x01\xA0\xFF", 4));
    f.ShowReadLB();
    // A failed read: the ID the buffer still holds, nothing else.
    f.InjectedBytesRead = 0;
    f.ShowReadLB();
    f.InjectedReport.clear();
    QCOMPARE(fx.HistoryLines(), QStringList({"R 03  01 A0 FF ", "R 03  "}));
}

void HistoryTest::newestLineSelectedAndShown() {
    FormFixture fx;
    WindowView f(*fx.form);
    THistoryView* view = f.HistoryListBox;
    auto newestShown = [view] {
        return view->viewport()->rect().contains(view->visualRect(view->currentIndex()));
    };
    const uint8_t report[3] = {1, 2, 3};

    // Lines that arrive while the tab is in the back are selected at once
    // and come into view when the tab is brought forward.
    for (int i = 0; i < 500; ++i)
        f.AppendWLine(report, 3);
    QTRY_COMPARE(view->currentIndex().row(), 499);
    QVERIFY(view->selectionModel()->isRowSelected(499, QModelIndex()));
    f.PageControl1->setCurrentWidget(f.TabSheet2);
    QTRY_VERIFY(newestShown());

    // Later lines take the selection over and scroll along.
    for (int i = 0; i < 300; ++i)
        f.AppendWLine(report, 1);
    QTRY_COMPARE(view->currentIndex().row(), 799);
    QCOMPARE(view->selectionModel()->selectedRows().size(), 1);
    QTRY_VERIFY(newestShown());
}

// A screen reader or a UI test reads the history as a list: its rows with
// their lines, the row count, the selection, the row under a point; it can
// select a row; a cleared history leaves no row behind.
void HistoryTest::historyOnTheAccessibilityTree() {
    FormFixture fx;
    WindowView f(*fx.form);
    f.PageControl1->setCurrentWidget(f.TabSheet2);
    THistoryView* view = f.HistoryListBox;
    const uint8_t written[3] = {1, 0xAB, 3};
    for (int i = 0; i < 40; ++i)
        f.AppendWLine(written, i == 39 ? 3 : 1);
    QTRY_COMPARE(view->currentIndex().row(), 39);

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("История"));
    QCOMPARE(list->childCount(), 40);
    QAccessibleTableInterface* table = list->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 40);
    QCOMPARE(table->columnCount(), 1);
    QCOMPARE(table->selectedRows(), QList<int>{39});

    QAccessibleInterface* last = list->child(39);
    QVERIFY(last && last->isValid());
    QCOMPARE(last->role(), QAccessible::ListItem);
    QCOMPARE(last->text(QAccessible::Name), QStringLiteral("W 01  AB 03 "));
    QVERIFY(last->state().selected);
    QCOMPARE(last->parent(), list);
    QCOMPARE(list->indexOfChild(last), 39);
    QCOMPARE(table->cellAt(39, 0), last);
    QCOMPARE(list->child(0)->text(QAccessible::Name), QStringLiteral("W 01  "));
    // The row on screen is found by its place.
    const QRect shown = last->rect();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(list->childAt(shown.center().x(), shown.center().y()), last);

    QVERIFY(table->selectRow(2));
    QCOMPARE(view->currentIndex().row(), 2);
    QVERIFY(list->child(2)->state().selected);
    QVERIFY(!last->state().selected);

    fx.form->session().History()->Clear();
    QCOMPARE(list->childCount(), 0);
    QVERIFY(!last->isValid());
}

void HistoryTest::saveWritesCrLfLines() {
    KeepCurrentDir keep;
    FormFixture fx({Device(3)});
    WindowView f(*fx.form);
    TFileDialog::StartInCurrentDir = false;
    QStringList proposed;
    QString chosen = fx.dir.filePath("empty.txt");
    TFileDialog* asked = nullptr;
    TFileDialog::TestHook = [&](TFileDialog& d) {
        asked = &d;
        proposed << d.FileName;
        d.FileName = chosen;
        return true;
    };

    // An empty history gives an empty file.
    f.Save->click();
    QVERIFY(TFileDialog::StartInCurrentDir);
    QVERIFY(asked);
    QCOMPARE(asked->name, "SaveDialog1");
    QCOMPARE(asked->Title, "Save History");
    QCOMPARE(asked->DefaultExt, "txt");
    QCOMPARE(asked->Filter, "Text Files *.txt|*.txt|All Files *.*|*.*");
    QCOMPARE(ReadAll(chosen), QByteArray());

    f.ReportID->setText("A");
    f.ByteEdits[0]->setText("5");
    f.ByteEdits[1]->setText("b");
    f.Write->click();
    f.InjectReport(QByteArray("\x03\x01", 2));
    f.ShowReadLB();
    f.InjectedReport.clear();
    const QString first = chosen;
    chosen = fx.dir.filePath("two.txt");
    f.Save->click();
    QCOMPARE(ReadAll(chosen), QByteArray("W 0A  05 0B \r\nR 03  01 \r\n"));
    // The dialog proposes the name chosen the time before.
    QCOMPARE(proposed, QStringList({QString(), first}));

    // Cancelling writes nothing.
    TFileDialog::TestHook = [](TFileDialog&) { return false; };
    QFile::remove(chosen);
    f.Save->click();
    QVERIFY(!QFile::exists(chosen));
    QVERIFY(fx.messages.isEmpty());
}

void HistoryTest::saveFailureKeepsHistory() {
    KeepCurrentDir keep;
    FormFixture fx({Device(3)});
    WindowView f(*fx.form);
    f.ReportID->setText("1");
    f.Write->click();
    f.Write->click();
    const QStringList before = fx.HistoryLines();
    const QString bad = fx.dir.filePath("no such folder/history.txt");
    TFileDialog::TestHook = [&](TFileDialog& d) {
        d.FileName = bad;
        return true;
    };
    f.Save->click();
    QCOMPARE(fx.messages,
             QStringList{"Cannot create file " + bad + ": " + SystemErrorText(ENOENT)});
    QCOMPARE(fx.HistoryLines(), before);
    QVERIFY(!QFile::exists(bad));
}

QTEST_MAIN(HistoryTest)
#include "test_history.moc"
