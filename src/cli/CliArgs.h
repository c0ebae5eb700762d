#pragma once
// The command line of one korvalen-cli command: options (long "--name value"
// or "--name=value", short "-o value"), positional arguments, and the help
// text made from the same description.

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace korvalen::cli {

// The tool's exit codes.
enum Exit : int { ExitOk = 0, ExitFailure = 1, ExitUsage = 2 };

struct OptionDef {
    QStringList names; // "o", "output": one letter is a short option
    QString valueName; // empty for a switch
    QString help;
};

struct CommandDef {
    QString name;     // "record"
    QString brief;    // one line for the overview
    QString synopsis; // "DEVICE -o FILE [--format series|csv] ..."
    QString summary;  // what the command does, first in its help
    QString details;  // paragraphs after the options
    std::vector<OptionDef> options;
    int minArgs = 0;
    int maxArgs = -1; // -1: no limit
};

class Args {
public:
    bool Has(const QString& name) const { return values_.count(name) != 0; }
    QString Value(const QString& name, const QString& fallback = QString()) const;
    const QStringList& Positional() const { return positional_; }

    // The option's value as a number in [min, max]; nullopt with `error` set
    // when it is not one. `fallback` when the option is absent.
    std::optional<long long> Integer(const QString& name, long long fallback, long long min,
                                     long long max, QString& error) const;
    std::optional<double> Seconds(const QString& name, double fallback, QString& error) const;

private:
    friend struct ArgParser;
    std::map<QString, QString> values_; // by the option's first name
    QStringList positional_;
};

struct ArgParser {
    enum Result { Parsed, HelpAsked, Invalid };
    // Fills `args`; on Invalid, `error` says what is wrong.
    static Result Parse(const CommandDef& def, const QStringList& argv, Args& args, QString& error);
    static QString HelpText(const CommandDef& def);
};

} // namespace korvalen::cli
