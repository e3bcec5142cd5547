// Numbers as a user types them on the command line (--seconds, --level). Main thread only.
#pragma once

#include <string_view>

// A decimal number with a point whatever the locale, an exponent allowed, blanks around it
// ignored. True, with dValue set, for a finite number and nothing else.
bool ParseTypedNumber(std::string_view text, double& dValue);
