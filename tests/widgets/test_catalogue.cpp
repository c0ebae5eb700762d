// The catalogue load at a device selection: the variable list, the mode
// list, the panel rows and bands, the date, and a catalogue that cannot be
// written.

#include "FormFixture.h"
#include "WindowView.h"
#include "common/core/SafeFile.h"
#include "control/core/Catalogue.h"
#include "param_support.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <sys/stat.h>

using namespace korvalen;
using namespace korvalen::paramtest;

namespace {

// Field and label of row n of a kind, as the panel shows them.
QLineEdit* Field(WindowView& f, ParamKind kind, int n) {
    switch (kind) {
    case ParamKind::View:
        return f.ViewEdits[n];
    case ParamKind::Signalling:
        return f.SignalEdits[n];
    case ParamKind::Alarm:
        return f.AlarmEdits[n];
    case ParamKind::Coefficient:
        return f.CoefEdits[n];
    case ParamKind::Setting:
        return f.SettingEdits[n];
    }
    return nullptr;
}

TScrollMaxBand* Band(WindowView& f, ParamKind kind) {
    return f.SMB[int(kind) + 2];
}

// The labels of the rows in a band (the hidden design-time template aside).
QList<QLabel*> RowLabels(TScrollMaxBand* band) {
    QList<QLabel*> labels;
    for (QLabel* l : band->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (l->objectName() != QLatin1String("Lp1")) labels << l;
    std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
    return labels;
}

int32_t Count(const ControlVars& v, ParamKind kind) {
    const int32_t counts[] = {v.ViewCount, v.SignalCount, v.AlarmCount, v.CoefCount,
                              v.SettingCount};
    return counts[int(kind)];
}

// The day a write dated `text` with, taken as `before` before the write and
// read again now: a run that crosses midnight may have written either.
QString DayWritten(const QString& before, const QString& text) {
    return text.contains(QStringLiteral("Date=") + before) ? before : TodayShortDate();
}

} // namespace

class CatalogueTest : public QObject {
    Q_OBJECT
private slots:
    void rowsOfEachKind_data();
    void rowsOfEachKind();
    void sectionCutAt19RowsToldOnce();
    void labelsByKeyNumber();
    void countsAndPositions();
    void variablesInFileOrder();
    void modeListFilledAtFirstLoadOnly();
    void modeListWithoutSection();
    void dateWrittenAtEveryLoad();
    void missingCatalogueIsCreated();
    void reloadReplacesRows();
    void unwritableCatalogueKeepsPreviousLoad();
    void pipeOrBinaryCatalogueIsRefusedAndKept();
    void exitWritesDateSilently();
};

void CatalogueTest::rowsOfEachKind_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("keys");
    QTest::addColumn<int>("height");
    QTest::newRow("View 3") << int(ParamKind::View) << 3 << 121;
    QTest::newRow("Signalling 8 fill the band") << int(ParamKind::Signalling) << 8 << 231;
    QTest::newRow("Alarm 9 reach below") << int(ParamKind::Alarm) << 9 << 253;
    QTest::newRow("Coefficient 1") << int(ParamKind::Coefficient) << 1 << 77;
    QTest::newRow("Setting 19") << int(ParamKind::Setting) << 19 << 473;
}

