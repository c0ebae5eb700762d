#pragma once
// The statistics window of the chart: per shown channel, figures over the
// visible time range as stored and as drawn, following zoom, pan and new
// points while it is open.

#include <QDialog>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace korvalen {

class TChart;

class TStatsForm : public QDialog {
    Q_OBJECT
public:
    explicit TStatsForm(TChart* chart);

    QLabel* Span;
    QTableWidget* Table;
    QPushButton* CopyButton;
    // The figures as text, tab-separated, as Copy puts them on the clipboard.
    QString Text() const { return text_; }
    // Computes now (the form otherwise follows changes at most a few times
    // a second).
    void Refresh();

private:
    void RefreshSoon();
    QPointer<TChart> chart_;
    QString text_;
    bool pending_ = false;
};

} // namespace korvalen
