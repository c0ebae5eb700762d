// Reception: the reader thread's start and stop, and the dispatch of each
// received report on the main thread.

#include "app/TForm1.h"

namespace korvalen {

// PLACEHOLDERS until reception lands.
void TForm1::ConnectReception() {}
void TForm1::EndReception() {}
void TForm1::ReadClick() {}
const uint8_t* TForm1::Report() const {
    return reinterpret_cast<const uint8_t*>(InjectedReport.constData());
}
int TForm1::BytesRead() const { return InjectedBytesRead; }

} // namespace korvalen
