#include "acquisition/Chart.h"

#include "acquisition/Chart3D.h"
#include "acquisition/ChartGaps.h"
#include "acquisition/ChartReadout.h"
#include "acquisition/SeriesSource.h"
#include "acquisition/core/BlockPlot.h"
#include "acquisition/core/SeriesFile.h"
#include "acquisition/core/StreamTimeline.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QMenu>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <limits>

namespace korvalen {

namespace {

// "#,##0.##": thousands grouped, up to two decimals, no trailing zeros.
class GroupedTicker : public QCPAxisTickerFixed {
public:
    QString getTickLabel(double tick, const QLocale& locale, QChar, int) override {
        QLocale l = locale;
        l.setNumberOptions(QLocale::DefaultNumberOptions);
        QString s = l.toString(tick, 'f', 2);
        const QString dp = l.decimalPoint();
        if (s.contains(dp)) {
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(dp)) s.chop(dp.size());
        }
        return s;
    }
    int getSubTickCount(double) override { return 4; }
};

// Whole-number steps with five minor ticks between labels.
class BottomTicker : public QCPAxisTickerFixed {
public:
    int getSubTickCount(double tickStep) override { return tickStep >= 6 ? 5 : 0; }
};

// Share of the plot height kept free above and below the left axis range.
constexpr double LeftAxisPad = 0.02;
// Depth of the 3D view as a share of the plot width, and how steeply it
// recedes (vertical shift per horizontal pixel).
constexpr double DepthShare = 0.10;
constexpr double DepthSlope = 0.7;
// Part of its depth slot a ribbon fills; the rest keeps neighbours apart.
constexpr double RibbonShare = 0.78;

// A legend entry or tooltip never draws more of a title than this many
// characters from each end; the middle of a longer title is left out before
// the text is measured, so a title of any length costs the same.
constexpr qsizetype LegendTitleEnds = 200;
constexpr qsizetype ToolTipTitleEnds = 2000;
// Narrowest text a legend entry is cut to before entries take more rows.
constexpr int MinLegendText = 60;
// Fewest samples the operator can zoom the time axis in to.
constexpr double MinBottomSpan = 2;
// Smaller boxes are taken for a click, not a zoom.
constexpr int MinZoomBox = 4;

QString TitleEnds(const QString& title, qsizetype ends) {
    if (title.size() <= 2 * ends + 1) return title;
    qsizetype head = ends;
    if (title.at(head - 1).isHighSurrogate()) --head;
    qsizetype tail = title.size() - ends;
    if (title.at(tail).isLowSurrogate()) ++tail;
    return title.left(head) + QChar(0x2026) + title.mid(tail);
}

const QColor InitialColors[ChannelCount + 1] = {{},
                                                QColor(255, 255, 0),
                                                QColor(0, 128, 128),
                                                QColor(255, 0, 0),
                                                QColor(0, 128, 192),
                                                QColor(0, 255, 255),
                                                QColor(255, 0, 255)};

// The chart as assistive technology sees it: its open context menu is one of
// its children. Qt leaves popups out of the application's tree, so without
// this a screen reader walking the window never finds the menu.
class ChartAccessible : public QAccessibleWidget {
public:
    explicit ChartAccessible(TChart* chart) : QAccessibleWidget(chart, QAccessible::Chart) {}

    static QAccessibleInterface* Create(const QString& key, QObject* object) {
        auto* chart = qobject_cast<TChart*>(object);
        if (chart && key == QLatin1String(TChart::staticMetaObject.className()))
            return new ChartAccessible(chart);
        return nullptr;
    }