void CatalogueTest::rowsOfEachKind() {
    QFETCH(int, kind);
    QFETCH(int, keys);
    QFETCH(int, height);
    const auto k = ParamKind(kind);
    FormFixture fx;
    WindowView f(*fx.form);
    QVERIFY(WriteFile(f.CatalogPath, Section(KindSectionName(k), NumberedKeys(keys))));
    Reload(fx);

    QCOMPARE(Count(f.V.ctl, k), keys);
    TScrollMaxBand* band = Band(f, k);
    QCOMPARE(band->ExpandedHeight(), height);
    QVERIFY(!band->Expanded());
    const QList<QLabel*> labels = RowLabels(band);
    QCOMPARE(labels.size(), keys);
    for (int n = 1; n <= keys; ++n) {
        QLineEdit* field = Field(f, k, n);
        QVERIFY(field);
        QCOMPARE(field->parentWidget(), band);
        QCOMPARE(field->geometry(), QRect(82, 26 * n, 57, 23));
        QCOMPARE(labels[n - 1]->pos(), QPoint(6, 26 * n + 7));
        QCOMPARE(labels[n - 1]->text(), QStringLiteral("Строка %1").arg(n));
        QVERIFY(labels[n - 1]->x() + labels[n - 1]->width() <= 82);
        auto* numeric = qobject_cast<TValidateEdit*>(field);
        switch (k) {
        case ParamKind::View:
        case ParamKind::Setting:
            QVERIFY(numeric && numeric->Format() == TValidateEdit::Whole);
            break;
        case ParamKind::Coefficient:
            QVERIFY(numeric && numeric->Format() == TValidateEdit::Float);
            QCOMPARE(numeric->DecimalPlaces(), 3);
            break;
        case ParamKind::Signalling:
        case ParamKind::Alarm:
            QVERIFY(!numeric);
            break;
        }
    }
    if (keys < MaxParamRows) QVERIFY(!Field(f, k, keys + 1));
    // Every other kind has no rows and keeps the band's design height.
    for (ParamKind other : AllParamKinds)
        if (other != k) {
            QCOMPARE(Count(f.V.ctl, other), 0);
            QCOMPARE(Band(f, other)->ExpandedHeight(), 60);
            QVERIFY(!Field(f, other, 1));
        }
    QVERIFY(fx.messages.isEmpty());
}

void CatalogueTest::sectionCutAt19RowsToldOnce() {
    FormFixture fx;
    WindowView f(*fx.form);
    QVERIFY(WriteFile(f.CatalogPath, Section("Setting", NumberedKeys(20)) +
                                         Section("View", NumberedKeys(19)) +
                                         Section("Coefficient", NumberedKeys(25))));
    Reload(fx);
    QCOMPARE(f.V.ctl.SettingCount, 19);
    QCOMPARE(f.V.ctl.CoefCount, 19);
    QCOMPARE(f.SMB[6]->ExpandedHeight(), 473);
    QVERIFY(f.SettingEdits[19]);
    QCOMPARE(RowLabels(f.SMB[6]).size(), 19);
    // One message per cut section, naming it and its number of keys.
    QCOMPARE(fx.messages.size(), 2);
    QVERIFY(fx.messages[0].contains("[Coefficient]") && fx.messages[0].contains("25"));
    QVERIFY(fx.messages[1].contains("[Setting]") && fx.messages[1].contains("20"));
    QVERIFY(fx.messages[1].contains("19"));

    // Told once a run: later loads build the same rows without a word.
    Reload(fx);
    Reload(fx);
    QCOMPARE(fx.messages.size(), 2);
    QCOMPARE(RowLabels(f.SMB[6]).size(), 19);
}

void CatalogueTest::labelsByKeyNumber() {
    FormFixture fx;
    WindowView f(*fx.form);
    // Rows count keys whatever their names; labels come from keys 1..N only,
    // in any order in the file.
    QVERIFY(WriteFile(f.CatalogPath, Section("Setting", {"a=первый", "b=второй"}) +
                                         Section("View", {"2=Два", "x=икс", "1=Один"})));
    Reload(fx);
    QCOMPARE(f.V.ctl.SettingCount, 2);
    const QList<QLabel*> settings = RowLabels(f.SMB[6]);
    QCOMPARE(settings.size(), 2);
    QVERIFY(settings[0]->text().isEmpty() && settings[1]->text().isEmpty());
    const QList<QLabel*> views = RowLabels(f.SMB[2]);
    QCOMPARE(views.size(), 3);
    QCOMPARE(views[0]->text(), QStringLiteral("Один"));
    QCOMPARE(views[1]->text(), QStringLiteral("Два"));
    QCOMPARE(views[2]->text(), QString());
}

