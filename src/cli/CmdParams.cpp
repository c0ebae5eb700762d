// params and set: the device's parameter report decoded with the catalogue,
// and the parameter write of one Setting, Coefficient or the mode.

#include "cli/CliIo.h"
#include "cli/CliLink.h"
#include "cli/Commands.h"
#include "cli/JsonNumbers.h"
#include "control/core/ParamDecode.h"
#include "device/core/HistoryModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <cfloat>
#include <cmath>

namespace korvalen::cli {

namespace {

// A coefficient as the panel shows it: three decimals (with a point, for
// scripts, whatever the locale).
QString CoefText(float v) {
    return QString::number(double(v), 'f', 3);
}

// The JSON key and the [section] of the text output of each kind.
QString KindKey(ParamKind kind) {
    return KindSectionName(kind).toLower();
}

int Rows(const Catalogue& c, ParamKind kind) {
    return c.kind(kind).rows();
}

QString Label(const Catalogue& c, ParamKind kind, int row) {
    return c.kind(kind).labels.value(row - 1);
}

// The decoded value of a row, as text.
QString ValueText(const ControlVars& v, ParamKind kind, int row) {
    switch (kind) {
    case ParamKind::View:
        return QString::number(v.ViewValue[row]);
    case ParamKind::Signalling:
        return v.SignalText[row];
    case ParamKind::Alarm:
        return v.AlarmText[row];
    case ParamKind::Coefficient:
        return CoefText(v.CoefValue[row]);
    case ParamKind::Setting:
        return QString::number(v.SettingValue[row]);
    }
    return QString();
}

QJsonValue ValueJson(const ControlVars& v, ParamKind kind, int row) {
    switch (kind) {
    case ParamKind::View:
        return v.ViewValue[row];
    case ParamKind::Coefficient:
        return ShortestDouble(v.CoefValue[row]);
    case ParamKind::Setting:
        return v.SettingValue[row];
    default:
        return ValueText(v, kind, row);
    }
}

// A writable row by its place rather than its label: "Setting[2]",
// "Coefficient[1]". The way to reach a row whose label another row shares,
// or one labelled "mode". first is 0 when the row number is out of range.
struct NamedRow {
    ParamKind kind;
    int first;
};
std::optional<NamedRow> RowByName(const Catalogue& c, const QString& text) {
    for (ParamKind k : {ParamKind::Setting, ParamKind::Coefficient}) {
        const QString prefix = KindSectionName(k) + QLatin1Char('[');
        if (!text.startsWith(prefix) || !text.endsWith(QLatin1Char(']'))) continue;
        bool ok = false;
        const int n = text.mid(prefix.size(), text.size() - prefix.size() - 1).toInt(&ok, 10);
        if (!ok) return std::nullopt;
        return NamedRow{k, n >= 1 && n <= Rows(c, k) ? n : 0};
    }
    return std::nullopt;
}

QString RowName(ParamKind k, int row) {
    return QStringLiteral("%1[%2]").arg(KindSectionName(k)).arg(row);
}

// Order of the snapshot: mode, View, Signalling and Alarm, Coefficient, Setting.
constexpr ParamKind ShownOrder[] = {ParamKind::View, ParamKind::Signalling, ParamKind::Alarm,
                                    ParamKind::Coefficient, ParamKind::Setting};

bool PrintSnapshot(const Catalogue& c, const ControlVars& v, bool json) {
    if (json) {
        QJsonObject o{{QStringLiteral("mode"), v.ModeText}};
        for (ParamKind kind : ShownOrder) {
            const bool state = kind == ParamKind::Signalling || kind == ParamKind::Alarm;
            QJsonArray rows;
            for (int n = 1; n <= Rows(c, kind); ++n)
                rows.append(QJsonObject{{QStringLiteral("row"), n},
                                        {QStringLiteral("label"), Label(c, kind, n)},
                                        {state ? QStringLiteral("state") : QStringLiteral("value"),
                                         ValueJson(v, kind, n)}});
            o.insert(KindKey(kind), rows);
        }
        Out(QJsonDocument(o).toJson(QJsonDocument::Indented));
        return FlushOut();
    }
    OutLine(QStringLiteral("mode=") + v.ModeText);
    for (ParamKind kind : ShownOrder) {
        if (Rows(c, kind) == 0) continue;
        OutLine(QStringLiteral("[%1]").arg(KindSectionName(kind)));
        for (int n = 1; n <= Rows(c, kind); ++n)
            OutLine(Label(c, kind, n) + QLatin1Char('=') + ValueText(v, kind, n));
    }
    return FlushOut();
}

// The catalogue params and set cannot do without.
std::optional<Catalogue> RequiredCatalogue(const QString& cmd, const Args& args, int& exitCode) {
    QString error;
    bool found = false;
    auto c = LookUpCatalogue(args, error, found);
    if (!found)
        exitCode = UsageError(cmd, error);
    else if (!c)
        exitCode = Failure(error);
    if (!c) return c;
    // A file that is no catalogue, or one whose rows lie outside the report,
    // would print values the device never sent.
    ControlVars layout;
    ApplyCatalogue(*c, layout);
    if (const QStringList faults = ParamLayoutFaults(layout); !faults.isEmpty()) {
        exitCode = Failure(QStringLiteral("the catalogue cannot decode the parameter report: %1")
                               .arg(faults.join(QStringLiteral("; "))));
        return std::nullopt;
    }
    return c;
}

// Reception with parameter reports asked for, decoded as the window decodes
// them, counted in `decoded`.
struct ParamLink {
    ParamLink(const HidDevicePtr& device, const Catalogue& catalogue, double silence)
        : link(device), timeout(silence) {
        link.control().ApplyCatalogue(catalogue);
        QObject::connect(&link.control(), &DeviceControl::ParamsDecoded, [this] {
            ++decoded;
            if (current) {
                current->Touch();
                if (decoded >= wanted) current->Finish(Loop::End::Done);
            }
        });
    }

