/*
 * Draws a one-column list of equally high rows and describes it to assistive technology. The
 * vertical scroll bar counts rows, not pixels, and its value is the first row shown; hit tests,
 * painting, selection and row rectangles are computed from that value and the row height. Whatever
 * changes the row count, row height, content width or viewport size must therefore end in
 * updateGeometries(), which sets the bar ranges. The accessible classes hold no text: they ask the
 * view and model at each call, while the view's change handlers send the events that announce
 * focus, selection and row changes.
 */
#include "widgets/HistoryView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>

namespace korvalen {

namespace {

// The history as assistive technology sees it: a list whose children are its
// rows, each with its line as name, and the table interface through which a
// screen reader or a UI test asks for the row count, the selection and a
// row. Qt's own item views do this in their interface; a view of our own has
// to. A row's interface is made only when it is asked for.
class HistoryAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // The rows' interfaces outlive this one harmlessly: they watch the view
    // and turn invalid with it, and the cache deletes them.
    explicit HistoryAccessible(THistoryView* view) : QAccessibleWidget(view, QAccessible::List) {}

    // The cast holds because the constructor accepts nothing but a THistoryView.
    THistoryView* View() const { return static_cast<THistoryView*>(widget()); }
    QAbstractItemModel* Model() const { return View()->model(); }
    int Rows() const { return Model() ? Model()->rowCount(View()->rootIndex()) : 0; }
    QModelIndex Index(int row) const {
        return Model() ? Model()->index(row, 0, View()->rootIndex()) : QModelIndex();
    }

    // Qt finds the table half of this object through here. The static_cast matters: with two base
    // classes the table part lies at another address than the object itself, and a bare this
    // passed as void* would be read as the wrong type.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    int childCount() const override { return Rows(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= Rows()) return nullptr;
        return Row(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override;
    // Screen coordinates come in and are mapped to the viewport, since indexAt() counts from the
    // viewport's top edge. Empty space below the last row yields no child.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = View()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = View()->indexAt(at);
        return index.isValid() ? Row(index.row()) : nullptr;
    }
    // Without keyboard focus on the view no row counts as focused, even though a current row may
    // exist.
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = View()->currentIndex();
        return View()->hasFocus() && current.isValid() ? Row(current.row()) : nullptr;
    }

    // QAccessibleTableInterface: one column, no headers.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    int columnCount() const override { return Model() ? 1 : 0; }
    int rowCount() const override { return Rows(); }
    int selectedCellCount() const override { return selectedRowCount(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(SelectedRows().size()); }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (int row : SelectedRows())
            cells << Row(row);
        return cells;
    }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return SelectedRows(); }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        const QItemSelectionModel* sel = View()->selectionModel();
        return sel && sel->isSelected(Index(row));
    }
    // Moves the current row as well as the highlight, as a click would, so both currentChanged()
    // and selectionChanged() can announce it.
    bool selectRow(int row) override {
        if (row < 0 || row >= Rows() || !View()->selectionModel()) return false;
        View()->selectionModel()->setCurrentIndex(Index(row), QItemSelectionModel::ClearAndSelect);
        return true;
    }
    bool selectColumn(int) override { return false; }
    // Reports false for a row that was not selected. The current row stays where it is; just the
    // highlight goes.
    bool unselectRow(int row) override {
        if (!isRowSelected(row)) return false;
        View()->selectionModel()->select(Index(row), QItemSelectionModel::Deselect);
        return true;
    }
    bool unselectColumn(int) override { return false; }
    // With a single column a cell is the row itself, so child() supplies it along with its range
    // check.
    QAccessibleInterface* cellAt(int row, int column) const override {
        return column == 0 ? child(row) : nullptr;
    }
    // Reached through QAccessible::updateAccessibility() when the view sends its table change
    // events from rowsInserted() and reset().
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        // Lines are only ever appended; anything else renumbers the rows.
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::RowsInserted)
            ForgetRows();
    }

    QAccessibleInterface* Row(int row) const;

private:
    // Expands the selection's ranges into single row numbers: ranges 3-5 and 9-9 give 3, 4, 5, 9.
    // The cost grows with the number of selected rows, which the view's single selection mode
    // keeps small.
    QList<int> SelectedRows() const {
        QList<int> rows;
        if (const QItemSelectionModel* sel = View()->selectionModel())
            for (const QItemSelectionRange& range : sel->selection())
                for (int r = range.top(); r <= range.bottom(); ++r)
                    rows << r;
        return rows;
    }
    // Drops every row interface handed out so far. Each one is bound to a row number, so after a
    // renumbering it would speak for a different line.
    void ForgetRows() {
        for (QAccessible::Id id : std::as_const(rows_))
            QAccessible::deleteAccessibleInterface(id);
        rows_.clear();
    }

    // Row number to the id of its interface. Ids are kept instead of pointers because Qt's
    // accessibility cache owns the interfaces and may delete one; looking up a stale id gives
    // null, a stale pointer would dangle. Mutable because the const lookups fill it on demand.
    mutable QHash<int, QAccessible::Id> rows_;
};

