#include "widgets/ListBox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QColorDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QValidator>
#include <QWidgetAction>

namespace korvalen {

namespace {

// Entries no wider than the view: with nothing to scroll sideways, the view
// cuts a long entry with an ellipsis.
class FitWidthDelegate : public QStyledItemDelegate {
public:
    explicit FitWidthDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), view_(view) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(std::min(size.width(), view_->viewport()->width()));
        return size;
    }

private:
    QAbstractItemView* view_;
};

} // namespace

TListBox::TListBox(QWidget* parent) : QListWidget(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    setResizeMode(QListView::Adjust);
    setItemDelegate(new FitWidthDelegate(this));
    // The whole text of every entry as its tooltip, for the cut ones.
    auto tipFromText = [this](int first, int last) {
        for (int r = first; r <= last; ++r)
            if (QListWidgetItem* it = item(r); it && it->toolTip() != it->text())
                it->setToolTip(it->text());
    };
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [tipFromText](const QModelIndex&, int first, int last) { tipFromText(first, last); });
    connect(model(), &QAbstractItemModel::dataChanged, this,
            [tipFromText](const QModelIndex& from, const QModelIndex& to) {
                tipFromText(from.row(), to.row());
            });
}

bool TListBox::hasSelection() const {
    return state().selected >= 0;
}

TListBox::State TListBox::state() const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    return {currentRow(), selected.isEmpty() ? -1 : selected.first().row()};
}

void TListBox::restore(const State& s) {
    QItemSelectionModel* sm = selectionModel();
    sm->setCurrentIndex(s.current >= 0 ? model()->index(s.current, 0) : QModelIndex(),
                        QItemSelectionModel::NoUpdate);
    if (s.selected >= 0)
        sm->select(model()->index(s.selected, 0), QItemSelectionModel::ClearAndSelect);
    else
        sm->clearSelection();
}

bool TListBox::beginLeftPress(QMouseEvent* e) {
    // Only the left button picks; the others would move the highlight past
    // the selection step.
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return false;
    }
    pressState_ = state();
    leftPressed_ = true;
    return true;
}

void TListBox::mousePressEvent(QMouseEvent* e) {
    if (beginLeftPress(e)) QListWidget::mousePressEvent(e);
}

void TListBox::mouseDoubleClickEvent(QMouseEvent* e) {
    // Qt takes the second press of a double click as a press; so does the operator.
    if (beginLeftPress(e)) QListWidget::mouseDoubleClickEvent(e);
}

void TListBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    QListWidget::mouseReleaseEvent(e);
    if (!std::exchange(leftPressed_, false)) return;
    const QPoint at = e->position().toPoint();
    // Let go outside the list: the pick is called off.
    if (!viewport()->rect().contains(at)) {
        restore(pressState_);
        return;
    }
    if (isEnabled() && (itemAt(at) || state() != pressState_)) emit Clicked();
}

void TListBox::keyPressEvent(QKeyEvent* e) {
    const State before = state();
    QListWidget::keyPressEvent(e);
    if (state() != before) emit Clicked();
}

} // namespace korvalen
