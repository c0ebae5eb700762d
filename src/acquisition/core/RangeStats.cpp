#include "acquisition/core/RangeStats.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace korvalen {

double RunningStats::StdDev() const {
    return std::sqrt(Variance());
}

double RunningStats::Rms() const {
    return std::sqrt(mean_ * mean_ + Variance());
}

RunningStats StoreStats(const SampleStore& store, int c, uint32_t first, uint32_t rows) {
    RunningStats s;
    if (first >= StoreSlots) return s;
    const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(first) + rows, StoreSlots));
    const uint16_t* samples = store.channel(c);
    for (uint32_t i = first; i < end; ++i)
        s.Add(samples[i]);
    return s;
}

namespace {

// Samples and drawn points are whole numbers, and so are their extremes;
// the mean and the spreads get six decimals each, the same in every column.
// C locale, so a pasted table reads the same everywhere.
QString Fixed(double v) {
    QString text = QString::number(v, 'f', 6);
    // A mean of zero reached through rounding (-1.5e-13) is zero.
    if (text == QLatin1String("-0.000000")) text.remove(0, 1);
    return text;
}

bool IsWhole(double v) {
    return std::floor(v) == v;
}

} // namespace

QString RangeStatsSpan(const RangeStats& stats) {
    if (stats.Rows == 0)
        return QCoreApplication::translate("RangeStats", "нет отсчётов в видимом диапазоне");
    QString span = QCoreApplication::translate("RangeStats", "отсчёты %1 … %2 (%3)")
                       .arg(stats.FirstSample)
                       .arg(uint64_t(stats.FirstSample) + stats.Rows - 1)
                       .arg(stats.Rows);
    if (stats.SamplePeriod > 0)
        span += QCoreApplication::translate("RangeStats", ", %1 с")
                    .arg(QString::number(double(stats.Rows - 1) * stats.SamplePeriod, 'f', 6));
    return span;
}

QStringList RangeStatsLines(const RangeStats& stats) {
    QStringList lines{
        RangeStatsSpan(stats),
        QCoreApplication::translate("RangeStats",
                                    "Канал\tЗначения\tN\tМин\tМакс\tСреднее\tСКЗ\tСКО\tРазмах")};
    for (const ChannelRangeStats& c : stats.Channels) {
        const QString name =
            c.Title.isEmpty() ? QStringLiteral("Series%1").arg(c.Channel) : c.Title;
        for (const auto& [kind, s] :
             {std::pair{QCoreApplication::translate("RangeStats", "в памяти"), &c.Stored},
              std::pair{QCoreApplication::translate("RangeStats", "на графике"), &c.Drawn}}) {
            QStringList row{name, kind, QString::number(s->Count())};
            if (s->Count() == 0) {
                row << QStringLiteral("-") << QStringLiteral("-") << QStringLiteral("-")
                    << QStringLiteral("-") << QStringLiteral("-") << QStringLiteral("-");
            } else {
                // Extremes of whole samples are whole; otherwise they take the
                // decimals of the rest.
                const bool whole = IsWhole(s->Min()) && IsWhole(s->Max());
                const auto extreme = [whole](double v) {
                    return whole ? QString::number(v, 'f', 0) : Fixed(v);
                };
                row << extreme(s->Min()) << extreme(s->Max()) << Fixed(s->Mean()) << Fixed(s->Rms())
                    << Fixed(s->StdDev()) << extreme(s->PeakToPeak());
            }
            lines << row.join(QLatin1Char('\t'));
        }
    }
    return lines;
}

} // namespace korvalen
