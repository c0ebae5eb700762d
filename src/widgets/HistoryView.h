#pragma once
// The report history's list. A history of hours holds tens of millions of
// lines; Qt's table and list views keep a record per row (the table in its
// row header, the list in its layout), which alone would grow the window by
// hundreds of megabytes. Rows here all have one height and one column, so
// where a row lies is arithmetic and nothing is kept per row: memory and the
// cost of appending stay the same however long the history grows.

#include <QAbstractItemView>

namespace korvalen {

class THistoryView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit THistoryView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    int RowHeight() const { return rowHeight_; }
    void SetRowHeight(int pixels);
    // Lines wider than the view scroll sideways to this width.
    void SetContentWidth(int pixels);
    int ContentWidth() const { return contentWidth_; }
    // The first row at the top of the view.
    int TopRow() const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void reset() override;

private:
    int Rows() const;
    // Whole rows the viewport shows.
    int PageRows() const;

    int rowHeight_ = 16;
    int contentWidth_ = 0;
};

} // namespace korvalen
