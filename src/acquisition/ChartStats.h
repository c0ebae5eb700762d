#pragma once
// The statistics window of the chart: per shown channel, figures over the
// visible time range as stored and as drawn, following zoom, pan and new
// points while it is open.

#include <QDialog>
#include <QPointer>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QCustomPlot;
class QCPBars;

namespace korvalen {

class TChart;

class TStatsForm : public QDialog {
    Q_OBJECT
public:
    explicit TStatsForm(TChart* chart);

    QLabel* Span;
    QTableWidget* Table;
    QPushButton* CopyButton;
    // How the samples of one shown channel spread over their values: the
    // channel of the table's current row, else the first shown.
    QCustomPlot* Histogram;
    QCPBars* Bars;
    int HistogramChannel() const { return histogramChannel_; }
    // The figures as text, tab-separated, as Copy puts them on the clipboard.
    QString Text() const { return text_; }
    // Computes now (the form otherwise follows changes at most a few times
    // a second).
    void Refresh();

private:
    void RefreshSoon();
    void RefreshHistogram();
    QPointer<TChart> chart_;
    QString text_;
    bool pending_ = false;
    std::vector<int> channels_; // shown channels, in the table's order
    int histogramChannel_ = 0;
};

} // namespace korvalen
