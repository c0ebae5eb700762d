#pragma once
// "Приём: статистика": how the reports of the current reception arrived, by
// their time stamps, kept up to date while reception runs.

#include "reception/core/ReceptionTiming.h"

#include <QDialog>
#include <functional>
#include <optional>

class QPlainTextEdit;
class QPushButton;
class QTimer;
class QCustomPlot;
class QCPBars;

namespace korvalen {

// What the window shows: the figures, the pause threshold they were counted
// with, and the interval the device's pace leads to expect, when known.
struct TimingView {
    ReceptionTiming::Figures figures;
    ReportTime pause = ReceptionTiming::DefaultPause;
    std::optional<ReportTime> expected;
};

// The figures as the operator reads them, one line each.
QStringList TimingText(const TimingView& view);

class TTimingForm : public QDialog {
    Q_OBJECT
public:
    using Source = std::function<TimingView()>;
    TTimingForm(Source source, QWidget* parent);

    void Refresh();

    QPlainTextEdit* Text = nullptr;
    QPushButton* CopyButton = nullptr;
    // The intervals' histogram as bars, one per bin from the first that
    // holds an interval to the last.
    QCustomPlot* Histogram = nullptr;
    QCPBars* Bars = nullptr;

private:
    void ShowBins(const ReceptionTiming::Figures& f);
    Source source_;
    QTimer* timer_ = nullptr;
};

} // namespace korvalen
