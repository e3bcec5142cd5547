// The look-ahead peak limiter: reads the wrapped source three blocks ahead, measures each
// block's peak and scales the samples by a gain that glides from block to block, so that no
// block is played louder than the threshold allows. Built on the user-interface thread; Render,
// GetPosition and GetLength run on the player's worker thread under the player's lock. Render is
// integer-only and allocates nothing.
#pragma once

#include <cstdint>

#include "output/filter_source.h"

class LLimiter final : public LFilterSource {
public:
    // nThreshold: largest wanted magnitude, internal units (the player uses 0x7fff0). Primes at
    // once: the wrapped source has rendered three blocks when the constructor returns. Without
    // memory for the blocks the limiter is marked SRC_INVALID and renders silence.
    LLimiter(const LSourceRef& inner, std::int32_t nThreshold);
    ~LLimiter() override;

    void Render(std::int32_t* pOut, std::int32_t nFrames) override;
    // The position of the next frame this limiter outputs, on the wrapped source's scale:
    // -3 x B (and then between -3 x B and -2 x B - 1) for a source whose position stays 0.
    std::int32_t GetPosition() override;
    void Seek(std::int32_t nPosition) override;

    // Q24 gain that brings a block of peak nPeak down to nThreshold; unity when it is not above.
    static std::int32_t BlockGain(std::int32_t nThreshold, std::int32_t nPeak);

    // m_nPeak (base) is the working threshold T.
    std::int32_t m_nBlockFrames;   // B, frames per block: rate / 35 within 20 to 8192
    std::int32_t m_nReadIndex;     // frames of the current block already output, below B between calls
    std::int32_t* m_pCurBlock;     // B x channels interleaved samples each
    std::int32_t* m_pNextBlock;
    std::int32_t* m_pFarBlock;     // newest block read from the wrapped source
    std::int32_t m_nPrevGain;      // Q24 gains of the block before the current one, of the current,
    std::int32_t m_nCurGain;       // next and far blocks
    std::int32_t m_nNextGain;
    std::int32_t m_nFarGain;
    std::int32_t m_nGain;          // Q24 gain for the next frame output
    std::int32_t m_nGainStep;      // Q24, added to m_nGain after each frame

private:
    std::int32_t MeasureBlockGain(const std::int32_t* pBlock) const;
    void UpdateRamp();
    void Prime();
    void Rotate();
};
