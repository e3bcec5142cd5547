/*
 * Implements the base source, the silent placeholder and the owning handle. The constructor
 * replaces a non-positive rate or a zero channel count with a usable value and flags the source
 * invalid. Release deletes the source when its count reaches zero. Every LSourceRef path ends
 * holding one counted reference to a non-null source, and a freshly made LNullSource stands in
 * whenever no source is given.
 */
#include "synth/sound_source.h"

#include <cstring>

LSoundSource::LSoundSource(std::int32_t nSampleRate, BYTE bChannels, std::int32_t nPeak)
    : m_nSampleRate(nSampleRate), m_nPeak(nPeak), m_bChannels(bChannels), m_bStatus(0), m_wRefCount(0)
{
    // The replacement rate keeps the field positive, and the flag still marks the source unusable.
    if (nSampleRate <= 0) {
        m_nSampleRate = 44100;
        m_bStatus |= SRC_INVALID;
    }
    if (bChannels == 0) {
        m_bChannels = 1;
        m_bStatus |= SRC_INVALID;
    }
}

void LSoundSource::Release()
{
    if (--m_wRefCount == 0)
        delete this;
}

LNullSource::LNullSource() : LSoundSource(11025, 1, kDeclaredPeak)
{
    m_bStatus |= SRC_INVALID;
}

void LNullSource::Render(std::int32_t* pOut, std::int32_t nFrames)
{
    // A zero or negative count writes nothing.
    if (nFrames > 0)
        std::memset(pOut, 0, static_cast<std::size_t>(nFrames) * sizeof(std::int32_t));
}

LSourceRef::LSourceRef() : m_pSource(new LNullSource())
{
    m_pSource->AddRef();
}

// With a null pointer the handle becomes the sole owner of a new silent source.
LSourceRef::LSourceRef(LSoundSource* pNewSource) : m_pSource(pNewSource != nullptr ? pNewSource : new LNullSource())
{
    m_pSource->AddRef();
}

LSourceRef::LSourceRef(const LSourceRef& other) : m_pSource(other.m_pSource)
{
    m_pSource->AddRef();
}

LSourceRef& LSourceRef::operator=(const LSourceRef& other)
{
    Assign(other);
    return *this;
}

LSourceRef::~LSourceRef()
{
    m_pSource->Release();
}

void LSourceRef::Assign(const LSourceRef& other)
{
    Assign(other.m_pSource);
}

void LSourceRef::Assign(LSoundSource* pSource)
{
    // A null source means silence, not an empty handle.
    if (pSource == nullptr) {
        ResetToSilence();
        return;
    }
    pSource->AddRef();
    m_pSource->Release();
    m_pSource = pSource;
}

void LSourceRef::ResetToSilence()
{
    m_pSource->Release();
    // Each reset makes a new placeholder counted only by this handle.
    m_pSource = new LNullSource();
    m_pSource->AddRef();
}
