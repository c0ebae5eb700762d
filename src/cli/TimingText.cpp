/*
 * Renders one set of reception figures twice: as indented lines for a terminal and as a JSON
 * object. Both walk the histogram the same way, leaving out empty bins and taking each bin's
 * bounds from the neighbouring entries of BinLimits. They differ where a figure is missing: the
 * lines show a dash or drop the interval part, while the object keeps the key with null. Both give
 * the full pause count beside a list that may be shorter.
 */
#include "cli/TimingText.h"

#include "cli/Commands.h"
#include "cli/JsonNumbers.h"

#include <QJsonArray>

namespace korvalen::cli {

namespace {

QString Sec(double s) {
    return QString::number(s, 'f', 6);
}

QString Sec(const std::optional<double>& s) {
    return s ? Sec(*s) : QStringLiteral("-");
}

// A bin's bounds in the units people read them in: "500 us", "2 ms", "5 s".
QString Micros(uint64_t us) {
    // The largest unit the value reaches is used, so seconds must be tested first: 1500000 gives
    // "1.5 s", 1500 gives "1.5 ms" and 500 stays "500 us".
    if (us >= 1000000) return QStringLiteral("%1 s").arg(us / 1000000.0);
    if (us >= 1000) return QStringLiteral("%1 ms").arg(us / 1000.0);
    return QStringLiteral("%1 us").arg(us);
}

double Seconds(ReportTime t) {
    return std::chrono::duration<double>(t).count();
}

} // namespace

QStringList TimingLines(const ReceptionTiming::Figures& f, ReportTime pause) {
    QStringList out;
    out << QStringLiteral("timing: %1 over %2 s, %3 reports/s")
               .arg(Counted(qint64(f.reports), QStringLiteral("report")), Sec(f.span))
               .arg(f.rate, 0, 'f', 1);
    // Without an interval there is no minimum, median or histogram to show, so the whole block is
    // dropped.
    if (f.intervals > 0) {
        out << QStringLiteral("  interval (s): min %1, median %2, 99% %3, max %4")
                   .arg(Sec(f.minimum), Sec(f.median), Sec(f.p99), Sec(f.maximum));
        const auto& limits = ReceptionTiming::BinLimits;
        for (size_t b = 0; b < f.bins.size(); ++b) {
            if (f.bins[b] == 0) continue;
            // Bin b lies between limits[b - 1] and limits[b]. The first bin has no lower limit and
            // the last no upper one, so both are handled apart, or the index would leave the
            // array. This needs at most one bin more than there are limits: limits of 500 and 1000
            // would give "under 500 us", "500 us to 1 ms" and "1 ms and more".
            const QString range =
                b == 0 ? QStringLiteral("under %1").arg(Micros(limits[0]))
                : b == limits.size()
                    ? QStringLiteral("%1 and more").arg(Micros(limits.back()))
                    : QStringLiteral("%1 to %2").arg(Micros(limits[b - 1]), Micros(limits[b]));
            // The negative width pads on the right to 20 characters, which lines the counts up.
            out << QStringLiteral("  %1: %2").arg(range, -20).arg(f.bins[b]);
        }
    }
    out << QStringLiteral("  pauses over %1 s: %2").arg(Sec(Seconds(pause))).arg(f.pauses);
    for (const ReceptionTiming::Pause& p : f.listed)
        out << QStringLiteral("    at %1 s: %2 s").arg(Sec(p.start), Sec(p.seconds));
    // The test also keeps the unsigned subtraction from wrapping: 12 pauses with 10 listed give
    // "... 2 more".
    if (f.pauses > f.listed.size())
        out << QStringLiteral("    ... %1 more").arg(f.pauses - f.listed.size());
    out << QStringLiteral("  lost: %1 in %2")
               .arg(Counted(qint64(f.lost), QStringLiteral("report")),
                    Counted(qint64(f.lossEvents), QStringLiteral("place")));
    return out;
}

QJsonObject TimingJson(const ReceptionTiming::Figures& f, ReportTime pause) {
    QJsonObject o;
    o.insert(QStringLiteral("reports"), double(f.reports));
    // As many digits as the figures hold: microseconds, thousandths of a
    // report a second; more would show the arithmetic's noise.
    o.insert(QStringLiteral("span"), Rounded(f.span, 6));
    o.insert(QStringLiteral("rate"), Rounded(f.rate, 3));
    const auto put = [&](const char* key, const std::optional<double>& v) {
        // An unset figure becomes null, so the four keys are there even for a run with no
        // intervals.
        o.insert(QLatin1String(key), v ? QJsonValue(Rounded(*v, 6)) : QJsonValue());
    };
    put("min", f.minimum);
    put("median", f.median);
    put("p99", f.p99);
    put("max", f.maximum);
    QJsonArray bins;
    const auto& limits = ReceptionTiming::BinLimits;
    for (size_t b = 0; b < f.bins.size(); ++b) {
        if (f.bins[b] == 0) continue;
        QJsonObject bin;
        // Limits are in microseconds and the object speaks in seconds: 500 becomes 0.0005. The
        // last bin is open, which "to" shows as null.
        bin.insert(QStringLiteral("from"), b == 0 ? 0.0 : limits[b - 1] * 1e-6);
        bin.insert(QStringLiteral("to"), b == limits.size() ? QJsonValue() : limits[b] * 1e-6);
        bin.insert(QStringLiteral("count"), double(f.bins[b]));
        bins.append(bin);
    }
    o.insert(QStringLiteral("histogram"), bins);
    o.insert(QStringLiteral("pause_threshold"), Seconds(pause));
    // Counts all pauses, so it can exceed the length of the "pauses" array, which holds the listed
    // ones only.
    o.insert(QStringLiteral("pause_count"), double(f.pauses));
    QJsonArray pauses;
    for (const ReceptionTiming::Pause& p : f.listed)
        pauses.append(QJsonObject{{QStringLiteral("time"), Rounded(p.start, 6)},
                                  {QStringLiteral("seconds"), Rounded(p.seconds, 6)}});
    o.insert(QStringLiteral("pauses"), pauses);
    o.insert(QStringLiteral("lost"), double(f.lost));
    o.insert(QStringLiteral("loss_places"), double(f.lossEvents));
    return o;
}

} // namespace korvalen::cli
