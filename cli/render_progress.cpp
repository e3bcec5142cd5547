/*
 * Writes a self-overwriting progress line to stderr with carriage returns. Update throttles itself
 * by time, and the destructor blanks 40 columns if a line was ever shown.
 */
#include "cli/render_progress.h"

#include <cmath>
#include <cstdio>

#include <unistd.h>

LRenderProgress::LRenderProgress(std::int64_t nTotalFrames)
    : m_nTotal(nTotalFrames), m_bTerminal(::isatty(STDERR_FILENO) == 1), m_start(Clock::now()), m_lastShown(m_start)
{
}

LRenderProgress::~LRenderProgress()
{
    if (m_bShown)
        std::fprintf(stderr, "\r%*s\r", 40, "");
}

void LRenderProgress::Update(std::int64_t nDone)
{
    if (!m_bTerminal || nDone <= 0 || m_nTotal <= 0)
        return;
    const Clock::time_point now = Clock::now();
    const double dElapsed = std::chrono::duration<double>(now - m_start).count();  // seconds
    if (dElapsed < 1.0 || (m_bShown && now - m_lastShown < std::chrono::milliseconds(250)))
        return;
    m_lastShown = now;
    m_bShown = true;
    // Time left scales the elapsed time by frames left per frame done: 2 s for 1000 of 5000 frames
    // gives 2 × 4000 / 1000 = 8 s.
    const double dLeft = dElapsed * static_cast<double>(m_nTotal - nDone) / static_cast<double>(nDone);  // seconds
    std::fprintf(stderr, "\rrender: %3d%%, about %.0f s left ",
                 static_cast<int>(100.0 * static_cast<double>(nDone) / static_cast<double>(m_nTotal)), std::ceil(dLeft));
    std::fflush(stderr);
}