void CatalogueTest::countsAndPositions() {
    FormFixture fx;
    WindowView f(*fx.form);
    QVERIFY(WriteFile(f.CatalogPath,
                      Section("View", NumberedKeys(2)) + Section("Signalling", NumberedKeys(3)) +
                          Section("Coefficient", NumberedKeys(1)) +
                          Section("Setting", NumberedKeys(2)) +
                          Section("Position", {"pVi=abc", "pKo=0x10", "pZa=-2", "pAl=7"})));
    Reload(fx);
    const ControlVars& v = f.V.ctl;
    QCOMPARE(v.ViewCount, 2);
    QCOMPARE(v.SignalCount, 3);
    QCOMPARE(v.AlarmCount, 0);
    QCOMPARE(v.CoefCount, 1);
    QCOMPARE(v.SettingCount, 2);
    QCOMPARE(v.PosView, 0);
    QCOMPARE(v.PosSignal, 0);
    QCOMPARE(v.PosAlarm, 7);
    QCOMPARE(v.PosCoef, 16);
    QCOMPARE(v.PosSetting, -2);
    QCOMPARE(f.SMB[4]->ExpandedHeight(), 60);
}

void CatalogueTest::variablesInFileOrder() {
    FormFixture fx;
    WindowView f(*fx.form);
    QVERIFY(WriteFile(f.CatalogPath, Section("VarSTM", {"B=", "A=", "Синус=x"})));
    Reload(fx);
    QCOMPARE(f.ListBox1->count(), 3);
    QCOMPARE(f.ListBox1->item(0)->text(), QStringLiteral("B"));
    QCOMPARE(f.ListBox1->item(1)->text(), QStringLiteral("A"));
    QCOMPARE(f.ListBox1->item(2)->text(), QStringLiteral("Синус"));

    // Each load replaces the list.
    QVERIFY(WriteFile(f.CatalogPath, Section("VarSTM", {"C="})));
    Reload(fx);
    QCOMPARE(f.ListBox1->count(), 1);
    QCOMPARE(f.ListBox1->item(0)->text(), QStringLiteral("C"));
}

void CatalogueTest::modeListFilledAtFirstLoadOnly() {
    // No device at start, so the first load is the one below.
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    QCOMPARE(f.ComboBox1->count(), 0);
    QVERIFY(WriteFile(f.CatalogPath, Section("ModeList", {"1=Рабочий", "2=Наладочный"})));
    fx.SetDevices({std::make_shared<ScriptedDevice>()});
    QTRY_COMPARE(f.ComboBox1->count(), 2);
    // Sorted by text: item 0 is mode 2, item 1 mode 1. Nothing is selected.
    QCOMPARE(f.ComboBox1->itemText(0), QStringLiteral("Наладочный"));
    QCOMPARE(f.ComboBox1->itemText(1), QStringLiteral("Рабочий"));
    QCOMPARE(f.ComboBox1->currentIndex(), -1);
    QCOMPARE(f.ComboBox1->currentText(), QString());
    QVERIFY(f.ComboBox1->isHidden());

    QVERIFY(WriteFile(f.CatalogPath, Section("ModeList", {"1=Авто", "2=Ручной"})));
    Reload(fx);
    QCOMPARE(f.ComboBox1->count(), 2);
    QCOMPARE(f.ComboBox1->itemText(0), QStringLiteral("Наладочный"));
    QCOMPARE(f.ComboBox1->itemText(1), QStringLiteral("Рабочий"));
}

