// Switches the calling thread to the C conventions for numbers (a decimal point) for the life of a
// scope, whatever locale the process runs in. The texts of the parameter list and the parsing of
// typed values are not localised: "1000.00Hz" reads the same in every desktop session.
// Any thread; the switch is per thread (uselocale), so other threads are not affected.
#pragma once

#include <locale.h>

class LCNumericScope {
public:
    LCNumericScope();
    ~LCNumericScope();
    LCNumericScope(const LCNumericScope&) = delete;
    LCNumericScope& operator=(const LCNumericScope&) = delete;

private:
    locale_t m_hPrevious;  // (locale_t)0 when nothing was switched
};
