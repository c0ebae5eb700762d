#pragma once
// Steps the acquisition handlers share: which channels are switched on, the
// progress bar, and handing points to the series.

#include "acquisition/core/BlockPlot.h"

namespace korvalen {

class TForm1;

// The channel switches JvCheckBox1..6.
ChannelFlags ChannelsOn(const TForm1& f);

// Puts the progress bar into the state a drawing run left it in.
void ApplyProgress(TForm1& f, ProgressState state);

// Hands the points of each enabled channel to its series in one call.
void AddSeriesPoints(TForm1& f, const SeriesPoints& points);

} // namespace korvalen
