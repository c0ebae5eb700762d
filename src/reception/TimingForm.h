#pragma once
// "Приём: статистика": how the reports of the current reception arrived, by
// their time stamps, kept up to date while reception runs.

#include "reception/core/ReceptionTiming.h"

#include <QDialog>
#include <functional>

class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace korvalen {

// The figures as the operator reads them, one line each.
QStringList TimingText(const ReceptionTiming::Figures& f, ReportTime pause);

class TTimingForm : public QDialog {
    Q_OBJECT
public:
    using Source = std::function<ReceptionTiming::Figures()>;
    TTimingForm(Source source, ReportTime pause, QWidget* parent);

    void Refresh();

    QPlainTextEdit* Text = nullptr;
    QPushButton* CopyButton = nullptr;

private:
    Source source_;
    ReportTime pause_;
    QTimer* timer_ = nullptr;
};

} // namespace korvalen
