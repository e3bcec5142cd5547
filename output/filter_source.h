// Base of the sources that wrap another source: everything but Render is forwarded to the
// wrapped one. Made and released on the user-interface thread; Render, GetPosition and
// GetLength run on the player's worker thread under the player's lock.
#pragma once

#include <cstdint>

#include "synth/sound_source.h"

class LFilterSource : public LSoundSource {
public:
    // Takes its own reference on the wrapped source and inherits its rate, channels and declared
    // peak (the base's corrections apply) and its SRC_INVALID bit.
    explicit LFilterSource(const LSourceRef& inner);
    ~LFilterSource() override;

    std::int32_t GetPosition() override { return m_pInner->GetPosition(); }
    std::int32_t GetLength() override { return m_pInner->GetLength(); }
    void Seek(std::int32_t nPosition) override { m_pInner->Seek(nPosition); }

protected:
    LSoundSource* m_pInner;  // counted: one reference held for the filter's lifetime
};