void CatalogueTest::modeListWithoutSection() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    QVERIFY(WriteFile(f.CatalogPath, Section("VarSTM", {"A="})));
    fx.SetDevices({std::make_shared<ScriptedDevice>()});
    QTRY_COMPARE(f.ListBox1->count(), 1);
    QCOMPARE(f.ComboBox1->count(), 2);
    QCOMPARE(f.ComboBox1->itemText(0), QString());
    QCOMPARE(f.ComboBox1->itemText(1), QString());
    // A ModeList added later waits for the next run.
    QVERIFY(WriteFile(f.CatalogPath, Section("ModeList", {"1=Рабочий", "2=Наладочный"})));
    Reload(fx);
    QCOMPARE(f.ComboBox1->itemText(0), QString());
    QCOMPARE(f.ComboBox1->itemText(1), QString());
}

void CatalogueTest::dateWrittenAtEveryLoad() {
    FormFixture fx;
    WindowView f(*fx.form);
    const QByteArray head = "; каталог\r\n" + Section("View", {"1=Т"}) + "[Other]\r\n";
    const QByteArray tail = "\r\n" + Section("Position", {"pVi=1"});
    QVERIFY(WriteFile(f.CatalogPath, head + "Date=01.01.2000" + tail));
    const QString before = TodayShortDate();
    Reload(fx);
    Reload(fx);
    // One Date key with today's date; every other byte as it was.
    const QByteArray text = ReadFile(f.CatalogPath);
    QCOMPARE(text, head + "Date=" + DayWritten(before, QString::fromUtf8(text)).toUtf8() + tail);
    QCOMPARE(f.V.ctl.ViewCount, 1);
}

void CatalogueTest::missingCatalogueIsCreated() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    QVERIFY(!QFile::exists(f.CatalogPath));
    const QString before = TodayShortDate();
    fx.SetDevices({std::make_shared<ScriptedDevice>()});
    QTRY_VERIFY(QFile::exists(f.CatalogPath));
    const QString text = QString::fromUtf8(ReadFile(f.CatalogPath));
    QVERIFY(text.contains(QStringLiteral("[Other]")));
    QVERIFY(text.contains(QStringLiteral("Date=") + DayWritten(before, text)));
    QCOMPARE(f.ListBox1->count(), 0);
    QCOMPARE(f.ComboBox1->count(), 2);
    for (ParamKind k : AllParamKinds)
        QCOMPARE(Count(f.V.ctl, k), 0);
    QVERIFY(fx.messages.isEmpty());
}

void CatalogueTest::reloadReplacesRows() {
    FormFixture fx;
    WindowView f(*fx.form);
    QVERIFY(WriteFile(f.CatalogPath,
                      Section("View", NumberedKeys(3)) + Section("Setting", NumberedKeys(2))));
    Reload(fx);
    const QPointer<QLineEdit> oldView = f.ViewEdits[1];
    const QPointer<QLineEdit> oldSetting = f.SettingEdits[2];
    const QPointer<QLabel> oldLabel = RowLabels(f.SMB[2]).at(0);
    QVERIFY(oldView && oldSetting && oldLabel);

    QVERIFY(WriteFile(f.CatalogPath, Section("View", NumberedKeys(1, "Новая"))));
    Reload(fx);
    // The earlier rows are gone from the bands, the arrays hold the new
    // ones only, and the emptied band has its design height back.
    QVERIFY(!oldView && !oldSetting && !oldLabel);
    QVERIFY(f.ViewEdits[1]);
    QVERIFY(!f.ViewEdits[2] && !f.ViewEdits[3]);
    QVERIFY(!f.SettingEdits[1] && !f.SettingEdits[2]);
    QCOMPARE(RowLabels(f.SMB[2]).size(), 1);
    QCOMPARE(RowLabels(f.SMB[2]).at(0)->text(), QStringLiteral("Новая 1"));
    QCOMPARE(RowLabels(f.SMB[6]).size(), 0);
    QCOMPARE(f.SMB[2]->ExpandedHeight(), 77);
    QCOMPARE(f.SMB[6]->ExpandedHeight(), 60);
    QCOMPARE(f.V.ctl.SettingCount, 0);
    // The templates stay where they were, in slot 0.
    QCOMPARE(f.ViewEdits[0], f.VEdit1);
    QCOMPARE(f.SignalEdits[0], f.StEdit);
    QVERIFY(f.VEdit1->isHidden());
}

