#pragma once
// Input report ID 4, the parameter report: the device mode in data byte 0,
// and each parameter kind at the start position the catalogue gives.

#include "control/core/ControlVars.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace korvalen {

constexpr uint8_t ParamReportId = 4;
constexpr int ParamDataBytes = 63; // data byte d is report byte d + 1

// b0 is the least significant byte.
constexpr uint32_t PackDWord(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}

// Texts of the code tables; a null QString for a code the table does not list.
QString ModeCodeText(uint8_t code);
QString SignalCodeText(uint8_t code);
QString AlarmCodeText(uint8_t code);

// Bytes a parameter report needs, report ID included, to carry the mode byte
// and every entry that v's counts and positions place among the data bytes.
int ParamReportBytesNeeded(const ControlVars& v);

// What makes the catalogue behind v's counts and positions unfit to decode
// a parameter report: no rows at all (an empty file, or one that is no
// catalogue), or rows that lie outside the report's data bytes and so would
// never show a value the device sent. One line per fault; empty when fit.
QStringList ParamLayoutFaults(const ControlVars& v);

// Counts the report (ParamRxCount wraps at 16 bits) and decodes the 63 data
// bytes after report[0] into the stores of v, using v's counts and positions.
// An unlisted code leaves its text as it was. An entry whose bytes are not all
// among the data bytes (negative position, or running past data byte 62)
// keeps its last value; counts beyond the stores are cut to them.
//
// `length` is the number of bytes the read returned. Past a short report the
// buffer holds an earlier one, so a report shorter than
// ParamReportBytesNeeded(v) is neither counted in ParamRxCount nor decoded:
// it is counted in v.ShortParamReports and false is returned. The form
// without a length is for buffers known to hold all 64 bytes.
bool DecodeParamReport(const uint8_t* report, int length, ControlVars& v);
void DecodeParamReport(const uint8_t* report, ControlVars& v);

} // namespace korvalen
