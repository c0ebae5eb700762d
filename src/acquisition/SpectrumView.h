#pragma once
// The spectrum page: the amplitude spectra of the channels the chart shows,
// from the live stream while reception runs, else from the chart's visible
// range (a frozen chart, a loaded series file, the store after a stop). The
// frequency axis comes from the sample clock, or from the reports' stamps
// when those stray more than 1 % from it. Drawn at most once per screen frame.

#include "analysis/core/SampleRate.h"
#include "analysis/core/Spectrum.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;

namespace korvalen {

class Acquisition;
class FrameGate;
class SeriesSource;
class TChart;

class SpectrumView : public QWidget {
    Q_OBJECT
public:
    struct Links {
        // Samples per second the clock in force promises; 0 when none.
        std::function<double()> clockHz;
        // True while the newest samples are to be followed (reception on, chart live).
        std::function<bool()> live;
    };

    SpectrumView(Acquisition* engine, SeriesSource* source, TChart* chart, Links links,
                 QWidget* parent = nullptr);
    ~SpectrumView() override;

    SpectrumSettings Settings() const;
    // The spectrum as shown, and the rate it was drawn with.
    const SpectrumResult& Result() const { return result_; }
    const SampleRate& Rate() const { return rate_; }
    // Draws now what waits for the next screen frame.
    void Flush();
    // Forgets the average (the operator's reset, a new store).
    void ResetAverage();

    QCustomPlot* Plot() const { return plot_; }
    QMenu* CreateContextMenu();
    QString SaveImage(const QString& path);
    QString ExportCsv(const QString& path) const;
    // The readout for the mouse at plot position x (pixels).
    QString CursorText(double pixelX) const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SettingsChanged();
    void Request();
    void Step();
    void Analyse();
    void Draw();
    std::vector<int> ShownChannels() const;
    QStringList Titles() const;

    Acquisition* engine_;
    SeriesSource* source_;
    TChart* chart_;
    Links links_;
    FrameGate* gate_;

    std::unique_ptr<SpectrumStream> stream_;
    std::vector<int> channels_;
    // Live: the next store row to take, and where the live run began.
    std::optional<uint32_t> fed_;
    uint32_t liveFirst_ = 0;
    SpectrumResult result_;
    SampleRate rate_;

    QComboBox* length_;
    QComboBox* window_;
    QComboBox* averaging_;
    QSpinBox* averages_;
    QCheckBox* db_;
    QCheckBox* logHz_;
    QPushButton* reset_;
    QLabel* note_;
    QLabel* peaks_;
    QLabel* cursor_;
    QCustomPlot* plot_;
};

} // namespace korvalen
