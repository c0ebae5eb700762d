// What the chart's context menu does: the picture to a file or the
// clipboard, the samples to CSV, and back to the whole range.

#include "acquisition/Chart.h"
#include "acquisition/ChartReadout.h"
#include "acquisition/SeriesSource.h"
#include "acquisition/core/CsvExport.h"
#include "common/core/ErrorText.h"
#include "common/core/SafeFile.h"
#include "widgets/Dialogs.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMenu>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <cmath>
#include <memory>

namespace korvalen {

namespace {

constexpr double ScreenDpi = 96;
constexpr double PngScale = 2;

QString FileError(const QString& path, const QString& why) {
    return TChart::tr("Не удалось записать файл %1: %2").arg(path, ReasonText(why));
}

} // namespace

void TChart::PaintPicture(QCPPainter& painter, double scale) {
    // The readout follows the mouse; it is no part of the picture.
    const std::optional<QPointF> mouse = readout_->Mouse();
    readout_->SetMouse(std::nullopt);
    painter.save();
    if (scale != 1) painter.scale(scale, scale);
    if (painter.modes().testFlag(QCPPainter::pmVectorized)) {
        toPainter(&painter, width(), height());
    } else {
        // A picture in pixels is drawn the way the screen is: QCustomPlot's
        // own export path (toPainter) marks the painter as exporting, which
        // sends each graph through one long polyline; stroked wide and
        // antialiased over a dense store that takes Qt the best part of a
        // minute, where the screen's segment by segment lines over the same
        // thinned points take a fraction of a second. Cached tick labels
        // are pixmaps at screen density, so they are drawn afresh.
        const bool cachedLabels = plottingHints().testFlag(QCP::phCacheLabels);
        setPlottingHint(QCP::phCacheLabels, false);
        const QRect oldViewport = viewport();
        setViewport(QRect(0, 0, width(), height()));
        if (mBackgroundBrush.style() != Qt::NoBrush) painter.fillRect(viewport(), mBackgroundBrush);
        draw(&painter);
        setViewport(oldViewport);
        setPlottingHint(QCP::phCacheLabels, cachedLabels);
    }
    // Widgets laid on the chart, such as the file name label, as they stand.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible() && !w->isWindow()) w->render(&painter, w->pos());
    painter.restore();
    readout_->SetMouse(mouse);
}

QImage TChart::RenderImage(double scale) {
    QImage image(QSize(std::lround(width() * scale), std::lround(height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Keeps the image at the chart's size when a viewer honours its density.
    const int dpm = int(std::lround(ScreenDpi * scale / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    QCPPainter painter(&image);
    if (scale > 1) painter.setMode(QCPPainter::pmNonCosmetic);
    PaintPicture(painter, scale);
    painter.end();
    return image;
}

QString TChart::SaveImage(const QString& path) {
    // The picture is made in memory and reaches the disk in one safe write,
    // so a failure anywhere leaves the old file as it was.
    const QString suffix = QFileInfo(path).suffix().toLower();
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    if (suffix == QLatin1String("svg") || suffix == QLatin1String("pdf")) {
        std::unique_ptr<QPaintDevice> device;
        if (suffix == QLatin1String("svg")) {
            auto svg = std::make_unique<QSvgGenerator>();
            svg->setOutputDevice(&file);
            svg->setSize(size());
            svg->setViewBox(rect());
            svg->setResolution(int(ScreenDpi));
            svg->setTitle(QStringLiteral("Korvalen"));
            device = std::move(svg);
        } else {
            // One page the size of the chart, one pixel to a 96th of an inch.
            auto pdf = std::make_unique<QPdfWriter>(&file);
            pdf->setCreator(QStringLiteral("Korvalen"));
            pdf->setResolution(int(ScreenDpi));
            pdf->setPageSize(QPageSize(QSizeF(size()) * 72 / ScreenDpi, QPageSize::Point, QString(),
                                       QPageSize::ExactMatch));
            pdf->setPageMargins(QMarginsF(0, 0, 0, 0));
            device = std::move(pdf);
        }
        {
            QCPPainter painter(device.get());
            if (!painter.isActive()) return FileError(path, file.errorString());
            painter.setMode(QCPPainter::pmVectorized);
            PaintPicture(painter, 1);
            painter.end();
        }
        // The PDF is complete only once its writer is gone.
        device.reset();
    } else {
        if (!QImageWriter::supportedImageFormats().contains(suffix.toLatin1()))
            return tr("Формат файла %1 не поддерживается: выберите PNG, SVG или PDF.").arg(path);
        QImageWriter writer(&file, suffix.toLatin1());
        if (!writer.write(RenderImage(PngScale))) return FileError(path, writer.errorString());
    }
    QString reason;
    if (!WriteFileSafely(path, file.data(), &reason)) return FileError(path, reason);
    return {};
}

std::pair<uint32_t, uint32_t> TChart::VisibleRows() const {
    const QCPRange r = xAxis->range();
    const int64_t rows = source_ ? int64_t(source_->Rows()) : 0;
    const int64_t first = std::max<int64_t>(SampleAt(std::ceil(r.lower)), 0);
    const int64_t last = std::min<int64_t>(SampleAt(std::floor(r.upper)), rows - 1);
    if (last < first) return {uint32_t(std::min<int64_t>(first, rows)), 0};
    return {uint32_t(first), uint32_t(last - first + 1)};
}

QString TChart::ExportCsv(const QString& path, bool visibleOnly) const {
    if (!source_) return tr("Нет данных для экспорта.");
    std::vector<StoreRows> rows = source_->RowRanges();
    if (visibleOnly) {
        const auto [first, count] = VisibleRows();
        std::vector<StoreRows> seen;
        for (const StoreRows& r : rows) {
            const uint32_t a = std::max(r.first, first), b = std::min(r.end(), first + count);
            if (a < b) seen.push_back({a, b - a});
        }
        rows.swap(seen);
    }
    SeriesTitles titles;
    for (int c = 1; c <= ChannelCount; ++c)
        titles[c] = titles_[c];
    const CsvStatus st = WriteCsv(
        path, titles, source_->Store(), rows, [this](int percent) { source_->Progress(percent); },
        source_->Timeline());
    source_->ProgressEnd();
    return st.error;
}

QMenu* TChart::CreateContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ChartMenu"));
    menu->setAccessibleName(tr("Меню графика"));
    menu->addAction(tr("Сохранить изображение…"), this, &TChart::SaveImageClick);
    menu->addAction(tr("Копировать изображение"), this, &TChart::CopyImageClick);
    menu->addSeparator();
    QAction* all = menu->addAction(tr("Экспорт CSV…"), this, [this] { ExportCsvClick(false); });
    QAction* visible = menu->addAction(tr("Экспорт CSV: видимый диапазон…"), this,
                                       [this] { ExportCsvClick(true); });
    all->setEnabled(source_ != nullptr);
    visible->setEnabled(source_ != nullptr);
    menu->addSeparator();
    menu->addAction(tr("Статистика…"), this, &TChart::StatsClick);
    menu->addAction(tr("Показать всё"), this, &TChart::ShowAll);
    emit MenuBuilt(menu);
    return menu;
}

void TChart::SaveImageClick() {
    TFileDialog dialog(TFileDialog::Save, QStringLiteral("SaveImageDialog"));
    dialog.Title = tr("Сохранить изображение");
    dialog.DefaultExt = QStringLiteral("png");
    dialog.Filter = QStringLiteral("PNG *.png|*.png|SVG *.svg|*.svg|PDF *.pdf|*.pdf");
    if (!dialog.Execute(window())) return;
    if (const QString error = SaveImage(dialog.FileName); !error.isEmpty()) ShowError(this, error);
}

void TChart::CopyImageClick() {
    QGuiApplication::clipboard()->setImage(RenderImage(PngScale));
}

void TChart::ExportCsvClick(bool visibleOnly) {
    TFileDialog dialog(TFileDialog::Save, QStringLiteral("ExportCsvDialog"));
    dialog.Title = visibleOnly ? tr("Экспорт CSV: видимый диапазон") : tr("Экспорт CSV");
    dialog.DefaultExt = QStringLiteral("csv");
    dialog.Filter = QStringLiteral("CSV *.csv|*.csv|All Files *.*|*.*");
    if (!dialog.Execute(window())) return;
    if (const QString error = ExportCsv(dialog.FileName, visibleOnly); !error.isEmpty())
        ShowError(this, error);
}

} // namespace korvalen
