#include "app/TForm1.h"

#include "acquisition/Chart.h"
#include "app/Anchors.h"
#include "device/core/HistoryModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

// The icons live in the UI library, which is static: its resources must be
// registered by hand.
static void InitResources() {
    Q_INIT_RESOURCE(korvalen);
}

namespace korvalen {

TForm1* Form1 = nullptr;

namespace {

// Client sizes the page layouts are drawn against; anchored controls follow
// the real page size from there.
constexpr QSize kFormClient(872, 669);
constexpr QSize kPageClient(865, 606);
// "Прием" is drawn 41 px shorter than its page, so the chart and the inner
// page control, anchored to the bottom, take the whole height.
constexpr QSize kReceivePageClient(865, 565);
constexpr QSize kInnerPageClient(294, 533);

template <class W, class... Args> W* Make(QWidget* parent, const QString& name, Args&&... args) {
    auto* w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(name);
    return w;
}

QRadioButton* Radio(QWidget* parent, const QString& name, const QString& caption, QRect r,
                    bool checked = false, bool enabled = true) {
    auto* b = Make<QRadioButton>(parent, name, caption);
    b->setChecked(checked);
    b->setEnabled(enabled);
    Place(b, r);
    return b;
}

QGroupBox* Group(QWidget* parent, const QString& name, const QString& caption, QRect r,
                 unsigned anchors = akLeftTop) {
    auto* g = Make<QGroupBox>(parent, name, caption);
    new AnchorLayout(g, r.size());
    Place(g, r, anchors);
    return g;
}

// The about page: a vertical gradient from dark grey to the menu colour.
class GradientPage : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0x5F, 0x5F, 0x5F));
        g.setColorAt(1, palette().color(QPalette::Window));
        p.fillRect(rect(), g);
    }
};

} // namespace

