#include "model/c_numeric_locale.h"

namespace {

// Made once and kept for the whole run; the "C" locale always exists, so this fails only when
// memory runs out, and then the thread keeps its own locale.
locale_t CLocale()
{
    static const locale_t s_hC = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return s_hC;
}

} // namespace

LCNumericScope::LCNumericScope() : m_hPrevious(static_cast<locale_t>(0))
{
    const locale_t hC = CLocale();
    if (hC != static_cast<locale_t>(0))
        m_hPrevious = ::uselocale(hC);
}

LCNumericScope::~LCNumericScope()
{
    if (m_hPrevious != static_cast<locale_t>(0))
        ::uselocale(m_hPrevious);
}
