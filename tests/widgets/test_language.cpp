// The window in English: every text the operator reads there, the choice of
// language in the window, which takes effect at once, and its memory.

#include "FormFixture.h"
#include "WindowView.h"
#include "app/Translations.h"
#include "device/InfoForm.h"
#include "param_support.h"
#include "reception/TimingForm.h"
#include "widgets/Dialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace korvalen;
using namespace korvalen::paramtest;

namespace {

bool HasCyrillic(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF; });
}

// Every text one widget shows or gives to a screen reader, as "what: text".
QStringList TextsOf(QWidget* w) {
    QStringList out;
    auto add = [&out](const char* what, const QString& text) {
        if (!text.isEmpty()) out << QString::fromLatin1(what) + QStringLiteral(": ") + text;
    };
    if (w->isWindow()) add("title", w->windowTitle());
    add("tooltip", w->toolTip());
    add("accessible name", w->accessibleName());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) add("text", b->text());
    if (auto* l = qobject_cast<QLabel*>(w)) add("text", l->text());
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        add("text", e->text());
        add("placeholder", e->placeholderText());
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) add("title", g->title());
    if (auto* t = qobject_cast<QTabWidget*>(w))
        for (int i = 0; i < t->count(); ++i)
            add("tab", t->tabText(i));
    // The language list names each language in its own words, on purpose.
    if (auto* c = qobject_cast<QComboBox*>(w); c && c->objectName() != QLatin1String("Language"))
        for (int i = 0; i < c->count(); ++i)
            add("item", c->itemText(i));
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) add("text", p->toPlainText());
    if (auto* t = qobject_cast<QTableWidget*>(w))
        for (int c = 0; c < t->columnCount(); ++c)
            if (t->horizontalHeaderItem(c)) add("header", t->horizontalHeaderItem(c)->text());
    for (QAction* a : w->actions())
        add("action", a->text());
    return out;
}

// "objectName (class) what: text" for every text under `top`, itself included.
QStringList AllTexts(QWidget* top) {
    QStringList out;
    QList<QWidget*> widgets{top};
    widgets << top->findChildren<QWidget*>();
    for (QWidget* w : widgets)
        for (const QString& text : TextsOf(w))
            out << QStringLiteral("%1 (%2) %3")
                       .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()),
                            text);
    return out;
}

QStringList RussianLeft(QWidget* top) {
    QStringList left;
    for (const QString& text : AllTexts(top))
        if (HasCyrillic(text)) left << text;
    return left;
}

// Latin names in the catalogue: what the device's catalogue calls its
// variables and parameters is the operator's data, not the window's text.
const QByteArray LatinCatalogue =
    Section(QStringLiteral("VarSTM"), {"Sine=", "Saw="}) +
    Section(QStringLiteral("ModeList"), {"1=Run", "2=Tune"}) +
    Section(QStringLiteral("View"), {"1=Temperature"}) +
    Section(QStringLiteral("Signalling"), {"1=Pump", "2=Valve"}) +
    Section(QStringLiteral("Alarm"), {"1=Overheat"}) +
    Section(QStringLiteral("Coefficient"), {"1=Kp"}) +
    Section(QStringLiteral("Setting"), {"1=Target"}) +
    Section(QStringLiteral("Position"), {"pVi=1", "pSi=3", "pAl=4", "pKo=5", "pZa=9"});

QComboBox* LanguageList(TForm1& form) {
    return form.findChild<QComboBox*>(QStringLiteral("Language"));
}

QString QtCancelText(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    return buttons ? buttons->button(QDialogButtonBox::Cancel)->text() : QString();
}

} // namespace

class LanguageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void englishLeavesNoRussian();
    void fileErrorsInEnglish();
    void choiceAppliesAtOnceAndIsRemembered();

private:
    QTemporaryDir config_;
};

void LanguageTest::initTestCase() {
    // The remembered choice goes to a folder of this test's own.
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
}

// Each test starts as the program does in Russian: the window's own texts
// and Qt's in Russian.
void LanguageTest::init() {
    QVERIFY(SetUiLanguage(UiLanguage::Russian));
}

