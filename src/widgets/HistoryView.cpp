#include "widgets/HistoryView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace korvalen {

THistoryView::THistoryView(QWidget* parent) : QAbstractItemView(parent) {
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerItem);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setTabKeyNavigation(false);
}

void THistoryView::setModel(QAbstractItemModel* model) {
    QAbstractItemView::setModel(model);
    updateGeometries();
}

void THistoryView::SetRowHeight(int pixels) {
    rowHeight_ = std::max(pixels, 1);
    updateGeometries();
    viewport()->update();
}

void THistoryView::SetContentWidth(int pixels) {
    if (pixels == contentWidth_) return;
    contentWidth_ = std::max(pixels, 0);
    updateGeometries();
    viewport()->update();
}

int THistoryView::Rows() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int THistoryView::PageRows() const {
    return std::max(viewport()->height() / rowHeight_, 1);
}

int THistoryView::TopRow() const {
    return verticalScrollBar()->value();
}

QRect THistoryView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= Rows()) return {};
    // Rows far off screen are reported just beyond its edges, where no
    // rectangle of theirs can overflow.
    const int64_t y = int64_t(index.row() - TopRow()) * rowHeight_;
    const int top = int(std::clamp<int64_t>(y, -rowHeight_, viewport()->height()));
    return QRect(-horizontalOffset(), top, std::max(contentWidth_, viewport()->width()),
                 rowHeight_);
}

void THistoryView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid()) return;
    const int row = index.row();
    const int page = PageRows();
    int top = TopRow();
    switch (hint) {
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - page + 1;
        break;
    case PositionAtCenter:
        top = row - page / 2;
        break;
    case EnsureVisible:
        if (row < top)
            top = row;
        else if (row >= top + page)
            top = row - page + 1;
        break;
    }
    verticalScrollBar()->setValue(top);
}

QModelIndex THistoryView::indexAt(const QPoint& point) const {
    if (!model() || point.y() < 0) return {};
    const int row = TopRow() + point.y() / rowHeight_;
    return row < Rows() ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

QModelIndex THistoryView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    const int rows = Rows();
    if (rows == 0) return {};
    const QModelIndex current = currentIndex();
    int row = current.isValid() ? current.row() : 0;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= PageRows();
        break;
    case MovePageDown:
        row += PageRows();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        return current;
    }
    return model()->index(std::clamp(row, 0, rows - 1), 0, rootIndex());
}

int THistoryView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int THistoryView::verticalOffset() const {
    return TopRow() * rowHeight_;
}

bool THistoryView::isIndexHidden(const QModelIndex&) const {
    return false;
}

void THistoryView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!model() || !selectionModel()) return;
    const QRect r = rect.normalized();
    const int rows = Rows();
    if (rows == 0) return;
    const int first = std::clamp(TopRow() + r.top() / rowHeight_, 0, rows - 1);
    const int last = std::clamp(TopRow() + r.bottom() / rowHeight_, 0, rows - 1);
    const QItemSelection selection(model()->index(first, 0, rootIndex()),
                                   model()->index(last, 0, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion THistoryView::visualRegionForSelection(const QItemSelection& selection) const {
    // Only what lies on screen can need a repaint.
    const int top = TopRow();
    const int bottom = top + PageRows();
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        const int first = std::max(range.top(), top);
        const int last = std::min(range.bottom(), bottom);
        if (first > last) continue;
        region += QRect(0, (first - top) * rowHeight_, viewport()->width(),
                        (last - first + 1) * rowHeight_);
    }
    return region;
}

void THistoryView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    if (!model()) return;
    const int rows = Rows();
    const int top = TopRow();
    const int firstShown = top + event->rect().top() / rowHeight_;
    const int lastShown = std::min(rows - 1, top + event->rect().bottom() / rowHeight_);
    const QModelIndex current = currentIndex();
    const int width = std::max(contentWidth_, viewport()->width());
    const int margin = fontMetrics().averageCharWidth();
    for (int row = firstShown; row <= lastShown; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        const QRect r(-horizontalOffset(), (row - top) * rowHeight_, width, rowHeight_);
        const bool selected = selectionModel() && selectionModel()->isSelected(index);
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        if (selected) painter.fillRect(r, palette().brush(group, QPalette::Highlight));
        painter.setPen(
            palette().color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(r.adjusted(margin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         model()->data(index, Qt::DisplayRole).toString());
        if (index == current && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = r;
            focus.backgroundColor =
                palette().color(group, selected ? QPalette::Highlight : QPalette::Base);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
}

void THistoryView::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    updateGeometries();
}

void THistoryView::scrollContentsBy(int dx, int dy) {
    // Rows scroll by whole rows; the viewport scrolls its pixels.
    viewport()->scroll(dx, dy * rowHeight_);
}

void THistoryView::updateGeometries() {
    QScrollBar* v = verticalScrollBar();
    const int page = PageRows();
    v->setSingleStep(1);
    v->setPageStep(page);
    v->setRange(0, std::max(Rows() - page, 0));
    QScrollBar* h = horizontalScrollBar();
    h->setSingleStep(std::max(fontMetrics().averageCharWidth(), 1));
    h->setPageStep(viewport()->width());
    h->setRange(0, std::max(contentWidth_ - viewport()->width(), 0));
    QAbstractItemView::updateGeometries();
}

void THistoryView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    updateGeometries();
    // New rows below the view change nothing on screen.
    if (start <= TopRow() + PageRows()) viewport()->update();
}

void THistoryView::reset() {
    QAbstractItemView::reset();
    updateGeometries();
    viewport()->update();
}

} // namespace korvalen