void CatalogueTest::unwritableCatalogueKeepsPreviousLoad() {
    FormFixture fx;
    WindowView f(*fx.form);
    QVERIFY(WriteFile(f.CatalogPath, Section("VarSTM", {"A=", "B="}) +
                                         Section("View", NumberedKeys(3)) +
                                         Section("Position", {"pVi=5"})));
    Reload(fx);
    const QPointer<QLineEdit> row = f.ViewEdits[3];

    // A folder that is a regular file cannot take the catalogue, even for root.
    QVERIFY(WriteFile(fx.dir.filePath("blocker"), "x"));
    const QString path = fx.dir.filePath("blocker/Korvalen.ini");
    f.CatalogPath = path;
    Reload(fx);
    QCOMPARE(fx.messages, QStringList{QStringLiteral("Unable to write to ") + path + ": " +
                                      SystemErrorText(ENOTDIR)});
    QVERIFY(row);
    QCOMPARE(f.ViewEdits[3], row.data());
    QCOMPARE(f.V.ctl.ViewCount, 3);
    QCOMPARE(f.V.ctl.PosView, 5);
    QCOMPARE(f.ListBox1->count(), 2);
    QCOMPARE(f.SMB[2]->ExpandedHeight(), 121);
}

// A pipe in the catalogue's place would block the window, random bytes would
// pass for an empty catalogue and get a date: both are refused with a
// message, neither is touched, and the previous load stays.
void CatalogueTest::pipeOrBinaryCatalogueIsRefusedAndKept() {
    FormFixture fx;
    WindowView f(*fx.form);
    QVERIFY(WriteFile(f.CatalogPath, Section("VarSTM", {"A=", "B="})));
    Reload(fx);
    QCOMPARE(f.ListBox1->count(), 2);

    const QString fifo = fx.dir.filePath("fifo.ini");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString binary = fx.dir.filePath("binary.ini");
    QByteArray bytes(2048, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 151 % 256);
    QVERIFY(WriteFile(binary, bytes));
    for (const QString& path : {fifo, binary}) {
        fx.messages.clear();
        f.CatalogPath = path;
        Reload(fx);
        QCOMPARE(fx.messages.size(), 1);
        QVERIFY2(fx.messages[0].contains(path), qPrintable(fx.messages[0]));
        QCOMPARE(f.ListBox1->count(), 2);
    }
    QVERIFY(QFileInfo(fifo).isFile() == false);
    QFile read(binary);
    QVERIFY(read.open(QIODevice::ReadOnly));
    QCOMPARE(read.readAll(), bytes);
}

void CatalogueTest::exitWritesDateSilently() {
    {
        // The last selection step at exit dates the catalogue once more.
        FormFixture fx;
        QVERIFY(WriteFile(fx.form->Control().CatalogPath, Section("Other", {"Date=01.01.2000"})));
        const QString path = fx.form->Control().CatalogPath;
        const QString before = TodayShortDate();
        fx.form.reset();
        const QByteArray text = ReadFile(path);
        QCOMPARE(text, Section("Other", {"Date=" + DayWritten(before, QString::fromUtf8(text))}));
    }
    {
        // ... and shows no message box while the window goes away.
        FormFixture fx;
        QVERIFY(WriteFile(fx.dir.filePath("blocker"), "x"));
        fx.form->Control().CatalogPath = fx.dir.filePath("blocker/Korvalen.ini");
        fx.form.reset();
        QVERIFY(fx.messages.isEmpty());
    }
    {
        // Without a selected device the file is not touched.
        FormFixture fx(Devices{});
        const QString path = fx.form->Control().CatalogPath;
        fx.form.reset();
        QVERIFY(!QFile::exists(path));
    }
}

QTEST_MAIN(CatalogueTest)
#include "test_catalogue.moc"
