// The progress of a long render on stderr, when stderr is a terminal: percentage and time left,
// shown only after the first second of work, at most four times a second, wiped at the end.
// One thread (the renderer's).
#pragma once

#include <chrono>
#include <cstdint>

class LRenderProgress {
public:
    explicit LRenderProgress(std::int64_t nTotalFrames);
    LRenderProgress(const LRenderProgress&) = delete;
    LRenderProgress& operator=(const LRenderProgress&) = delete;
    ~LRenderProgress();

    // nDone frames of the total are rendered.
    void Update(std::int64_t nDone);

private:
    using Clock = std::chrono::steady_clock;
    std::int64_t m_nTotal;  // frames
    bool m_bTerminal;
    bool m_bShown = false;
    Clock::time_point m_start;
    Clock::time_point m_lastShown;
};
