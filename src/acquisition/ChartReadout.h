#pragma once
// The values under the cursor: a thin vertical line through the sample under
// the mouse and a small box with its index, time and the six values. Lives on
// the chart's overlay layer, so following the mouse redraws only that layer,
// and draws nothing while the mouse is elsewhere.

#include <qcustomplot.h>

#include <optional>

namespace korvalen {

class TChart;

class ChartReadout : public QCPLayerable {
    Q_OBJECT
public:
    explicit ChartReadout(TChart* chart);

    // Where the mouse is, or nothing when it left the chart.
    std::optional<QPointF> Mouse() const { return mouse_; }
    void SetMouse(std::optional<QPointF> pos) { mouse_ = pos; }

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    TChart* chart_;
    std::optional<QPointF> mouse_;
};

} // namespace korvalen
