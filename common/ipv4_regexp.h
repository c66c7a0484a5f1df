// The dotted IPv4 address expression of every address field (the setting
// tool's network pages and the Wi-Fi viewer's address field), in the
// toolkit's classic regular-expression syntax: four parts of one to three
// digits with values 0 to 255, leading zeros allowed ("010" is valid, "256"
// is not). Each address edit gets its own QRegExpValidator over it.
#pragma once

#include <QString>

#define MORVU_IPV4_OCTET "(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])"
inline const QString IPV4_REGEXP = QStringLiteral(
    "^" MORVU_IPV4_OCTET "\\." MORVU_IPV4_OCTET "\\." MORVU_IPV4_OCTET "\\." MORVU_IPV4_OCTET "$");
#undef MORVU_IPV4_OCTET
