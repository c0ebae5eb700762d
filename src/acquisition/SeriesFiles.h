#pragma once
// Series files: the sample store saved as text and loaded back, with their
// dialogs and messages.

#include "widgets/Dialogs.h"

#include <QObject>

class QWidget;

namespace korvalen {

class Acquisition;
class ChartSettings;
class TChart;

class SeriesFiles : public QObject {
    Q_OBJECT
public:
    SeriesFiles(Acquisition* engine, TChart* chart, ChartSettings* settings, QWidget* dialogParent,
                QObject* parent);

    // Handlers.
    void SaveSeriesClick();
    void OpenSeriesClick();

signals:
    // The store went into a file: its counter starts again, the samples stay
    // where they are.
    void Saved();
    // The store holds what the file held (or, the dialog cancelled, what it
    // held before: `chosen` false) and must be drawn whole. No frame reaches
    // the store until this returns.
    void Opened(const QString& fileName, bool chosen);
    // A title the opened file gives channel c.
    void TitleRead(int c, const QString& title);

private:
    Acquisition* engine_;
    TChart* Chart1;
    ChartSettings* settings_;
    QWidget* dialogParent_;

    TFileDialog SaveDialog2{TFileDialog::Save, QStringLiteral("SaveDialog2")};
    TFileDialog OpenDialog1{TFileDialog::Open, QStringLiteral("OpenDialog1")};
};

} // namespace korvalen