// One row, known by its number alone. Text, rectangle and state are fetched from the view at each
// call, so nothing here needs updating when the view scrolls or the selection moves.
class HistoryRowAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    HistoryRowAccessible(THistoryView* view, int row) : view_(view), row_(row) {}

    // Turns false when the view is destroyed, has no model, or the model has shrunk to row_ rows
    // or fewer.
    bool isValid() const override {
        return view_ && view_->model() && row_ < view_->model()->rowCount(view_->rootIndex());
    }
    // A row has no QObject behind it, so Qt cannot find its interface by object; that is why Row()
    // registers it by hand and remembers the id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(view_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // The line serves as both name and value; other kinds of text are empty.
    QString text(QAccessible::Text t) const override {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value)) return {};
        return Index().data(Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    // The part of the row inside the viewport, in screen coordinates. visualRect() places far rows
    // just past an edge, so the intersection is empty for them and the result is a null rectangle,
    // which state() reads as off screen.
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = view_->visualRect(Index()).intersected(view_->viewport()->rect());
        return r.isEmpty() ? QRect() : QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    // An outdated row reports just the invalid flag and returns early, before anything asks the
    // model for an index that no longer exists.
    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        st.selectable = true;
        st.focusable = true;
        st.selected = isSelected();
        st.focused = view_->hasFocus() && view_->currentIndex() == Index();
        if (rect().isEmpty()) st.invisible = st.offscreen = true;
        return st;
    }

    // QAccessibleTableCellInterface.
    bool isSelected() const override {
        return view_ && view_->selectionModel() && view_->selectionModel()->isSelected(Index());
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    // Uses the view and its model unchecked, so callers first test isValid() or the selection
    // model.
    QModelIndex Index() const { return view_->model()->index(row_, 0, view_->rootIndex()); }

    // Becomes null when the view is destroyed, as Qt's cache can keep this row longer than the
    // view lives.
    QPointer<THistoryView> view_;
    int row_;
};

// Hands out the same interface for the same row as long as Qt still has it, so a client sees one
// stable object per row. If the remembered id no longer resolves, a new interface is made and its
// id replaces the old one. Registering passes ownership to Qt's cache. The row is not
// range-checked here; callers pass rows that exist.
QAccessibleInterface* HistoryAccessible::Row(int row) const {
    if (const auto found = rows_.constFind(row); found != rows_.constEnd())
        if (QAccessibleInterface* iface = QAccessible::accessibleInterface(*found)) return iface;
    QAccessibleInterface* iface = new HistoryRowAccessible(View(), row);
    rows_.insert(row, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

// A row knows its own number, so no search through the children is needed. Comparing table() with
// this rejects cells that belong to another table; those and null give -1.
int HistoryAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const QAccessibleTableCellInterface* cell =
        child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
    return cell && cell->table() == this ? cell->rowIndex() : -1;
}

// Qt asks installed factories by class name. Returning null for other classes lets the remaining
// factories answer for them.
QAccessibleInterface* HistoryAccessibleFactory(const QString& key, QObject* object) {
    if (key == QLatin1String(THistoryView::staticMetaObject.className()))
        if (auto* view = qobject_cast<THistoryView*>(object)) return new HistoryAccessible(view);
    return nullptr;
}

} // namespace

THistoryView::THistoryView(QWidget* parent) : QAbstractItemView(parent) {
    // A function-local static runs its initializer once, so the factory is installed with the
    // first view and not again for later ones.
    static const bool accessible = (QAccessible::installFactory(&HistoryAccessibleFactory), true);
    Q_UNUSED(accessible);
    setHorizontalScrollMode(ScrollPerPixel);
    // Per-item scrolling is what the row arithmetic rests on: TopRow() takes the bar's value as a
    // row number. In pixel mode each step would be misread as a row.
    setVerticalScrollMode(ScrollPerItem);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    // Tab moves on to the next control instead of walking through the rows.
    setTabKeyNavigation(false);
}

void THistoryView::setModel(QAbstractItemModel* model) {
    QAbstractItemView::setModel(model);
    updateGeometries();
}

