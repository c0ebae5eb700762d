#pragma once
// Reads one line of a saved report history back into report bytes, so a
// recorded session can be played into the program again. Accepts exactly the
// lines the history writes ("R 03  01 A0 FF ", "W 01  05 0A ", "L 17"), with any
// amount of blanks between and around the fields and lower-case hex digits;
// everything else is rejected rather than guessed at.

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace korvalen {

struct HistoryLine {
    enum Kind { Written, Received, Lost };
    Kind kind = Received;
    // The report as it went over the wire: byte 0 the report ID. Empty for Lost.
    QByteArray bytes;
    // Reports lost at this place (Lost only, never 0).
    uint64_t lost = 0;
};

// nullopt for an empty line, a line of another kind, a field that is not two
// hexadecimal digits, or a missing report ID; for a Lost line, anything but
// one decimal count from 1 to 2^64 - 1. A trailing CR or LF is ignored.
std::optional<HistoryLine> ParseHistoryLine(QByteArrayView line);

} // namespace korvalen
