#pragma once
// Names for the USB language IDs of a device's string descriptor 0.

#include <QString>
#include <cstdint>

namespace korvalen {

// "English (United States)" for 0x0409, "Russian (Russia)" for 0x0419; an ID
// that names no language (0x0000, 0xFFFF, unassigned ones) as "0x0000".
// Safe to call from any thread.
QString LanguageIdName(uint16_t langId);

} // namespace korvalen
