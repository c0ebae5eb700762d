/*
 * Turns a command's argument list into named option values and positional arguments, checked
 * against a CommandDef, and builds the help text from that same description. Parse fills an Args
 * and stops at the first error; the command then reads the values as text, whole numbers or
 * seconds. Values stay text until they are read, so a malformed number is reported by Integer or
 * Seconds and not by Parse.
 */
#include "cli/CliArgs.h"

#include <cmath>

namespace korvalen::cli {

QString Args::Value(const QString& name, const QString& fallback) const {
    const auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second;
}

std::optional<long long> Args::Integer(const QString& name, long long fallback, long long min,
                                       long long max, QString& error) const {
    if (!Has(name)) return fallback;
    bool ok = false;
    // Base 10 is fixed, so "0x10" is refused and "010" is ten. Overflow clears ok as well, and so
    // does the empty text stored for a switch.
    const long long v = Value(name).toLongLong(&ok, 10);
    if (!ok || v < min || v > max) {
        error = QStringLiteral("--%1: expected a whole number from %2 to %3, got \"%4\"")
                    .arg(name)
                    .arg(min)
                    .arg(max)
                    .arg(Value(name));
        return std::nullopt;
    }
    return v;
}

std::optional<double> Args::Seconds(const QString& name, double fallback, QString& error) const {
    if (!Has(name)) return fallback;
    bool ok = false;
    const double v = Value(name).toDouble(&ok);
    // A day of seconds in milliseconds still fits the timers' int.
    if (!ok || !std::isfinite(v) || v <= 0 || v > 86400 * 24) {
        error = QStringLiteral("--%1: expected a positive number of seconds, got \"%2\"")
                    .arg(name, Value(name));
        return std::nullopt;
    }
    return v;
}

namespace {

const OptionDef* Find(const CommandDef& def, const QString& name) {
    for (const OptionDef& o : def.options)
        if (o.names.contains(name)) return &o;
    return nullptr;
}

QString Dashed(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

} // namespace

ArgParser::Result ArgParser::Parse(const CommandDef& def, const QStringList& argv, Args& args,
                                   QString& error) {
    args = Args();
    bool optionsDone = false;
    for (int i = 0; i < argv.size(); ++i) {
        const QString& a = argv.at(i);
        // A lone "-" is positional, and so is everything after "--", which lets a file named "-x"
        // be given. Elsewhere a leading dash makes an option, even in "-5".
        if (optionsDone || a == QLatin1String("-") || !a.startsWith(QLatin1Char('-'))) {
            args.positional_ << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsDone = true;
            continue;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) return HelpAsked;
        QString name = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        std::optional<QString> inlineValue;
        // Only the first '=' splits: "--a=b=c" gives the name "a" and the value "b=c".
        if (const qsizetype eq = name.indexOf(QLatin1Char('=')); eq > 0) {
            inlineValue = name.mid(eq + 1);
            name.truncate(eq);
        }
        const OptionDef* o = Find(def, name);
        if (!o) {
            error = QStringLiteral("unknown option %1").arg(a);
            return Invalid;
        }
        QString value;
        if (!o->valueName.isEmpty()) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < argv.size()) {
                // The next argument is taken even when it starts with a dash; the increment keeps
                // the loop from reading it again.
                value = argv.at(++i);
            } else {
                error = QStringLiteral("%1 needs a value (%2)").arg(Dashed(name), o->valueName);
                return Invalid;
            }
        } else if (inlineValue) {
            error = QStringLiteral("%1 takes no value").arg(Dashed(name));
            return Invalid;
        }
        // Values are filed under the last of the option's names: with {"o", "output"} both
        // spellings land in "output", so -o together with --output counts as given twice. Has and
        // Value must be asked by that name, and names must not be empty.
        const QString& key = o->names.back();
        if (args.values_.count(key) != 0) {
            error = QStringLiteral("%1 given twice").arg(Dashed(key));
            return Invalid;
        }
        args.values_[key] = value;
    }
    const int n = int(args.positional_.size());
    if (n < def.minArgs) {
        error = QStringLiteral("missing arguments: %1 %2").arg(def.name, def.synopsis);
        return Invalid;
    }
    if (def.maxArgs >= 0 && n > def.maxArgs) {
        error = QStringLiteral("unexpected argument \"%1\"").arg(args.positional_.at(def.maxArgs));
        return Invalid;
    }
    return Parsed;
}

QString ArgParser::HelpText(const CommandDef& def) {
    QString text = QStringLiteral("Usage: korvalen-cli %1 %2\n\n%3\n")
                       .arg(def.name, def.synopsis, def.summary);
    if (!def.options.empty()) {
        text += QStringLiteral("\nOptions:\n");
        for (const OptionDef& o : def.options) {
            QStringList names;
            for (const QString& n : o.names)
                names << Dashed(n);
            QString head = QStringLiteral("  ") + names.join(QStringLiteral(", "));
            if (!o.valueName.isEmpty()) head += QLatin1Char(' ') + o.valueName;
            // The help column starts at 28: "  --sim-rate N" has 14 characters and gets 14 spaces.
            // A head of 28 or more stays uncut, and its help goes on a new line indented to the
            // same column.
            text += head.leftJustified(28) +
                    (head.size() >= 28 ? QStringLiteral("\n") + QString(28, QLatin1Char(' '))
                                       : QString()) +
                    o.help + QLatin1Char('\n');
        }
        text += QStringLiteral("  -h, --help").leftJustified(28) + QStringLiteral("this help\n");
    }
    if (!def.details.isEmpty()) text += QLatin1Char('\n') + def.details + QLatin1Char('\n');
    return text;
}

} // namespace korvalen::cli
