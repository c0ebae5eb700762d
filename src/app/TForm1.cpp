#include "app/TForm1.h"

#include "acquisition/AcquisitionPart.h"
#include "acquisition/Chart.h"
#include "acquisition/ChartTrigger.h"
#include "acquisition/SpectrumView.h"
#include "acquisition/engine/Acquisition.h"
#include "analysis/core/SampleRate.h"
#include "app/AboutPage.h"
#include "control/ControlPart.h"
#include "control/engine/DeviceControl.h"
#include "device/DevicePart.h"
#include "device/core/HistoryModel.h"
#include "reception/ReceptionPart.h"
#include "reception/engine/Reception.h"
#include "session/Session.h"
#include "widgets/Build.h"
#include "widgets/ListBox.h"
#include "widgets/Retranslate.h"
#include "widgets/SpeedButton.h"
#include "widgets/StatusBar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

// The icons live in the UI library, which is static: its resources must be
// registered by hand.
static void InitResources() {
    Q_INIT_RESOURCE(korvalen);
}

namespace korvalen {

namespace {
// Client sizes the page layouts are drawn against; anchored controls follow
// the real page size from there.
constexpr QSize kFormClient(872, 669);
// Shorter than that the window may become, for screens 700 pixels high with
// a title bar and a panel: the chart and the parameter bands give the room,
// the status bar stays whole.
constexpr int kFormMinHeight = 600;
// "Прием" is drawn 41 px shorter than its page, so the chart and the inner
// page control, anchored to the bottom, take the whole height.
constexpr QSize kReceivePageClient(865, 565);
constexpr QSize kInnerPageClient(294, 533);
} // namespace

TForm1::TForm1(HidController* hidCtl, QWidget* parent) : QWidget(parent) {
    InitResources();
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
    setMinimumSize(kFormClient.width(), kFormMinHeight);
    // It opens at its design size where the screen has room for it and its
    // frame, else as high as the screen allows.
    int height = kFormClient.height();
    if (const QScreen* s = screen())
        height = std::min(height, s->availableGeometry().height() - 40);
    resize(kFormClient.width(), std::max(height, kFormMinHeight));
    new AnchorLayout(this, kFormClient);

    session_ = new Session(this);
    device_ = new DevicePart(hidCtl, this);
    reception_ = new ReceptionPart(session_, this);
    acquisition_ = new AcquisitionPart(session_, this);
    control_ = new ControlPart(session_, this);

    BuildFrame();
    BuildReceivePage();
    ConnectParts();
}

TForm1::~TForm1() {
    // The last selection step dates the catalogue while every control still
    // exists; the reader must be gone before that.
    control_->SetClosing();
    reception_->EndReception();
    device_->DevListBoxClick();
    // The base destructor takes the focus away from a child while the parts'
    // controls are going; an edit that finishes then must not reach a part.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    // A part's own helpers (its panels, its files) are handlers as well.
    QList<const QObject*> parts{device_, reception_, acquisition_, control_};
    for (const QObject* part : QList<const QObject*>(parts))
        for (const QObject* helper : part->findChildren<QObject*>(Qt::FindDirectChildrenOnly))
            if (!helper->isWidgetType()) parts << helper;
    for (QObject* child : findChildren<QObject*>())
        for (const QObject* part : parts)
            QObject::disconnect(child, nullptr, part, nullptr);
}

void TForm1::BuildFrame() {
    PageControl1 = Make<QTabWidget>(this, QStringLiteral("PageControl1"));
    Place(PageControl1, {0, 0, 873, 634}, akAll);
    TabSheet1 = Page(QStringLiteral("TabSheet1"), kReceivePageClient);
    PageControl1->addTab(TabSheet1, QString());
    // The spectrum follows the stream while reception runs and the chart is
    // live; otherwise it shows the chart's visible range.
    SpectrumView::Links links;
    links.clockHz = [this] { return ClockSampleRateHz(session_->ClockCode()); };
    links.live = [this] { return session_->Receiving() && !acquisition_->Frozen(); };
    spectrum_ = new SpectrumView(&acquisition_->Engine(), acquisition_, acquisition_->Chart(),
                                 std::move(links));
    PageControl1->addTab(spectrum_, QString());
    PageControl1->addTab(reception_->TransferPage(), QString());
    auto* about = new AboutPage(this);
    PageControl1->addTab(about, QString());
    PageControl1->setCurrentIndex(0);
    OnLanguageChange(this, [this, about] {
        const auto name = [this](QWidget* page, const QString& text) {
            PageControl1->setTabText(PageControl1->indexOf(page), text);
        };
        name(TabSheet1, tr("Прием"));
        name(spectrum_, tr("Спектр"));
        name(reception_->TransferPage(), tr("Передача"));
        name(about, tr("О программе"));
    });

    StatusBar1 = new TStatusBar({180, 100, 100, 300}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    Place(StatusBar1, {0, 634, 872, 35}, akLeft | akRight | akBottom);
    StatusBar1->SetPanelText(0, QStringLiteral("  "));
    // The counts and the store's state share the last panel; the room the
    // window has goes to it, so that neither is cut.
    StatusBar1->StretchPanel(3);

    QProgressBar* progress = acquisition_->Progress();
    progress->setParent(this);
    Place(progress, {512, 644, 273, 16}, akLeft | akBottom);
    progress->hide();
    progress->raise();
}

void TForm1::BuildReceivePage() {
    TListBox* list = device_->DevListBox();
    list->setParent(TabSheet1);
    Place(list, {0, 0, 194, 41});

    Panel1 = Make<QFrame>(TabSheet1, QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->resize(361, 41);
    new AnchorLayout(Panel1, {361, 41});
    Place(Panel1, {194, 0, 361, 41}, akLeft | akTop | akRight);
    QVector<TSpeedButton*> toolbar{reception_->ReadButton()};
    toolbar << control_->ToolButtons() << acquisition_->ToolButtons() << reception_->EscButton();
    int x = 2;
    for (TSpeedButton* b : toolbar) {
        b->setParent(Panel1);
        Place(b, {x, 1, 38, 38});
        x += 40;
    }
    device_->InfoButton()->setParent(Panel1);
    Place(device_->InfoButton(), {361 - 2 - 38 - 2, 1, 38, 38}, akTop | akRight);

    TChart* chart = acquisition_->Chart();
    chart->setParent(TabSheet1);
    Place(chart, {0, 41, 553, 514}, akAll);
    // Tab goes as the eye does: the device list, the toolbar left to right,
    // the chart, then the pages on the right.
    QList<QWidget*> chain{list};
    for (TSpeedButton* b : toolbar)
        chain << b;
    chain << device_->InfoButton() << chart;
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    connect(chart, &TChart::MenuBuilt, reception_, &ReceptionPart::ExtendChartMenu);

    JvPageControl1 = Make<QTabWidget>(TabSheet1, QStringLiteral("JvPageControl1"));
    Place(JvPageControl1, {563, 0, 302, 561}, akTop | akRight | akBottom);
    QWidget* parameters = Page(QStringLiteral("TabSheet4"), kInnerPageClient);
    QWidget* settings = Page(QStringLiteral("TabSheet5"), kInnerPageClient);
    JvPageControl1->addTab(parameters, QString());
    JvPageControl1->addTab(settings, QString());
    trigger_ = new ChartTrigger(acquisition_, &acquisition_->Engine(), this);
    JvPageControl1->addTab(trigger_->Page(), QString());
    JvPageControl1->setCurrentIndex(0);
    OnLanguageChange(this, [this] {
        JvPageControl1->setTabText(0, tr("Параметры"));
        JvPageControl1->setTabText(1, tr("Настройки"));
        JvPageControl1->setTabText(2, tr("Синхронизация"));
    });
    control_->BuildParameterPanel(parameters);
    acquisition_->BuildParameterGroups(parameters);
    acquisition_->BuildSettingsGroups(settings);
    control_->BuildClockGroup(settings);
}

void TForm1::ConnectParts() {
    session_->SetSelector([this] { return device_->TakeSelectedDevice(); });
    reception_->SetCommandSource([this] { return control_->Switches(); });
    // A full store stops the chart and the files while reception goes on:
    // the operator is told where the losses are told.
    reception_->AddNotice([this] { return acquisition_->StoreNotice(); });
    acquisition_->SetReceivingSource([this] { return reception_->Receiving(); });
    control_->SetChartLinks(
        {[this] { return acquisition_->ChosenChannels(); },
         [this](int c, const QString& t) { acquisition_->SetSeriesTitle(c, t); }});

    auto status = [this](int panel, const QString& text) { StatusBar1->SetPanelText(panel, text); };
    connect(device_, &DevicePart::StatusText, this, status);
    connect(acquisition_, &AcquisitionPart::StatusText, this, status);
    connect(control_, &ControlPart::StatusText, this, status);
    connect(reception_, &ReceptionPart::StatusText, this, status);
    connect(reception_, &ReceptionPart::StatusToolTip, this,
            [this](int panel, const QString& text) { StatusBar1->Panel(panel)->setToolTip(text); });

    connect(device_, &DevicePart::DevicesChanging, this, [this] {
        reception_->EndReception();
        session_->ForgetDevice();
        reception_->History()->Clear();
    });
    connect(device_, &DevicePart::SelectionStarting, reception_, &ReceptionPart::SelectionStarting);
    connect(device_, &DevicePart::DeviceSelected, reception_, &ReceptionPart::DeviceSelected);
    connect(device_, &DevicePart::DeviceSelected, control_, &ControlPart::LoadCatalogue);

    connect(reception_, &ReceptionPart::Stopping, control_, &ControlPart::ReceptionStopping);
    connect(control_, &ControlPart::ModeCommandSent, reception_, &ReceptionPart::FollowSampleClock);
    connect(reception_, &ReceptionPart::ListEnabled, device_, &DevicePart::SetListEnabled);
    connect(reception_, &ReceptionPart::Started, acquisition_, &AcquisitionPart::ReceptionStarted);

    connect(acquisition_, &AcquisitionPart::StopRequested, reception_, &ReceptionPart::EscClick);
    connect(acquisition_, &AcquisitionPart::Cleared, control_, &ControlPart::Cleared);
    connect(acquisition_, &AcquisitionPart::Cleared, reception_, &ReceptionPart::Cleared);
    connect(acquisition_, &AcquisitionPart::StoreChanged, reception_, &ReceptionPart::ShowCounters);
    connect(acquisition_, &AcquisitionPart::LayoutChanged, control_, &ControlPart::SendModeCommand);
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
    reception_->EscClick();
    reception_->EndReception();
    QWidget::closeEvent(e);
}

void TForm1::FormActivate() {
    if (activated_) return;
    activated_ = true;
    reception_->BuildByteGrid();
    device_->SetReady();
    device_->DevListBoxClick();
}

} // namespace korvalen
