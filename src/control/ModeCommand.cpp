// The mode command: what the device is asked to send.

#include "app/TForm1.h"

namespace korvalen {

// PLACEHOLDERS until the mode command lands.
void TForm1::SendModeCommand() {}

} // namespace korvalen