    int childCount() const override { return QAccessibleWidget::childCount() + (Menu() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override {
        const int own = QAccessibleWidget::childCount();
        if (index == own && Menu()) return QAccessible::queryAccessibleInterface(Menu());
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child && Menu() && child->object() == Menu()) return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    QMenu* Menu() const { return static_cast<TChart*>(widget())->OpenMenu(); }
};

// The menu is a window of its own, which Qt's own interface gives the
// application as parent; ours names the chart, as the chart names it.
bool IsChartMenu(const QObject* object) {
    return object && object->objectName() == QLatin1String("ChartMenu") &&
           qobject_cast<const TChart*>(object->parent());
}

class ChartMenuAccessible : public QAccessibleWidget {
public:
    explicit ChartMenuAccessible(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(Menu()->parentWidget());
    }
    int childCount() const override { return int(Menu()->actions().size()); }
    QAccessibleInterface* child(int index) const override {
        QAction* action = Menu()->actions().value(index);
        return action ? QAccessible::queryAccessibleInterface(action) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? int(Menu()->actions().indexOf(qobject_cast<QAction*>(child->object()))) : -1;
    }
    QAccessibleInterface* focusChild() const override {
        QAction* active = Menu()->activeAction();
        return active ? QAccessible::queryAccessibleInterface(active) : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAction* action = Menu()->actionAt(Menu()->mapFromGlobal(QPoint(x, y)));
        return action ? QAccessible::queryAccessibleInterface(action) : nullptr;
    }

private:
    QMenu* Menu() const { return static_cast<QMenu*>(widget()); }
};

class ChartMenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit ChartMenuItemAccessible(QAction* action)
        : action_(action), menu_(qobject_cast<QMenu*>(action->parent())) {}

    bool isValid() const override { return action_ && menu_; }
    QObject* object() const override { return action_; }
    QWindow* window() const override { return menu_ ? menu_->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(menu_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!action_ || t != QAccessible::Name) return {};
        QString name = action_->text();
        return name.remove(QLatin1Char('&'));
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = menu_->actionGeometry(action_);
        return QRect(menu_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override {
        return action_ && action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.invisible = !menu_->isVisible() || !action_->isVisible();
        s.disabled = !action_->isEnabled();
        if (!action_->isSeparator()) {
            s.focusable = !s.disabled;
            s.focused = s.active = menu_->activeAction() == action_;
        }
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override {
        if (!isValid() || action_->isSeparator() || !action_->isEnabled()) return {};
        return {pressAction()};
    }
    void doAction(const QString& name) override {
        if (name != pressAction() || actionNames().isEmpty()) return;
        // As a click does: the menu goes, then the entry acts (it may open a
        // dialog of its own).
        QAction* action = action_;
        menu_->close();
        action->trigger();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QAction> action_;
    QPointer<QMenu> menu_;
};

QAccessibleInterface* ChartAccessibleFactory(const QString& key, QObject* object) {
    if (key == QLatin1String("QMenu") && IsChartMenu(object))
        return new ChartMenuAccessible(static_cast<QMenu*>(object));
    if (key == QLatin1String("QAction") && IsChartMenu(object->parent()))
        return new ChartMenuItemAccessible(static_cast<QAction*>(object));
    return ChartAccessible::Create(key, object);
}

} // namespace

TChart::TChart(QWidget* parent) : QCustomPlot(parent) {
    setObjectName(QStringLiteral("Chart1"));
    setAccessibleName(QStringLiteral("Chart1"));

    // Silver gradient behind a white plot area (the back wall).
    QLinearGradient bg(0, 0, 0, 1);
    bg.setCoordinateMode(QGradient::ObjectBoundingMode);
    bg.setColorAt(0, QColor(0xF4, 0xF4, 0xF4));
    bg.setColorAt(1, QColor(0xC0, 0xC0, 0xC0));
    setBackground(QBrush(bg));
    axisRect()->setBackground(Qt::white);
    axisRect()->setAutoMargins(QCP::msAll);
    axisRect()->setMinimumMargins(QMargins(0, 5, 2, 0));

    // The depth layer lies under the graphs: in 3D it carries walls, grid and
    // ribbons, and the graphs themselves stand aside.
    addLayer(QStringLiteral("depth"), layer(QStringLiteral("main")), limBelow);
    view3DLayer_ = new Chart3DView(this, QStringLiteral("depth"));

    for (int c = 1; c <= ChannelCount; ++c) {
        auto* g = new ChartSeries(this, xAxis, yAxis);
        g->setObjectName(QStringLiteral("Series%1").arg(c));
        g->setLineStyle(QCPGraph::lsLine);
        // One pixel: Qt strokes wider pens through its general path filler,
        // which takes seconds on a whole store's densely sampled lines.
        g->setPen(QPen(InitialColors[c], 1));
        g->setAdaptiveSampling(true);
        g->setName(UntitledSeriesName(c));
        Series[c] = g;
        shownTitles_[c] = g->name();
    }

    QSharedPointer<BottomTicker> bottomTicker(new BottomTicker);
    bottomTicker->setTickStep(1);
    bottomTicker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    xAxis->setTicker(bottomTicker);
    xAxis->setRange(0, 25);
    QSharedPointer<GroupedTicker> leftTicker(new GroupedTicker);
    leftTicker->setTickStep(1);
    leftTicker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    yAxis->setTicker(leftTicker);
    ApplyLeftRange();
    yAxis->setTickLength(0, 0);
    yAxis->setSubTickLength(0, 0);
    xAxis->setTickLength(0, 4);
    xAxis->setSubTickLength(0, 2);
    for (QCPAxis* a : {xAxis, yAxis}) {
        a->grid()->setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 0, Qt::DotLine));
        a->grid()->setZeroLinePen(QPen(QColor(0xA8, 0xA8, 0xA8), 0, Qt::DotLine));
        a->setBasePen(QPen(QColor(0x80, 0x80, 0x80)));
        a->setTickPen(QPen(QColor(0x80, 0x80, 0x80)));
        a->setSubTickPen(QPen(QColor(0x80, 0x80, 0x80)));
    }

    // Legend across the top, one entry per series.
    legend->setVisible(true);
    legend->setFillOrder(QCPLegend::foColumnsFirst);
    legend->setWrap(6);
    legend->setBrush(QColor(205, 205, 205));
    legend->setBorderPen(QPen(QColor(0x60, 0x60, 0x60)));
    QFont lf(QStringLiteral("Arial"));
    lf.setPixelSize(13);
    legend->setFont(lf);
    legend->setTextColor(Qt::black);
    legend->setIconSize(40, 12);
    legend->setIconTextPadding(4);
    legend->setColumnSpacing(10);
    auto* top = new QCPLayoutGrid;
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, top);
    top->setMargins(QMargins(5, 5, 5, 0));
    top->addElement(0, 0, legend);
    legend->setMargins(QMargins(6, 2, 6, 2));
    plotLayout()->setRowStretchFactor(0, 0.001);
    top->setMinimumSize(0, 0);

    // Wheel and drag act on the time axis only; a box drawn with Ctrl held
    // zooms both axes.
    setInteraction(QCP::iRangeDrag, true);
    setInteraction(QCP::iRangeZoom, true);
    axisRect()->setRangeDrag(Qt::Horizontal);
    axisRect()->setRangeZoom(Qt::Horizontal);
    selectionRect()->setPen(QPen(QColor(0x30, 0x30, 0x30), 0, Qt::DashLine));
    selectionRect()->setBrush(QColor(0x30, 0x60, 0xC0, 40));
    setNoAntialiasingOnDrag(true);
    setPlottingHint(QCP::phFastPolylines, true);
    for (QCPAxis* a : {xAxis, yAxis})
        connect(a, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
                [this, a] { OnRangeChanged(a); });

    new ChartGaps(this);
    readout_ = new ChartReadout(this);
    setMouseTracking(true);
    // The keyboard reaches the chart by Tab, so its menu opens without a mouse.
    setFocusPolicy(Qt::TabFocus);
    static const bool accessible = [] {
        QAccessible::installFactory(&ChartAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessible);

    connect(this, &QCustomPlot::beforeReplot, this, &TChart::BeforeReplot);
}

QString TChart::SeriesTitle(int c) const {
    return titles_[c];
}

void TChart::SetSeriesTitle(int c, const QString& title) {
    titles_[c] = title;
    // An untitled series goes by its name in the legend.
    shownTitles_[c] = title.isEmpty() ? UntitledSeriesName(c) : TitleEnds(title, LegendTitleEnds);
    Series[c]->setName(shownTitles_[c]);
    Changed();
}

QString TChart::LegendText(int c) const {
    return Series[c]->name();
}

QString TChart::ToolTipAt(QPoint pos) const {
    for (int i = 0; i < legend->itemCount(); ++i) {
        auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(i));
        if (!item || !item->outerRect().contains(pos)) continue;
        for (int c = 1; c <= ChannelCount; ++c)
            if (item->plottable() == Series[c] && !titles_[c].isEmpty())
                // As rich text, so the tip wraps; escaped, so a title is never markup.
                return QStringLiteral("<p>%1</p>")
                    .arg(TitleEnds(titles_[c], ToolTipTitleEnds).toHtmlEscaped());
    }
    return {};
}

bool TChart::SeriesActive(int c) const {
    return Series[c]->visible();
}

void TChart::SetSeriesActive(int c, bool active) {
    Series[c]->setVisible(active);
    Changed();
}

QColor TChart::SeriesColor(int c) const {
    return Series[c]->pen().color();
}

void TChart::SetSeriesColor(int c, const QColor& color) {
    QPen pen = Series[c]->pen();
    pen.setColor(color);
    Series[c]->setPen(pen);
    QCPScatterStyle ss = Series[c]->scatterStyle();
    ss.setPen(QPen(color));
    ss.setBrush(color);
    Series[c]->setScatterStyle(ss);
    Changed();
}

bool TChart::PointerVisible(int c) const {
    return Series[c]->scatterStyle().shape() != QCPScatterStyle::ssNone;
}

void TChart::SetPointerVisible(int c, bool visible) {
    const QColor color = SeriesColor(c);
    const auto shape = !visible ? QCPScatterStyle::ssNone
                       : c <= 3 ? QCPScatterStyle::ssCircle
                                : QCPScatterStyle::ssStar;
    // Three pixels each side of the point, as the markers were designed.
    Series[c]->setScatterStyle(QCPScatterStyle(shape, color, color, 7));
    Changed();
}

void TChart::ClearSeries(int c) {
    Series[c]->data()->clear();
    Changed();
}

int TChart::PointCount(int c) const {
    return Series[c]->dataCount();
}

void TChart::AddPoints(int c, const QVector<double>& keys, const QVector<double>& values) {
    if (keys.isEmpty()) return;
    Series[c]->addData(keys, values, true);
    Changed();
}

void TChart::SetPoints(int c, const QVector<double>& keys, const QVector<double>& values) {
    Series[c]->setData(keys, values, true);
    Changed();
}

void TChart::SetBottomAutomatic() {
    bottomAutomatic_ = true;
    DropOperatorRange();
    Changed();
}

void TChart::NewBlock(uint32_t firstSample) {
    firstSample_ = firstSample;
    SetBottomAutomatic();
}

void TChart::NewReplot() {
    NewBlock(0);
}

void TChart::Cleared() {
    firstSample_ = 0;
    SetBottomRange(0, 500);
}

void TChart::ShowAll() {
    emit ShowAllRequested();
    operatorRange_ = false;
    ApplyLeftRange();
    if (bottomAutomatic_)
        RescaleBottom();
    else
        xAxis->setRange(bottomFixed_);
    replot(rpQueuedReplot);
}

void TChart::HoldBottomRange(double min, double max) {
    operatorRange_ = true;
    xAxis->setRange(std::min(min, max), std::max(min, max));
    replot(rpQueuedReplot);
}

void TChart::DropOperatorRange() {
    if (!operatorRange_) return;
    operatorRange_ = false;
    ApplyLeftRange();
}

void TChart::OnRangeChanged(QCPAxis* axis) {
    if (!operatorInput_) return;
    operatorRange_ = true;
    // Zoomed in no further than a couple of samples: below that the axis
    // has nothing left to show.
    const QCPRange r = axis->range();
    if (axis == xAxis && r.size() < MinBottomSpan)
        xAxis->setRange(r.center() - MinBottomSpan / 2, r.center() + MinBottomSpan / 2);
    // The first sample sits at 1: nothing lies left of 0, so a zoom or a pan
    // stops there instead of showing an empty stretch of negative samples.
    if (axis == xAxis && xAxis->range().lower < 0) xAxis->setRange(0, xAxis->range().size());
}

template <class F> void TChart::AsOperator(F&& f) {
    operatorInput_ = true;
    f();
    operatorInput_ = false;
}

void TChart::RescaleBottom() {
    bool found = false;
    QCPRange all;
    for (int c = 1; c <= ChannelCount; ++c) {
        bool ok = false;
        const QCPRange r = Series[c]->getKeyRange(ok);
        if (!ok) continue;
        all = found ? QCPRange(std::min(all.lower, r.lower), std::max(all.upper, r.upper)) : r;
        found = true;
    }
    if (found) xAxis->setRange(all.lower, all.upper > all.lower ? all.upper : all.lower + 1);
}

void TChart::SetBottomRange(double min, double max) {
    bottomAutomatic_ = false;
    DropOperatorRange();
    bottomFixed_ = QCPRange(std::min(min, max), std::max(min, max));
    xAxis->setRange(bottomFixed_);
    Changed();
}

void TChart::SetLeftRange(double min, double max) {
    left_ = QCPRange(std::min(min, max), std::max(min, max));
    ApplyLeftRange();
    Changed();
}

void TChart::ApplyLeftRange() {
    const double pad = left_.size() * LeftAxisPad / (1 - 2 * LeftAxisPad);
    yAxis->setRange(left_.lower - pad, left_.upper + pad);
}

void TChart::SetView3D(bool on) {
    if (view3D_ == on) return;
    view3D_ = on;
    // In depth the walls carry the grid and the plot area shows the
    // background between them.
    axisRect()->setBackground(on ? QBrush(Qt::NoBrush) : QBrush(Qt::white));
    xAxis->grid()->setVisible(!on);
    yAxis->grid()->setVisible(!on);
    Changed();
}

QPointF TChart::SlotFront(int c) const {
    const double f = (c - 1) / 6.0;
    return {Depth().x() * f, -Depth().y() * f};
}

QPointF TChart::SlotBack(int c) const {
    const double f = (c - 1 + RibbonShare) / 6.0;
    return {Depth().x() * f, -Depth().y() * f};
}

void TChart::FitLegend() {
    // Six entries in a row when their names fit, else three, two or one, with
    // names shortened in the middle so the legend never takes more rows than
    // the width forces and the plot keeps its room.
    const QFontMetrics fm(legend->font());
    std::array<int, ChannelCount + 1> text{};
    int extra = legend->iconSize().width() + legend->iconTextPadding();
    if (auto* item = legend->item(0)) extra += item->margins().left() + item->margins().right();
    for (int c = 1; c <= ChannelCount; ++c)
        text[c] = fm.horizontalAdvance(shownTitles_[c]);
    const int room = viewport().width() - 10 - legend->margins().left() - legend->margins().right();
    auto columnRoom = [&](int w) { return (room - (w - 1) * legend->columnSpacing()) / w - extra; };
    auto fits = [&](int w) {
        int total = (w - 1) * legend->columnSpacing();
        for (int col = 0; col < w; ++col) {
            int widest = 0;
            for (int c = col + 1; c <= ChannelCount; c += w)
                widest = std::max(widest, text[c] + extra);
            total += widest;
        }
        return total <= room;
    };
    int wrap = 0;
    int cap = std::numeric_limits<int>::max();
    for (int w : {6, 3})
        if (fits(w)) {
            wrap = w;
            break;
        }
    if (wrap == 0) {
        wrap = 1;
        for (int w : {3, 2})
            if (columnRoom(w) >= MinLegendText) {
                wrap = w;
                break;
            }
        cap = std::max(columnRoom(wrap), MinLegendText);
    }
    for (int c = 1; c <= ChannelCount; ++c) {
        const QString name =
            text[c] > cap ? fm.elidedText(shownTitles_[c], Qt::ElideMiddle, cap) : shownTitles_[c];
        if (Series[c]->name() != name) Series[c]->setName(name);
    }
    if (legend->wrap() != wrap) {
        legend->setWrap(wrap);
        legend->setFillOrder(QCPLegend::foColumnsFirst, true);
    }
}

void TChart::resizeEvent(QResizeEvent* event) {
    // The window lays the chart out in steps; a size without area has nothing
    // to draw into.
    if (event->size().isEmpty()) {
        QWidget::resizeEvent(event);
        return;
    }
    QCustomPlot::resizeEvent(event);
}

bool TChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = ToolTipAt(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return QCustomPlot::event(event);
}

void TChart::contextMenuEvent(QContextMenuEvent* event) {
    MoveReadout(std::nullopt);
    QMenu* menu = CreateContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    openMenu_ = menu;
    // Opened from the keyboard (the menu key, Shift+F10), the menu starts on
    // its first entry, so a screen reader has an item to read at once.
    const bool mouse = event->reason() == QContextMenuEvent::Mouse;
    menu->popup(mouse ? event->globalPos() : mapToGlobal(axisRect()->rect().center()));
    if (!mouse) menu->setActiveAction(menu->actions().value(0));
    // The AT-SPI bridge passes over a popup's start, and clients keep the
    // children they fetched before: only a new child of the chart makes
    // them look again and find the menu.
    QAccessibleEvent created(menu, QAccessible::ObjectCreated);
    QAccessible::updateAccessibility(&created);
}

void TChart::mousePressEvent(QMouseEvent* event) {
    // A press with Ctrl starts a zoom box, any other press a pan.
    const bool box =
        event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier);
    setSelectionRectMode(box ? QCP::srmZoom : QCP::srmNone);
    MoveReadout(std::nullopt);
    QCustomPlot::mousePressEvent(event);
}

void TChart::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() != Qt::NoButton) {
        AsOperator([&] { QCustomPlot::mouseMoveEvent(event); });
        return;
    }
    QCustomPlot::mouseMoveEvent(event);
    MoveReadout(event->position());
}

