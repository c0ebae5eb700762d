#pragma once
// Collapsible bands in a scrolling column (the parameter panel).

#include <QScrollArea>
#include <QToolButton>
#include <QWidget>

class QVBoxLayout;

namespace korvalen {

class TScrollMaxBand : public QWidget {
    Q_OBJECT
public:
    TScrollMaxBand(const QString& name, const QString& caption, QWidget* parent = nullptr);
    bool Expanded() const { return expanded_; }
    void SetExpanded(bool expanded);
    int ExpandedHeight() const { return expandedHeight_; }
    void SetExpandedHeight(int h);
    static constexpr int CollapsedHeight = 21;
    QToolButton* Header() const { return header_; }
signals:
    void ExpandedChanged(bool expanded);

protected:
    bool event(QEvent* e) override;

private:
    QToolButton* header_;
    // The fields of a folded band are out of sight: Tab passes them by.
    void ApplyFocus();
    bool expanded_ = false;
    int expandedHeight_ = 60;
    void ApplyHeight();
};

class TScrollMax : public QScrollArea {
    Q_OBJECT
public:
    explicit TScrollMax(const QString& name, QWidget* parent);
    void AddBand(TScrollMaxBand* band);

private:
    QWidget* column_;
    QVBoxLayout* layout_;
};

} // namespace korvalen
