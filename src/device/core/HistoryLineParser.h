#pragma once
// Reads one line of a saved report history back into report bytes, so a
// recorded session can be played into the program again. Accepts exactly the
// lines the history writes ("R 03  01 A0 FF ", "W 01  05 0A "), with any
// amount of blanks between and around the fields and lower-case hex digits;
// everything else is rejected rather than guessed at.

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace korvalen {

struct HistoryLine {
    enum Kind { Written, Received };
    Kind kind = Received;
    // The report as it went over the wire: byte 0 the report ID.
    QByteArray bytes;
};

// nullopt for an empty line, a line of another kind, a field that is not two
// hexadecimal digits, or a missing report ID. A trailing CR or LF is ignored.
std::optional<HistoryLine> ParseHistoryLine(QByteArrayView line);

} // namespace korvalen
