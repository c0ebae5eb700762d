#pragma once
// Where the stream broke: a thin dashed red line between the last sample
// before lost reports and the first after them, for every gap the store's
// timeline holds inside the time axis range. Drawn with the graphs, so it is
// in every picture and export of the chart.

#include <qcustomplot.h>

namespace korvalen {

class TChart;

class ChartGaps : public QCPLayerable {
    Q_OBJECT
public:
    explicit ChartGaps(TChart* chart);

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    TChart* chart_;
};

} // namespace korvalen