void LanguageTest::englishLeavesNoRussian() {
    auto d = Device(65, QStringLiteral("fake:0"));
    d->product = QStringLiteral("Widget");
    FormFixture fx({d});
    WindowView f(*fx.form);
    QVERIFY(WriteFile(f.CatalogPath, LatinCatalogue));
    Reload(fx);
    QVERIFY(SetUiLanguage(UiLanguage::English));

    // A parameter report decoded into every band: mode, states, values.
    for (int i = 1; i <= 6; ++i)
        f.SMB[i]->SetExpanded(true);
    Receive(f, ParamReport({{0, 1}, {3, 0x12}, {4, 0x10}}));
    f.ShowNow();
    QCOMPARE(f.Edit2->text(), QStringLiteral("Working"));
    QCOMPARE(f.SignalEdits[1]->text(), QStringLiteral("On"));
    QCOMPARE(f.AlarmEdits[1]->text(), QStringLiteral("Yes"));
    // The value editor's rule, as a click on a setting opens it.
    QVERIFY(Activate(f));
    QTest::mouseClick(f.SettingEdits[1], Qt::LeftButton);
    QVERIFY(!f.JvValidateEdit1->toolTip().isEmpty());

    // Every page, then the dialogs and menus an operator opens.
    QStringList left = RussianLeft(fx.form.get());
    std::unique_ptr<QMenu> menu(f.Chart1->CreateContextMenu());
    left << RussianLeft(menu.get());
    left << RussianLeft(f.JvColorButton[1]->menu());
    f.Chart1->StatsClick();
    fx.form->Reception().ShowTiming();
    TInfoForm info(f.CurDevice, fx.form.get());
    QTRY_VERIFY(info.ScanDone());
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != fx.form.get() && top->isVisible()) left << RussianLeft(top);
    left << RussianLeft(&info);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));

    // Nothing passed unseen: the walk reads the window in English.
    const QStringList all = AllTexts(fx.form.get());
    for (const char* shown : {"tab: Receive", "title: Data output", "text: Show received data",
                              "accessible name: Device information", "text: Signalling"})
        QVERIFY2(all.filter(QString::fromUtf8(shown)).size() > 0, shown);
}

void LanguageTest::fileErrorsInEnglish() {
    FormFixture fx;
    WindowView f(*fx.form);
    QVERIFY(SetUiLanguage(UiLanguage::English));
    const QString missing = fx.dir.filePath(QStringLiteral("no such folder/x"));
    const QStringList errors{f.Chart1->SaveImage(missing + QStringLiteral(".png")),
                             f.Chart1->ExportCsv(missing + QStringLiteral(".csv"), false)};
    for (const QString& error : errors) {
        QVERIFY2(error.contains(QStringLiteral("no such file or directory")), qPrintable(error));
        QVERIFY2(!HasCyrillic(error), qPrintable(error));
    }
}

void LanguageTest::choiceAppliesAtOnceAndIsRemembered() {
    FormFixture fx;
    WindowView f(*fx.form);
    QStringList russian = AllTexts(fx.form.get());
    QCOMPARE(QtCancelText(fx.form.get()), QStringLiteral("Отмена"));

    // The operator picks English on the About page, by keyboard.
    f.PageControl1->setCurrentIndex(2);
    QComboBox* list = LanguageList(*fx.form);
    QVERIFY(list);
    QCOMPARE(list->currentText(), QStringLiteral("Русский"));
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(CurrentUiLanguage(), UiLanguage::English);
    QCOMPARE(f.PageControl1->tabText(0), QStringLiteral("Receive"));
    QCOMPARE(f.Read->accessibleName(), QStringLiteral("Receive"));
    QCOMPARE(f.OutListBoxEn->text(), QStringLiteral("Show received data"));
    QCOMPARE(list->currentText(), QStringLiteral("English"));
    QCOMPARE(QtCancelText(fx.form.get()), QStringLiteral("Cancel"));
    QCOMPARE(RememberedUiLanguage(), QStringLiteral("en"));
    QVERIFY2(RussianLeft(fx.form.get()).isEmpty(),
             qPrintable(RussianLeft(fx.form.get()).join('\n')));

    // And back: every text as it was, the objectNames untouched.
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(CurrentUiLanguage(), UiLanguage::Russian);
    // (The list's popup is new among the children; the order is no matter.)
    QStringList back = AllTexts(fx.form.get());
    russian.sort();
    back.sort();
    QCOMPARE(back, russian);
    QCOMPARE(QtCancelText(fx.form.get()), QStringLiteral("Отмена"));
    QCOMPARE(RememberedUiLanguage(), QStringLiteral("ru"));
}

QTEST_MAIN(LanguageTest)
#include "test_language.moc"
