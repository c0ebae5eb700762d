// The report history and raw output reports.

#include "app/TForm1.h"

namespace korvalen {

// PLACEHOLDERS until the history lands.
void TForm1::AppendWLine(const uint8_t*, int) {}

} // namespace korvalen
