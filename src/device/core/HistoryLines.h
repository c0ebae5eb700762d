#pragma once
// Text of the report history: one line per report written to or read from
// the device, and the hexadecimal entry of the raw report boxes.

#include <QString>
#include <cstdint>
#include <optional>

namespace korvalen {

// Lost: reports the program knows went missing at that place in the stream.
enum class LineKind : uint8_t { Write, Read, Lost };

// Characters of a history line for a report of n bytes (report ID included):
// the head "K hh  " and "hh " per byte after the first. The head is always
// there, so n <= 1 gives the head alone.
constexpr int HistoryLineLength(int n) {
    return 6 + 3 * (n > 1 ? n - 1 : 0);
}

// Writes the line for `report` into `out` (room for HistoryLineLength(n)
// characters, no terminator) and returns the number of characters written.
// Byte 0 of `report` is always read, so a failed transfer (n = 0) still shows
// the ID that the buffer holds; a null report gives the head with ID 0.
int FormatLineTo(LineKind kind, const uint8_t* report, int n, char* out);

// "L n": n reports lost at this place of the stream (n > 0, decimal). Its
// letter stands where R and W stand, so a replay of a saved history can play
// the gap back and a reader of R-lines passes over it as it passes over
// W-lines.
constexpr int MaxLostLineLength = 2 + 20;
int FormatLostLineTo(uint64_t lost, char* out);
QString FormatLostLine(uint64_t lost);

// "W hh  hh hh ... " for an output report of which bytesWritten bytes went out.
QString FormatWLine(const uint8_t* report, int bytesWritten);
// "R hh  hh hh ... " for an input report of bytesRead bytes.
QString FormatRLine(const uint8_t* report, int bytesRead);

// Two upper-case hexadecimal digits.
QString FormatHexByte(uint8_t value);

// A hexadecimal number as an entry box takes it: digits 0-9, A-F, a-f only
// (leading zeros allowed), below 2^32; nullopt for any other text (empty,
// spaces, sign, prefix, 2^32 or more).
std::optional<uint32_t> ParseHexNumber(const QString& text);

// Low 8 bits of a hexadecimal number typed into an entry box; any text that
// is not one gives 0.
uint8_t ParseHexEntry(const QString& text);

} // namespace korvalen