void TChart::mouseReleaseEvent(QMouseEvent* event) {
    const QRect box = QRect(mMousePressPos, event->position().toPoint()).normalized();
    if (selectionRect()->isActive() && box.width() < MinZoomBox && box.height() < MinZoomBox)
        selectionRect()->cancel();
    AsOperator([&] { QCustomPlot::mouseReleaseEvent(event); });
    setSelectionRectMode(QCP::srmNone);
    MoveReadout(event->position());
}

void TChart::mouseDoubleClickEvent(QMouseEvent* event) {
    QCustomPlot::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) ShowAll();
}

void TChart::wheelEvent(QWheelEvent* event) {
    AsOperator([&] { QCustomPlot::wheelEvent(event); });
    MoveReadout(event->position());
}

void TChart::leaveEvent(QEvent* event) {
    MoveReadout(std::nullopt);
    QCustomPlot::leaveEvent(event);
}

void TChart::MoveReadout(std::optional<QPointF> pos) {
    const bool wasShown = readout_->Mouse() && ReadoutAt(*readout_->Mouse());
    readout_->SetMouse(pos);
    if (!wasShown && !(pos && ReadoutAt(*pos))) return;
    // Mouse moves come faster than the screen; one redraw of the overlay
    // serves all that arrived in the meantime.
    if (readoutPending_) return;
    readoutPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            readoutPending_ = false;
            layer(QStringLiteral("overlay"))->replot();
        },
        Qt::QueuedConnection);
}

