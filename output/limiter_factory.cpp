#include "output/limiter_factory.h"

#include <new>

#include "output/limiter.h"

LSoundSource** LLimiterFactory::Wrap(LSoundSource** ppResult, const LSourceRef& source)
{
    LSoundSource* pResult = source.Get();
    if (m_nThreshold < source->m_nPeak) {
        pResult = new (std::nothrow) LLimiter(source, m_nThreshold);
        // Without memory for the limiter the result is a silent source, which is invalid: the
        // player then refuses to start, as for a limiter whose blocks could not be allocated,
        // instead of the program ending.
        if (pResult == nullptr)
            pResult = new LNullSource();
    }
    pResult->AddRef();
    *ppResult = pResult;
    return ppResult;
}
