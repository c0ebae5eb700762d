// Stream frames into the sample store and onto the chart.

#include "app/TForm1.h"

namespace korvalen {

// PLACEHOLDERS until acquisition lands.
void TForm1::ConnectAcquisition() {}
void TForm1::WordFrameRX() {}
void TForm1::ByteFrameRX() {}

} // namespace korvalen