std::optional<ReadoutValues> TChart::Readout() const {
    const std::optional<QPointF> pos = readout_->Mouse();
    return pos ? ReadoutAt(*pos) : std::nullopt;
}

std::optional<ReadoutValues> TChart::ReadoutAt(QPointF pos) const {
    // The plot's right and bottom edges belong to it: the last point sits there.
    const QRect plot = axisRect()->rect();
    if (!plot.adjusted(0, 0, 1, 1).contains(pos.toPoint())) return std::nullopt;
    ReadoutValues v;
    v.x = std::round(xAxis->pixelToCoord(pos.x()));
    bool any = false;
    for (int c = 1; c <= ChannelCount; ++c) {
        if (!Series[c]->visible()) continue;
        const auto data = Series[c]->data();
        const auto it = data->findBegin(v.x, false);
        if (it == data->constEnd() || it->key != v.x) continue;
        v.plotted[c] = it->value;
        any = true;
    }
    if (!any) return std::nullopt;
    v.sample = SampleAt(v.x);
    if (source_ && v.sample >= 0 && v.sample < int64_t(StoreSlots)) {
        for (int c = 1; c <= ChannelCount; ++c)
            v.stored[c] = source_->Store().at(c, uint32_t(v.sample));
        if (const StreamTimeline* times = source_->Timeline()) {
            if (const auto seconds = times->Seconds(uint32_t(v.sample))) v.seconds = *seconds;
            v.lostBefore = times->LostBefore(uint32_t(v.sample));
        }
    }
    return v;
}

void TChart::BeforeReplot() {
    // The depth follows the chart's size; the front plane gives up room on
    // the right and at the top for the back wall.
    const QRect vp = viewport();
    const int dx = static_cast<int>(std::lround(std::max(0, vp.width() - 60) * DepthShare));
    depth_ = QPoint(dx, static_cast<int>(std::lround(dx * DepthSlope)));
    const QPoint d = Depth();
    axisRect()->setMinimumMargins(QMargins(0, 5 + d.y(), 2 + d.x(), 0));

    FitLegend();

    // Labels as dense as their size allows.
    const QRect plot = axisRect()->rect();
    if (auto t = xAxis->ticker()) t->setTickCount(std::clamp(plot.width() / 80, 3, 12));
    if (auto t = yAxis->ticker()) t->setTickCount(std::clamp(plot.height() / 40, 3, 16));
}

} // namespace korvalen