TForm1::TForm1(HidController* hidCtl, QWidget* parent) : QWidget(parent), HidCtl(hidCtl) {
    InitResources();
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Korvalen"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/korvalen.svg")));
    // A 13-pixel sans-serif face with the narrow metrics of the classic
    // Windows dialog fonts, which the layout is measured against.
    QFont base(QStringLiteral("Liberation Sans"));
    base.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    base.setStyleHint(QFont::SansSerif);
    base.setPixelSize(13);
    setFont(base);
    resize(kFormClient);
    setMinimumSize(kFormClient);
    new AnchorLayout(this, kFormClient);

    HidCtl->setParent(this);
    HidCtl->setObjectName(QStringLiteral("HidCtl"));
    CatalogPath = QCoreApplication::applicationDirPath() + QStringLiteral("/Korvalen.ini");

    PageControl1 = Make<QTabWidget>(this, QStringLiteral("PageControl1"));
    Place(PageControl1, {0, 0, 873, 634}, akAll);
    TabSheet1 = Make<QWidget>(nullptr, QStringLiteral("TabSheet1"));
    TabSheet2 = Make<QWidget>(nullptr, QStringLiteral("TabSheet2"));
    TabSheet3 = Make<GradientPage>(nullptr, QStringLiteral("TabSheet3"));
    for (QWidget* page : {TabSheet1, TabSheet2, TabSheet3}) {
        const QSize design = page == TabSheet1 ? kReceivePageClient : kPageClient;
        page->resize(design);
        new AnchorLayout(page, design);
    }
    PageControl1->addTab(TabSheet1, QStringLiteral("Прием"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Передача"));
    PageControl1->addTab(TabSheet3, QStringLiteral("О программе"));
    PageControl1->setCurrentIndex(0);

    StatusBar1 = new TStatusBar({180, 100, 100, 300}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    Place(StatusBar1, {0, 634, 872, 35}, akLeft | akRight | akBottom);
    StatusBar1->SetPanelText(0, QStringLiteral("  "));

    ProgressBar1 = Make<QProgressBar>(this, QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setAccessibleName(QStringLiteral("Прогресс"));
    Place(ProgressBar1, {512, 644, 273, 16}, akLeft | akBottom);
    ProgressBar1->hide();
    ProgressBar1->raise();

    BuildReceivePage();
    BuildParametersPage();
    BuildSettingsPage();
    BuildTransferPage();
    BuildAboutPage();

    ConnectDevice();
    ConnectReception();
    ConnectAcquisition();
    ConnectControl();
    connect(HidCtl, &HidController::OnDeviceChange, this, &TForm1::HidCtlDeviceChange);
}

TForm1::~TForm1() {
    // The last selection step runs while every control still exists; the
    // reader must be gone before that, as it reports into those controls.
    Destroying = true;
    EndReception();
    DevListBoxClick();
    // The base destructor takes the focus away from a child while this part of
    // the window is already gone; an edit that finishes then must not reach a
    // handler.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::BuildReceivePage() {
    DevListBox = Make<TListBox>(TabSheet1, QStringLiteral("DevListBox"));
    DevListBox->setAccessibleName(QStringLiteral("Устройства"));
    Place(DevListBox, {0, 0, 194, 41});

    Panel1 = Make<QFrame>(TabSheet1, QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->resize(361, 41);
    new AnchorLayout(Panel1, {361, 41});
    Place(Panel1, {194, 0, 361, 41}, akLeft | akTop | akRight);

    struct ButtonSpec {
        TSpeedButton** slot;
        const char* name;
        const char* accessible;
        const char* icon; // base name; toggles have _up/_down/_pressed/_disabled
        bool toggle;
    };
    const ButtonSpec buttons[] = {
        {&Read, "Read", "Прием", "read", true},
        {&RDgr, "RDgr", "Запрос данных", "rdgr", true},
        {&RDpar, "RDpar", "Запрос параметров", "rdpar", true},
        {&SpeedButton2, "SpeedButton2", "Перерисовать", "redraw", false},
        {&SpeedButton1, "SpeedButton1", "Очистить", "clear", false},
        {&OpenSeries, "OpenSeries", "Открыть серию", "open_series", false},
        {&SaveSeries, "SaveSeries", "Сохранить серию", "save_series", false},
        {&Esc, "Esc", "Стоп", "esc", false},
        {&Info, "Info", "Информация об устройстве", "info", false},
    };
    int x = 2;
    for (const auto& b : buttons) {
        auto* btn =
            new TSpeedButton(QString::fromLatin1(b.name), QString::fromUtf8(b.accessible), Panel1);
        const QString base = QStringLiteral(":/icons/%1").arg(QLatin1String(b.icon));
        if (b.toggle)
            btn->SetToggleIcons(base + "_up.svg", base + "_down.svg", base + "_pressed.svg",
                                base + "_disabled.svg");
        else
            btn->SetPushIcon(base + ".svg");
        *b.slot = btn;
        if (btn == Info)
            Place(btn, {361 - 2 - 38 - 2, 1, 38, 38}, akTop | akRight);
        else
            Place(btn, {x, 1, 38, 38});
        x += 40;
    }

    Chart1 = new TChart(TabSheet1);
    Place(Chart1, {0, 41, 553, 514}, akAll);
    Label6 = Make<QLabel>(Chart1, QStringLiteral("Label6"));
    Label6->setAutoFillBackground(true);
    Label6->setStyleSheet(
        QStringLiteral("QLabel { background: silver; color: red; padding: 1px 4px; }"));
    Label6->move(4, 4);
    Label6->hide();

    JvPageControl1 = Make<QTabWidget>(TabSheet1, QStringLiteral("JvPageControl1"));
    Place(JvPageControl1, {563, 0, 302, 561}, akTop | akRight | akBottom);
    TabSheet4 = Make<QWidget>(nullptr, QStringLiteral("TabSheet4"));
    TabSheet5 = Make<QWidget>(nullptr, QStringLiteral("TabSheet5"));
    for (QWidget* page : {TabSheet4, TabSheet5}) {
        page->resize(kInnerPageClient);
        new AnchorLayout(page, kInnerPageClient);
    }
    JvPageControl1->addTab(TabSheet4, QStringLiteral("Параметры"));
    JvPageControl1->addTab(TabSheet5, QStringLiteral("Настройки"));
    JvPageControl1->setCurrentIndex(0);
}

void TForm1::BuildParametersPage() {
    QWidget* page = TabSheet4;

    // Variable list over the bands; the splitter trades height between them.
    JvNetscapeSplitter1 =
        Make<QSplitter>(page, QStringLiteral("JvNetscapeSplitter1"), Qt::Vertical);
    JvNetscapeSplitter1->setChildrenCollapsible(false);
    JvNetscapeSplitter1->setHandleWidth(6);
    Place(JvNetscapeSplitter1, {0, 0, 294, 300}, akAll);
    JvPanel1 = Make<QFrame>(nullptr, QStringLiteral("JvPanel1"));
    auto* p1 = new QVBoxLayout(JvPanel1);
    p1->setContentsMargins(0, 0, 0, 0);
    ListBox1 = Make<TListBox>(JvPanel1, QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(QStringLiteral("Переменные"));
    p1->addWidget(ListBox1);
    JvNetscapeSplitter1->addWidget(JvPanel1);

    JvScrollMax2 = new TScrollMax(QStringLiteral("JvScrollMax2"), nullptr);
    const char* captions[7] = {"",       "Режим",   "Просмотр", "Сигнализация",
                               "Аварии", "Козф-ты", "Задание"};
    for (int i = 1; i <= 6; ++i) {
        SMB[i] = new TScrollMaxBand(QStringLiteral("SMB%1").arg(i), QString::fromUtf8(captions[i]));
        JvScrollMax2->AddBand(SMB[i]);
    }
    JvNetscapeSplitter1->addWidget(JvScrollMax2);
    JvNetscapeSplitter1->setSizes({90, 210});

    Edit2 = Make<TClickEdit>(SMB[1], QStringLiteral("Edit2"));
    Edit2->setReadOnly(true);
    Edit2->setAccessibleName(QStringLiteral("Режим"));
    Edit2->setGeometry(82, 26, 120, 23);

    // Design-time templates of the panel rows: never shown.
    Lp1 = Make<QLabel>(SMB[2], QStringLiteral("Lp1"));
    Lp1->setGeometry(6, 33, 70, 16);
    Lp1->hide();
    VEdit1 = Make<TValidateEdit>(SMB[2], QStringLiteral("VEdit1"));
    VEdit1->setGeometry(82, 26, 57, 23);
    VEdit1->hide();
    StEdit = Make<QLineEdit>(SMB[3], QStringLiteral("StEdit"));
    StEdit->setGeometry(82, 26, 57, 23);
    StEdit->hide();

    // Editor strip below the bands.
    JvPanel2 = Make<QFrame>(page, QStringLiteral("JvPanel2"));
    Place(JvPanel2, {0, 302, 294, 30}, akLeft | akRight | akBottom);
    JvValidateEdit1 = Make<TValidateEdit>(JvPanel2, QStringLiteral("JvValidateEdit1"));
    JvValidateEdit1->setGeometry(4, 3, 136, 24);
    JvValidateEdit1->setAccessibleName(QStringLiteral("Новое значение"));
    JvValidateEdit1->hide();
    ComboBox1 = Make<QComboBox>(JvPanel2, QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(4, 3, 136, 24);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMaxVisibleItems(2);
    ComboBox1->setAccessibleName(QStringLiteral("Режим устройства"));
    ComboBox1->hide();
    Button1 = Make<QPushButton>(JvPanel2, QStringLiteral("Button1"));
    Button1->setGeometry(144, 4, 41, 22);
    Button1->setAccessibleName(QStringLiteral("Записать"));
    Button1->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    Button1->setDefault(true);
    Button1->setAutoDefault(true);
    Button1->hide();

    // Chart settings: gains and switches, colours, drawing style.
    GroupKy = Group(page, QStringLiteral("GroupKy"), QStringLiteral("  Ky    Вкл/Откл"),
                    {0, 336, 122, 195}, akLeft | akBottom);
    GroupColor = Group(page, QStringLiteral("GroupColor"), QStringLiteral("Цвет вкл/откл"),
                       {122, 336, 96, 195}, akLeft | akBottom);
    GroupView = Group(page, QStringLiteral("GroupView"), QStringLiteral("Вид"), {218, 336, 76, 195},
                      akLeft | akBottom);
    static const QColor buttonColors[7] = {{},       Qt::yellow, QColor(0, 128, 0), Qt::red,
                                           Qt::blue, Qt::cyan,   Qt::magenta};
    for (int c = 1; c <= 6; ++c) {
        const int y = 20 + 28 * (c - 1);
        auto* spin = Make<QSpinBox>(GroupKy, QStringLiteral("SpinEdit%1").arg(c));
        spin->setRange(0, 100);
        spin->setValue(1);
        spin->setAccessibleName(QStringLiteral("Ky %1").arg(c));
        if (c >= 5) spin->findChild<QLineEdit*>()->setMaxLength(3);
        Place(spin, {6, y, 46, 22});
        SpinEdit[c] = spin;
        auto* sw = Make<QCheckBox>(GroupKy, QStringLiteral("JvCheckBox%1").arg(c),
                                   QStringLiteral("  %1").arg(c));
        sw->setChecked(true);
        Place(sw, {62, y, 50, 22});
        JvCheckBox[c] = sw;

        const QString radioName =
            c <= 5 ? QStringLiteral("RadioButton%1").arg(c) : QStringLiteral("RadioButton17");
        ChannelRadio[c] = Radio(GroupColor, radioName, QString::number(c), {6, y, 36, 22}, c == 1);
        JvColorButton[c] =
            new TColorButton(QStringLiteral("JvColorButton%1").arg(c), buttonColors[c], GroupColor);
        JvColorButton[c]->setAccessibleName(QStringLiteral("Цвет %1").arg(c));
        Place(JvColorButton[c], {46, y, 42, 22});
    }
    RadioButton18 = Radio(GroupView, QStringLiteral("RadioButton18"), QStringLiteral("Линия"),
                          {6, 18, 68, 20}, true);
    RadioButton20 =
        Radio(GroupView, QStringLiteral("RadioButton20"), QStringLiteral("   3D"), {6, 38, 68, 20});
    RadioButton19 =
        Radio(GroupView, QStringLiteral("RadioButton19"), QStringLiteral("Точки"), {6, 58, 68, 20});
    GroupBox1 = Group(GroupView, QStringLiteral("GroupBox1"), QString(), {3, 82, 70, 106});
    for (int c = 1; c <= 6; ++c) {
        auto* box =
            Make<QCheckBox>(GroupBox1, QStringLiteral("CheckBox%1").arg(c), QString::number(c));
        Place(box, {5 + 32 * ((c - 1) / 3), 12 + 30 * ((c - 1) % 3), 32, 22});
        CheckBox[c] = box;
    }
}

void TForm1::BuildSettingsPage() {
    QWidget* page = TabSheet5;
    auto* tx = Group(page, QStringLiteral("GroupTx"), QStringLiteral("Тх"), {8, 8, 136, 72});
    RadioButton6 = Radio(tx, QStringLiteral("RadioButton6"), QStringLiteral(" 0...500n"),
                         {10, 20, 120, 20}, true);
    RadioButton7 = Radio(tx, QStringLiteral("RadioButton7"), QStringLiteral(" 0...Т"),
                         {10, 44, 120, 20}, false, false);
    auto* kx = Group(page, QStringLiteral("GroupKx"), QStringLiteral("Кх"), {150, 8, 136, 72});
    RadioButton8 =
        Radio(kx, QStringLiteral("RadioButton8"), QStringLiteral("1"), {10, 20, 120, 20}, true);
    RadioButton9 =
        Radio(kx, QStringLiteral("RadioButton9"), QStringLiteral("0,5"), {10, 44, 120, 20});
    auto* ay = Group(page, QStringLiteral("GroupAxisY"), QStringLiteral("Ось Y"), {8, 88, 136, 96});
    RadioButton10 =
        Radio(ay, QStringLiteral("RadioButton10"), QStringLiteral("0...4096"), {10, 20, 120, 20});
    RadioButton11 = Radio(ay, QStringLiteral("RadioButton11"), QStringLiteral("+/- 2048"),
                          {10, 44, 120, 20}, true);
    auto* clock =
        Group(page, QStringLiteral("GroupClock"), QStringLiteral("Такт"), {150, 88, 136, 96});
    RadioButton12 = Radio(clock, QStringLiteral("RadioButton12"), QStringLiteral(" 200мкс"),
                          {10, 20, 120, 20}, false, false);
    RadioButton13 = Radio(clock, QStringLiteral("RadioButton13"), QStringLiteral("400мкс"),
                          {10, 44, 120, 20}, false, false);
    RadioButton14 = Radio(clock, QStringLiteral("RadioButton14"), QStringLiteral("1мс"),
                          {10, 68, 120, 20}, true);
    auto* packet =
        Group(page, QStringLiteral("GroupPacket"), QStringLiteral("Пакет"), {8, 192, 278, 72});
    RadioButton15 = Radio(packet, QStringLiteral("RadioButton15"),
                          QStringLiteral(" 1-переменная (8бит)"), {10, 20, 260, 20});
    RadioButton16 = Radio(packet, QStringLiteral("RadioButton16"),
                          QStringLiteral(" 6 переменных (16 бит)"), {10, 44, 260, 20}, true);
}

void TForm1::BuildTransferPage() {
    QWidget* page = TabSheet2;
    HistoryListBox = Make<QListView>(page, QStringLiteral("HistoryListBox"));
    HistoryListBox->setUniformItemSizes(true);
    HistoryListBox->setAccessibleName(QStringLiteral("История"));
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPixelSize(13);
    HistoryListBox->setFont(mono);
    History = new HistoryModel(this);
    HistoryListBox->setModel(History);
    Place(HistoryListBox, {8, 8, 849, 330}, akAll);

    ReportID = Make<QLineEdit>(page, QStringLiteral("ReportID"));
    ReportID->setAccessibleName(QStringLiteral("ReportID"));
    Place(ReportID, {16, 349, 25, 24}, akLeft | akBottom);
    Label1 = Make<QLabel>(page, QStringLiteral("Label1"), QStringLiteral("ReportID"));
    Place(Label1, {46, 353, 80, 16}, akLeft | akBottom);

    Edit1 = Make<QLineEdit>(page, QStringLiteral("Edit1"));
    Edit1->setAlignment(Qt::AlignCenter);
    Place(Edit1, {16, 381, 25, 24}, akLeft | akBottom);
    Edit1->hide();

    Write = Make<QPushButton>(page, QStringLiteral("Write"), QStringLiteral("Передать"));
    Place(Write, {24, 547, 81, 22}, akLeft | akBottom);
    Save = Make<QPushButton>(page, QStringLiteral("Save"), QStringLiteral("Сохранить"));
    Place(Save, {144, 547, 81, 22}, akLeft | akBottom);

    JvGroupBox9 = Group(page, QStringLiteral("JvGroupBox9"), QStringLiteral("Вывод данных"),
                        {560, 384, 260, 56}, akLeft | akBottom);
    OutListBoxEn = Make<QCheckBox>(JvGroupBox9, QStringLiteral("OutListBoxEn"),
                                   QStringLiteral("Показывать принятые данные"));
    Place(OutListBoxEn, {10, 24, 244, 22});

    for (int k = 0; k < 64; ++k)
        ByteEdits[k] = nullptr;
}

void TForm1::BuildAboutPage() {
    QWidget* page = TabSheet3;
    const unsigned tr = akTop | akRight;
    AboutPicture = Make<QLabel>(page, QStringLiteral("AboutPicture"));
    AboutPicture->setPixmap(QIcon(QStringLiteral(":/icons/about_small.svg")).pixmap(33, 33));
    Place(AboutPicture, {812, 20, 33, 33}, tr);

    Label7 = Make<QLabel>(page, QStringLiteral("Label7"), QStringLiteral("Korvalen  Demo"));
    QFont title(QStringLiteral("Tahoma"));
    title.setPixelSize(27);
    title.setBold(true);
    Label7->setFont(title);
    Label7->setStyleSheet(QStringLiteral("color: #2B6CFF;"));
    Label7->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Place(Label7, {445, 18, 360, 36}, tr);

    QFont bold = font();
    bold.setBold(true);
    lblVersion = Make<QLabel>(page, QStringLiteral("lblVersion"), QStringLiteral("Version: 1.00"));
    lblVersion->setFont(bold);
    lblVersion->setAlignment(Qt::AlignRight);
    Place(lblVersion, {645, 62, 200, 18}, tr);
    Label10 = Make<QLabel>(page, QStringLiteral("Label10"), QStringLiteral("13.07.14"));
    Label10->setFont(bold);
    Label10->setAlignment(Qt::AlignRight);
    Place(Label10, {645, 82, 200, 18}, tr);

    auto rule = [&](const QString& name, int y) {
        auto* line = Make<QFrame>(page, name);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        Place(line, {525, y, 320, 2}, tr);
    };
    rule(QStringLiteral("Bevel1"), 110);
    lblBugs = Make<QLabel>(page, QStringLiteral("lblBugs"), QStringLiteral("Новосибирск, Россия"));
    Label8 = Make<QLabel>(page, QStringLiteral("Label8"), QStringLiteral("Лаборатория Korvalen"));
    Label9 =
        Make<QLabel>(page, QStringLiteral("Label9"), QStringLiteral("support@korvalen.example"));
    int y = 120;
    for (QLabel* l : {lblBugs, Label8, Label9}) {
        l->setAlignment(Qt::AlignRight);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        Place(l, {525, y, 320, 18}, tr);
        y += 20;
    }
    rule(QStringLiteral("Bevel2"), y + 4);

    Image1 = Make<QLabel>(page, QStringLiteral("Image1"));
    Image1->setPixmap(QIcon(QStringLiteral(":/icons/about_large.svg")).pixmap(240, 240));
    Place(Image1, {24, 24, 240, 240});
    Image1->hide();
}

bool TForm1::event(QEvent* e) {
    // Activation builds the byte grid once. Without a window manager (as under
    // Xvfb) a window may never be activated, so the first show counts as well.
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    else if (e->type() == QEvent::Show)
        QTimer::singleShot(0, this, [this] { FormActivate(); });
    return QWidget::event(e);
}

void TForm1::closeEvent(QCloseEvent* e) {
    // Closing while receiving stops the device's stream as a release of Read
    // would, while the device is certainly still there.
    EscClick();
    EndReception();
    QWidget::closeEvent(e);
}

void TForm1::FormActivate() {
    if (ByteEdits[0]) return;
    ByteEdits[0] = Edit1;
    for (int k = 1; k < 64; ++k) {
        auto* box = new QLineEdit(TabSheet2);
        box->setObjectName(QStringLiteral("ByteEdit%1").arg(k));
        ByteEdits[k] = box;
    }
    const QRect e1(16, 381, 25, 24);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 16; ++c) {
            const int k = 16 * r + c;
            QLineEdit* box = ByteEdits[k];
            box->hide();
            box->setFont(Edit1->font());
            box->setAlignment(Edit1->alignment());
            box->setMaxLength(8);
            box->setAccessibleName(QStringLiteral("Байт %1").arg(k + 1));
            Place(box,
                  {e1.left() + c * (e1.width() + 2), e1.top() + r * (e1.height() + 2), e1.width(),
                   e1.height()},
                  akLeft | akBottom);
        }
    // Tab order: report ID, history, the grid row by row, the output group.
    QWidget::setTabOrder(ReportID, HistoryListBox);
    QWidget::setTabOrder(HistoryListBox, ByteEdits[0]);
    for (int k = 1; k < 64; ++k)
        QWidget::setTabOrder(ByteEdits[k - 1], ByteEdits[k]);
    QWidget::setTabOrder(ByteEdits[63], OutListBoxEn);
    DevListBoxClick();
}

} // namespace korvalen
