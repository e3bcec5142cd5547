/*
 * Wraps another source, holding one reference on it from construction to destruction and marking
 * itself invalid whenever the wrapped source is.
 */
#include "output/filter_source.h"

LFilterSource::LFilterSource(const LSourceRef& inner)
    : LSoundSource(inner->m_nSampleRate, inner->m_bChannels, inner->m_nPeak), m_pInner(inner.Get())
{
    m_pInner->AddRef();
    if (!m_pInner->IsValid())
        m_bStatus |= SRC_INVALID;
}

LFilterSource::~LFilterSource()
{
    m_pInner->Release();
}
