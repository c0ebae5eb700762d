#pragma once
// listen --stats: how the reports arrived, as lines for the terminal and as
// an object of the JSON summary.

#include "reception/core/ReceptionTiming.h"

#include <QJsonObject>
#include <QStringList>

namespace korvalen::cli {

QStringList TimingLines(const ReceptionTiming::Figures& f, ReportTime pause);
QJsonObject TimingJson(const ReceptionTiming::Figures& f, ReportTime pause);

} // namespace korvalen::cli
