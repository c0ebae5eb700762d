#pragma once
// The device streams up to six variables; everything channel-indexed in the
// program is sized from here. Channel arrays are indexed 1..6 like the
// channel numbers the operator sees (slot 0 unused), so code reads Ky[c].

namespace korvalen {

constexpr int ChannelCount = 6;

} // namespace korvalen
