#pragma once
// The trigger of the live chart: it looks at every sample the store takes
// (not only at the blocks the chart happens to draw), and when the source
// channel crosses the level the chart shows the block around the crossing,
// the pre-trigger share of it before. Auto shows the newest block when no
// trigger comes for two blocks' time; Normal keeps the last triggered block;
// Single shows one and waits for "Взвести".

#include "analysis/core/Trigger.h"

#include <QObject>
#include <optional>

class QCheckBox;
class QComboBox;
class QCPItemStraightLine;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;

namespace korvalen {

class Acquisition;
class AcquisitionPart;

class ChartTrigger : public QObject {
    Q_OBJECT
public:
    ChartTrigger(AcquisitionPart* part, Acquisition* engine, QObject* parent = nullptr);

    // The page of its controls ("Синхронизация").
    QWidget* Page() const { return page_; }
    bool On() const;
    // "Ожидание" or "Сработал".
    QString Status() const;
    // Store index of the crossing the chart shows, if it shows one.
    std::optional<uint32_t> Shown() const { return shown_; }
    void Arm();

private:
    void SettingsChanged();
    void Scan();
    void ShowAround(uint32_t trigger);
    void SetStatus(bool fired);

    AcquisitionPart* part_;
    Acquisition* engine_;
    TriggerDetector detector_;
    uint32_t scanned_ = 0;
    std::optional<uint32_t> pending_, shown_;
    uint32_t shownEnd_ = 0;
    bool armed_ = true;
    // Crossings before this store index were there before the arming.
    uint32_t armedFrom_ = 0;

    QWidget* page_;
    QCheckBox* on_;
    QComboBox* channel_;
    QSpinBox* level_;
    QComboBox* edge_;
    QSpinBox* hysteresis_;
    QSpinBox* pre_;
    QSpinBox* holdoff_;
    QComboBox* mode_;
    QPushButton* arm_;
    QLabel* status_;
    QCPItemStraightLine* mark_;
};

} // namespace korvalen
