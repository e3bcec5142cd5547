#include "output/limiter_factory.h"

#include "output/limiter.h"

LSoundSource** LLimiterFactory::Wrap(LSoundSource** ppResult, const LSourceRef& source)
{
    LSoundSource* pResult = source.Get();
    if (m_nThreshold < source->m_nPeak)
        pResult = new LLimiter(source, m_nThreshold);
    pResult->AddRef();
    *ppResult = pResult;
    return ppResult;
}
