// The contract of every producer of sound: stream description, block rendering, position and
// length in frames, and intrusive reference counting. Sources are made, handed over and released
// on the user-interface thread only; the player's worker thread calls Render, GetPosition and
// GetLength under the player's lock, so the reference count is a plain counter.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

inline constexpr BYTE SRC_INVALID = 0x01;

// Internal samples are signed 32-bit at 16 times the 16-bit scale; full scale is 32767 x 16.
inline constexpr std::int32_t kFullScale = 0x7fff0;      // 524272
inline constexpr std::int32_t kDeclaredPeak = 0x200000;  // 2097152, the peak every real source declares

class LSoundSource {
public:
    LSoundSource(std::int32_t nSampleRate, BYTE bChannels, std::int32_t nPeak);
    LSoundSource(const LSoundSource&) = delete;
    LSoundSource& operator=(const LSoundSource&) = delete;
    virtual ~LSoundSource() = default;

    // Writes exactly nFrames frames (nFrames x channels samples, interleaved left first).
    virtual void Render(std::int32_t* pOut, std::int32_t nFrames) = 0;
    virtual std::int32_t GetPosition() = 0;
    virtual std::int32_t GetLength() = 0;
    virtual void Seek(std::int32_t /*nPosition*/) {}

    void AddRef() { ++m_wRefCount; }
    // Destroys the source when the last reference goes.
    void Release();
    bool IsValid() const { return (m_bStatus & SRC_INVALID) == 0; }

    std::int32_t m_nSampleRate;  // frames per second
    std::int32_t m_nPeak;        // declared largest magnitude, internal units
    BYTE m_bChannels;            // 1 or 2
    BYTE m_bStatus;              // SRC_INVALID or 0
    WORD m_wRefCount;
};

// The silent placeholder: 11025 Hz, one channel, always invalid.
class LNullSource final : public LSoundSource {
public:
    LNullSource();
    void Render(std::int32_t* pOut, std::int32_t nFrames) override;
    std::int32_t GetPosition() override { return 0; }
    std::int32_t GetLength() override { return 0; }
};

// An owning handle that is never empty: with nothing else to hold it holds a silent source.
class LSourceRef {
public:
    LSourceRef();
    // Takes a new source (count 0) and becomes its first owner.
    explicit LSourceRef(LSoundSource* pNewSource);
    LSourceRef(const LSourceRef& other);
    LSourceRef& operator=(const LSourceRef& other);
    ~LSourceRef();

    // Holds other's source; the new reference is taken before the old one is dropped, so
    // assigning a handle to itself is harmless.
    void Assign(const LSourceRef& other);
    // Assigns a source that someone else already counts for (the limiter factory's result).
    void Assign(LSoundSource* pSource);
    void ResetToSilence();

    LSoundSource* Get() const { return m_pSource; }
    LSoundSource* operator->() const { return m_pSource; }
    LSoundSource& operator*() const { return *m_pSource; }

private:
    LSoundSource* m_pSource;
};
