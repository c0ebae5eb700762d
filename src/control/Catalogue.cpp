// The parameter catalogue and the panel built from it.

#include "app/TForm1.h"

namespace korvalen {

// PLACEHOLDERS until the parameter panel lands.
void TForm1::ConnectControl() {}
void TForm1::LoadCatalogue() {}
void TForm1::ParseParamRX() {}

} // namespace korvalen