void THistoryView::SetRowHeight(int pixels) {
    // At least 1, because PageRows(), indexAt() and others divide by the height.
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

// Counts rows that fit whole: 168 pixels at a height of 16 give 10, and the half row below is left
// out. Never less than 1, so paging still moves when the viewport is lower than one row.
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
    // With a height of 16 and a viewport of 160, a row 5 above the top has y = -80 and is reported
    // at -16; one 50 below has y = 800 and is reported at 160. Both lie fully outside. The product
    // is taken in 64 bits because millions of rows times the height can exceed an int.
    const int top = int(std::clamp<int64_t>(y, -rowHeight_, viewport()->height()));
    return QRect(-horizontalOffset(), top, std::max(contentWidth_, viewport()->width()),
                 rowHeight_);
}

// Works out the wanted top row and leaves the limits to the scroll bar, which clamps the value to
// its range. With a page of 10, bringing row 20 to the bottom gives top 11, so rows 11 to 20 show;
// row 3 would give -6, which becomes 0.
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

// Any x matches, as a row spans the full width. A point below the last row gives an invalid index.
QModelIndex THistoryView::indexAt(const QPoint& point) const {
    if (!model() || point.y() < 0) return {};
    const int row = TopRow() + point.y() / rowHeight_;
    return row < Rows() ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

// Steps may overshoot; the clamp at the end brings them back. In 100 rows with a page of 10, page
// down from row 95 computes 105 and lands on 99.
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

// Turns a viewport rectangle into a range of rows: with top row 100 and height 16, y from 20 to 40
// covers rows 101 to 102. Both ends are clamped to existing rows, and an empty history returns
// first because it has no row to clamp to.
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
    // One past the whole rows, so that a partly visible last row is repainted too.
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
    // Just the rows touched by the exposed area are drawn, so the cost depends on the viewport and
    // not on the history's length. In an empty history lastShown is -1 and the loop does not run.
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
            // Tells the style what colour the frame is drawn on, so it can pick one that stands
            // out.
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

// The vertical bar moves in rows, so dy is multiplied by the height: -3 at 16 pixels shifts the
// picture by -48. The horizontal bar already counts pixels, and dx passes unchanged.
void THistoryView::scrollContentsBy(int dx, int dy) {
    // Rows scroll by whole rows; the viewport scrolls its pixels.
    viewport()->scroll(dx, dy * rowHeight_);
}

void THistoryView::updateGeometries() {
    QScrollBar* v = verticalScrollBar();
    const int page = PageRows();
    v->setSingleStep(1);
    v->setPageStep(page);
    // The largest value puts the last row at the bottom of a full page: 100 rows with a page of 10
    // give 0 to 90, and 90 shows rows 90 to 99. If the history shrinks, setRange() also pulls the
    // current value back into range.
    v->setRange(0, std::max(Rows() - page, 0));
    QScrollBar* h = horizontalScrollBar();
    h->setSingleStep(std::max(fontMetrics().averageCharWidth(), 1));
    h->setPageStep(viewport()->width());
    // Content 1200 wide in a viewport of 800 scrolls from 0 to 400; content that fits leaves
    // nothing to scroll.
    h->setRange(0, std::max(contentWidth_ - viewport()->width(), 0));
    QAbstractItemView::updateGeometries();
}

void THistoryView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    // The row a screen reader reads is the current one.
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        // The child number is the row number, matching what child() and indexOfChild() use.
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
}

// Newly selected rows are announced one by one; deselected ones go to the base class without an
// event of our own.
void THistoryView::selectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!QAccessible::isActive()) return;
    for (const QItemSelectionRange& range : selected)
        for (int row = range.top(); row <= range.bottom(); ++row) {
            QAccessibleEvent event(this, QAccessible::SelectionAdd);
            event.setChild(row);
            QAccessible::updateAccessibility(&event);
        }
}

// Appending widens the scroll range but keeps its value, so the view stays on the lines being read
// and does not follow the new ones.
void THistoryView::rowsInserted(const QModelIndex& parent, int start, int end) {
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this,
                                               QAccessibleTableModelChangeEvent::RowsInserted);
        event.setFirstRow(start);
        event.setLastRow(end);
        QAccessible::updateAccessibility(&event);
    }
    QAbstractItemView::rowsInserted(parent, start, end);
    updateGeometries();
    // New rows below the view change nothing on screen.
    if (start <= TopRow() + PageRows()) viewport()->update();
}

// The ModelReset event makes the accessible list forget its row interfaces, since the same numbers
// may now stand for other lines. The scroll range is then set from the new row count before the
// repaint is requested.
void THistoryView::reset() {
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&event);
    }
    QAbstractItemView::reset();
    updateGeometries();
    viewport()->update();
}

} // namespace korvalen