    // Waits until `count` reports have been decoded in all.
    Loop::End WaitFor(int count) {
        if (decoded >= count) return Loop::End::Done;
        Loop loop;
        loop.SetSilenceLimit(timeout);
        wanted = count;
        current = &loop;
        const Loop::End end = loop.Run();
        current = nullptr;
        return end;
    }

    Link link;
    int decoded = 0;
    int wanted = 0;
    double timeout = 5;
    Loop* current = nullptr;
};

int WaitFailure(Loop::End end, double timeout) {
    if (end == Loop::End::Interrupted) return Failure(QStringLiteral("interrupted"));
    return Failure(
        QStringLiteral("the device stopped answering: no parameter report for %1 s").arg(timeout));
}

ModeSwitches ParamsRequested() {
    ModeSwitches s;
    s.rdpar = true;
    return s;
}

} // namespace

int RunParams(const Args& args) {
    WatchInterrupts();
    const QString cmd = QStringLiteral("params");
    QString error;
    const auto timeout = args.Seconds(QStringLiteral("timeout"), 5, error);
    if (!timeout) return UsageError(cmd, error);
    int exitCode = ExitOk;
    const auto catalogue = RequiredCatalogue(cmd, args, exitCode);
    if (!catalogue) return exitCode;
    const auto d = OpenDeviceFor(cmd, args, exitCode);
    if (!d) return exitCode;

    ParamLink p(d->device, *catalogue, *timeout);
    // One report's decoding, not whatever arrives while reception stops.
    std::optional<ControlVars> snapshot;
    QObject::connect(&p.link.control(), &DeviceControl::ParamsDecoded, [&] {
        if (!snapshot) snapshot = p.link.control().Vars();
    });
    if (!p.link.Start(ParamsRequested())) return ModeCommandRefused();
    const Loop::End end = p.WaitFor(1);
    p.link.Stop();
    if (!snapshot) return WaitFailure(end, *timeout);
    return PrintSnapshot(*catalogue, *snapshot, args.Has(QStringLiteral("json"))) ? ExitOk
                                                                                  : ExitFailure;
}

int RunSet(const Args& args) {
    WatchInterrupts();
    const QString cmd = QStringLiteral("set");
    QString error;
    const auto timeout = args.Seconds(QStringLiteral("timeout"), 5, error);
    if (!timeout) return UsageError(cmd, error);
    const QString assignment = args.Positional().at(1);
    const qsizetype eq = assignment.lastIndexOf(QLatin1Char('='));
    if (eq < 0)
        return UsageError(cmd, QStringLiteral("expected LABEL=VALUE, not \"%1\"").arg(assignment));
    const QString label = assignment.left(eq);
    const QString valueText = assignment.mid(eq + 1).trimmed();
    int exitCode = ExitOk;
    const auto catalogue = RequiredCatalogue(cmd, args, exitCode);
    if (!catalogue) return exitCode;
    const Catalogue& c = *catalogue;

    // What the write carries, found before the device is touched.
    std::optional<ParamKind> kind;
    int row = 0;
    uint8_t mode = 0;
    EditorValue value = EditorValue::WholeNumber(QString());
    if (label == QLatin1String("mode")) {
        const QStringList items = ModeListItems(c);
        const qsizetype item = valueText.isEmpty() ? -1 : FindName(items, valueText);
        if (item < 0) {
            QStringList named = items;
            named.removeAll(QString());
            return UsageError(
                cmd, named.isEmpty()
                         ? QStringLiteral("mode \"%1\": the catalogue's [ModeList] names no mode")
                               .arg(valueText)
                         : QStringLiteral("mode \"%1\" is not in the catalogue's [ModeList] (%2)")
                               .arg(valueText, named.join(QStringLiteral(", "))));
        }
        mode = ModeForListItem(int(item));
    } else if (const auto named = RowByName(c, label)) {
        if (!named->first)
            return UsageError(cmd, QStringLiteral("%1: %2 has rows 1 to %3")
                                       .arg(label, KindSectionName(named->kind))
                                       .arg(Rows(c, named->kind)));
        kind = named->kind;
        row = named->first;
    } else {
        QStringList found;
        QStringList writableRows; // every writable row with this label, by name
        for (ParamKind k : AllParamKinds)
            for (int n = 1; n <= Rows(c, k); ++n)
                if (Label(c, k, n) == label) {
                    found << KindSectionName(k);
                    if (k == ParamKind::Setting || k == ParamKind::Coefficient) {
                        writableRows << RowName(k, n);
                        if (!kind) row = n;
                        if (!kind) kind = k;
                    }
                }
        // Two rows alike would leave the second out of reach: neither is
        // guessed at.
        if (writableRows.size() > 1)
            return UsageError(cmd, QStringLiteral("\"%1\" labels %2 rows (%3); name one of them, "
                                                  "e.g. %4=%5")
                                       .arg(label)
                                       .arg(writableRows.size())
                                       .arg(writableRows.join(QStringLiteral(", ")),
                                            writableRows.first(), valueText));
        if (!kind) {
            QStringList writable;
            for (ParamKind k : {ParamKind::Setting, ParamKind::Coefficient})
                for (int n = 1; n <= Rows(c, k); ++n)
                    writable << Label(c, k, n);
            writable << QStringLiteral("mode");
            return UsageError(
                cmd,
                found.isEmpty()
                    ? QStringLiteral("\"%1\" is not a label of the catalogue; writable: %2")
                          .arg(label, writable.join(QStringLiteral(", ")))
                    : QStringLiteral("\"%1\" is %2 %3 row, which cannot be written; "
                                     "writable: %4")
                          .arg(label,
                               found.first().startsWith(QLatin1Char('A')) ? QStringLiteral("an")
                                                                          : QStringLiteral("a"),
                               found.first(), writable.join(QStringLiteral(", "))));
        }
    }
    if (kind) {
        // The panel's editor's rule, whatever the locale.
        const auto parsed = ParseParamValue(*kind == ParamKind::Setting ? WritableKind::Setting
                                                                        : WritableKind::Coefficient,
                                            valueText, error);
        if (!parsed) return UsageError(cmd, label + QStringLiteral(": ") + error);
        value = *parsed;
    }

    const auto d = OpenDeviceFor(cmd, args, exitCode);
    if (!d) return exitCode;
    ParamLink p(d->device, c, *timeout);
    if (!p.link.Start(ParamsRequested())) return ModeCommandRefused();
    // The device answers before it is written to: the write then goes to a
    // device known to be sending parameter reports.
    Loop::End end = p.WaitFor(1);
    if (end != Loop::End::Done) {
        p.link.Stop();
        return WaitFailure(end, *timeout);
    }

    DeviceControl& control = p.link.control();
    if (kind == ParamKind::Setting) control.ChooseSetting(row);
    if (kind == ParamKind::Coefficient) control.ChooseCoefficient(row);
    if (mode != 0) control.ChooseMode(mode);
    control.WriteParamReport(value);
    if (p.link.LastWritten() == 0) {
        p.link.Stop();
        return Failure(QStringLiteral("the device did not take the parameter write"));
    }
    // Only a report read after the write can show it: whatever the reader
    // took before is decoded now and passed over, however slowly this thread
    // got to it.
    p.link.reception().HandleReceived();
    std::optional<ControlVars> after;
    QObject::connect(&control, &DeviceControl::ParamsDecoded, [&] {
        if (!after) after = control.Vars();
    });
    end = p.WaitFor(p.decoded + 1);
    p.link.Stop();
    if (!after) return WaitFailure(end, *timeout);

    QString reported;
    bool same = false;
    if (mode != 0) {
        reported = after->ModeText;
        same = reported == ModeCodeText(mode);
    } else if (kind == ParamKind::Setting) {
        reported = QString::number(after->SettingValue[row]);
        same = after->SettingValue[row] == EditorInteger16(value);
    } else {
        reported = CoefText(after->CoefValue[row]);
        same = after->CoefValue[row] == EditorFloat(value);
    }
    OutLine(label + QLatin1Char('=') + reported);
    if (!FlushOut()) return ExitFailure;
    if (!same)
        return Failure(QStringLiteral("the device reports %1=%2 after the write of %3")
                           .arg(label, reported, valueText));
    return ExitOk;
}

} // namespace korvalen::cli
