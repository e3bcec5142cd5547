#include "output/sound_player.h"

#include <chrono>
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/limiter.h"
#include "synth/pink_noise_source.h"
#include "synth/tone_source.h"
#include "synth/white_noise_source.h"
#include "platform/testing/kernel_seam.h"
#include "platform/testing/wave_out_script.h"

namespace {

// A source whose samples count up: frame f of channel c is 16 x (f x channels + c + 1), so every
// 16-bit sample played tells which frame and channel it came from. nLength < 0: continuous.
class LCountingSource final : public LSoundSource {
public:
    LCountingSource(std::int32_t nRate, BYTE bChannels, std::int32_t nPeak, std::int32_t nLength)
        : LSoundSource(nRate, bChannels, nPeak), m_nLength(nLength)
    {
    }
    void Render(std::int32_t* pOut, std::int32_t nFrames) override
    {
        for (std::int32_t i = 0; i < nFrames * m_bChannels; ++i)
            pOut[i] = 16 * static_cast<std::int32_t>((m_nNext++ % 30000) + 1);
        if (m_nLength >= 0)
            m_nPosition += nFrames;
    }
    std::int32_t GetPosition() override { return m_nPosition; }
    std::int32_t GetLength() override { return m_nLength >= 0 ? m_nLength : m_nSampleRate * 60; }

private:
    std::int32_t m_nLength;
    std::int32_t m_nPosition = 0;
    std::int64_t m_nNext = 0;
};

LSourceRef Counting(std::int32_t nRate, BYTE bChannels, std::int32_t nLength, std::int32_t nPeak = kFullScale)
{
    return LSourceRef(new LCountingSource(nRate, bChannels, nPeak, nLength));
}

struct LEvent {
    char kind;  // 'S' started, 'X' stopped, 'P' position, 'F' fault (nTime: the PlayFault)
    std::int32_t nTime;
    bool operator==(const LEvent&) const = default;
};

class LRecordingListener final : public LPlayerListener {
public:
    void OnPlayStarted(DWORD nCookie) override { Add({'S', 0}, nCookie); }
    void OnPlayStopped(DWORD nCookie) override { Add({'X', 0}, nCookie); }
    void OnPlayPosition(const std::int32_t& nTime, DWORD nCookie) override { Add({'P', nTime}, nCookie); }
    void OnPlayFault(PlayFault eFault, DWORD nCookie) override { Add({'F', eFault}, nCookie); }
    std::vector<LEvent> events;
    bool bCookieOk = true;
    int Count(char kind) const
    {
        return static_cast<int>(std::count_if(events.begin(), events.end(), [=](const LEvent& e) { return e.kind == kind; }));
    }

private:
    void Add(LEvent e, DWORD nCookie)
    {
        bCookieOk = bCookieOk && nCookie == 0xC00C1Eu;
        events.push_back(e);
    }
};

// Serves the user-interface thread's messages until pred holds (true) or 10 s pass (false).
bool PumpUntil(const std::function<bool()>& pred)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    MSG msg{};
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        else
            Sleep(1);
    }
    return true;
}

void PumpPending()
{
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

class SoundPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetWaveOutScript(&m_script);
        m_player.SetListener(&m_listener, 0xC00C1Eu);
    }
    void TearDown() override
    {
        m_player.Stop();
        PumpPending();
        WaveOutWaitIdle(1000);  // closes a device kept for reuse while the script still exists
        SetWaveOutScript(nullptr);
        SetLocalAllocFailure(-1);
        SetCreateThreadFailure(false);
    }
    static int Int16At(const std::vector<std::vector<BYTE>>& blocks, std::size_t nBlock, std::size_t nSample)
    {
        std::int16_t v;
        std::memcpy(&v, blocks.at(nBlock).data() + 2 * nSample, 2);
        return v;
    }
    // The player idle with nothing held: the invariant of every way back to idle.
    void ExpectIdle()
    {
        EXPECT_FALSE(m_player.IsPlaying());
        EXPECT_EQ(m_player.m_nPlayPosition, 0);
        EXPECT_FALSE(m_player.m_chain.Source()->IsValid()) << "the silent source";
        EXPECT_FALSE(m_player.m_chain.IsBuilt());
        for (const BufferSlot& s : m_player.m_slots)
            EXPECT_EQ(s.pData, nullptr);
        EXPECT_FALSE(m_script.IsOpen());
    }

    LWaveOutScript m_script;
    LRecordingListener m_listener;
    LSoundPlayer m_player;
};

TEST(FramesToTime, SplitsSecondsFromTheRest)
{
    struct LCase {
        std::int32_t nFrames, nRate, nExpected;
    } cases[] = {
        {44100, 44100, 10000}, {4410, 44100, 1000}, {1, 3, 3333},       {123, 0, 0},
        {123, -5, 0},          {2000000000, 44100, 453514739},            {0, 44100, 0},
        {959, 300000, 31},  // the remainder's product does not fit 32 bits at this rate
    };
    for (const LCase& c : cases)
        EXPECT_EQ(LSoundPlayer::FramesToTime(c.nFrames, c.nRate), c.nExpected) << c.nFrames << " at " << c.nRate;
}

// Every way Play can fail leaves the player idle, holding nothing, with the device closed and no
// listener call.
TEST_F(SoundPlayerTest, FailedPlayLeavesNothingBehind)
{
    struct LCase {
        const char* pszWhat;
        std::function<void()> arrange;
        LSourceRef source;
    } cases[] = {
        {"invalid source", [] {}, LSourceRef()},
        {"source with no channels", [] {}, LSourceRef(new LCountingSource(44100, 0, kFullScale, 100))},
        {"no device, direct or mapped", [this] { m_script.m_bRefuseDirect = m_script.m_bRefuseMapped = true; },
         Counting(44100, 2, -1)},
        {"preparation of slot 37 fails", [this] { m_script.m_nFailPrepareAt = 37; }, Counting(44100, 1, -1)},
        {"memory of slot 69 runs out", [] { SetLocalAllocFailure(69); }, Counting(44100, 2, -1)},
        {"memory of slot 0 runs out", [] { SetLocalAllocFailure(0); }, Counting(44100, 2, -1)},
        {"worker thread cannot be made", [] { SetCreateThreadFailure(true); }, Counting(44100, 2, -1)},
    };
    for (LCase& c : cases) {
        m_script.Clear();
        m_listener.events.clear();
        c.arrange();
        EXPECT_FALSE(m_player.Play(c.source)) << c.pszWhat;
        SetLocalAllocFailure(-1);
        SetCreateThreadFailure(false);
        EXPECT_TRUE(m_listener.events.empty()) << c.pszWhat;
        EXPECT_TRUE(m_script.Blocks().empty()) << c.pszWhat;
        EXPECT_EQ(c.source->m_wRefCount, 1) << c.pszWhat << ": the player kept no reference";
        ExpectIdle();
    }
}

TEST_F(SoundPlayerTest, PlayWithoutTheHiddenWindowFails)
{
    // A class of that name whose windows refuse to be created stands in for a failed creation.
    DestroyWindow(m_player.m_hNotifyWnd);
    m_player.m_hNotifyWnd = nullptr;
    ASSERT_TRUE(UnregisterClassW(L"LSoundPlayer_Window", nullptr));
    WNDCLASSW failing{};
    failing.lpfnWndProc = [](HWND, UINT uMsg, WPARAM, LPARAM) -> LRESULT { return uMsg == WM_CREATE ? -1 : 0; };
    failing.lpszClassName = L"LSoundPlayer_Window";
    ASSERT_NE(RegisterClassW(&failing), 0);
    {
        LSoundPlayer player;
        player.SetListener(&m_listener, 0xC00C1Eu);
        EXPECT_EQ(player.m_hNotifyWnd, nullptr);
        LSourceRef source = Counting(44100, 1, 4410);
        EXPECT_FALSE(player.Play(source));
        EXPECT_FALSE(player.IsPlaying());
        EXPECT_EQ(source->m_wRefCount, 1);
    }
    EXPECT_TRUE(m_listener.events.empty());
    EXPECT_TRUE(m_script.Opens().empty());
    // The fixture's player (no window either) refuses too; later players register the real class.
    EXPECT_FALSE(m_player.Play(Counting(44100, 1, 4410)));
    EXPECT_TRUE(UnregisterClassW(L"LSoundPlayer_Window", nullptr));
}

TEST_F(SoundPlayerTest, FramesPerBufferFollowTheRate)
{
    struct LCase {
        std::int32_t nRate;
        BYTE bChannels;
        std::int32_t nFrames;
    } cases[] = {{44100, 2, 4410}, {44100, 1, 4410}, {96000, 2, 8192}, {199, 1, 20}, {100, 2, 20}};
    for (const LCase& c : cases) {
        m_script.Clear();
        ASSERT_TRUE(m_player.Play(Counting(c.nRate, c.bChannels, -1))) << c.nRate;
        EXPECT_EQ(m_player.m_nFrames, c.nFrames) << c.nRate;
        EXPECT_EQ(m_player.m_slots[69].nBytes, static_cast<DWORD>(c.nFrames * c.bChannels * 2)) << c.nRate;
        const auto opens = m_script.Opens();
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].format.nSamplesPerSec, static_cast<DWORD>(c.nRate));
        EXPECT_EQ(opens[0].format.nChannels, c.bChannels);
        EXPECT_EQ(opens[0].format.nBlockAlign, c.bChannels * 2);
        EXPECT_EQ(opens[0].format.nAvgBytesPerSec, static_cast<DWORD>(c.nRate * c.bChannels * 2));
        EXPECT_FALSE(opens[0].bMapped);
        m_player.Stop();
    }
}

TEST_F(SoundPlayerTest, DeclaredPeakAboveFullScaleGoesThroughTheLimiter)
{
    LSourceRef atFullScale = Counting(44100, 1, -1, kFullScale);
    ASSERT_TRUE(m_player.Play(atFullScale));
    EXPECT_EQ(m_player.m_chain.Source().Get(), atFullScale.Get());
    EXPECT_EQ(atFullScale->m_wRefCount, 2) << "the caller's and the player's";

    LSourceRef above = Counting(44100, 1, -1, kFullScale + 1);
    ASSERT_TRUE(m_player.Play(above));
    EXPECT_EQ(atFullScale->m_wRefCount, 1) << "the previous source was let go";
    EXPECT_NE(dynamic_cast<LLimiter*>(m_player.m_chain.Source().Get()), nullptr);
    EXPECT_EQ(above->m_wRefCount, 2) << "the caller's and the limiter's";
    m_player.Stop();
    EXPECT_EQ(above->m_wRefCount, 1);
}

TEST_F(SoundPlayerTest, MappedOpenIsTriedWhenTheDirectOneFails)
{
    m_script.m_bRefuseDirect = true;
    ASSERT_TRUE(m_player.Play(Counting(44100, 2, -1)));
    const auto opens = m_script.Opens();
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_FALSE(opens[0].bMapped);
    EXPECT_TRUE(opens[1].bMapped);
    EXPECT_TRUE(PumpUntil([&] { return m_script.Queued() == LSoundPlayer::kSlotCount; })) << "playback proceeds";
}

TEST_F(SoundPlayerTest, RestartAndStopReportInOrder)
{
    m_player.Stop();  // idle: nothing
    EXPECT_TRUE(m_listener.events.empty());
    ASSERT_TRUE(m_player.Play(Counting(44100, 2, -1)));
    ASSERT_TRUE(m_player.Play(Counting(44100, 1, 441000)));
    EXPECT_EQ(m_listener.events, (std::vector<LEvent>{{'S', 0}, {'P', 0}, {'X', 0}, {'S', 0}, {'P', 0}}));
    m_player.Stop();
    m_player.Stop();
    EXPECT_EQ(m_listener.Count('X'), 2) << "once per stop that found the player playing";
    EXPECT_TRUE(m_listener.bCookieOk);
    ExpectIdle();
    // A notification that arrives after the stop finds nothing to report.
    const auto nBefore = m_listener.events.size();
    PostMessageW(m_player.m_hNotifyWnd, WM_USER, 0, 0);
    PumpPending();
    EXPECT_EQ(m_listener.events.size(), nBefore);
}

// Positions follow the blocks the device hands back, not those rendered ahead; the queue is filled
// at priority 5 and refilled at priority 1, set once.
TEST_F(SoundPlayerTest, PositionsFollowWhatWasPlayed)
{
    ASSERT_TRUE(m_player.Play(Counting(44100, 2, 44100 * 60)));
    ASSERT_TRUE(PumpUntil([&] { return m_script.Queued() == LSoundPlayer::kSlotCount; }));
    ASSERT_TRUE(PumpUntil([&] {
        EnterCriticalSection(&m_player.m_cs);
        const bool b = m_player.m_nIdleCount > 0;
        LeaveCriticalSection(&m_player.m_cs);
        return b;
    }));
    EXPECT_EQ(GetThreadPriorityHistory(m_player.m_hThread), (std::vector<int>{5, 1}));
    EXPECT_EQ(m_listener.events, (std::vector<LEvent>{{'S', 0}, {'P', 0}}));
    for (int k = 1; k <= 3; ++k) {
        ASSERT_EQ(m_script.Complete(1), 1);
        ASSERT_TRUE(PumpUntil([&] { return m_listener.Count('P') == k + 1; }));
        EXPECT_EQ(m_listener.events.back().nTime, 1000 * k);
    }
    ASSERT_TRUE(PumpUntil([&] { return m_script.Queued() == LSoundPlayer::kSlotCount; }));
    EXPECT_EQ(m_script.Blocks().size(), 73u) << "each returned slot refilled once";
    EXPECT_EQ(GetThreadPriorityHistory(m_player.m_hThread), (std::vector<int>{5, 1}));
}

// A stalled device: the 281st idle pass in a row raises PN_END, the 280th does not; the player
// then stops itself, reporting the fault, not the source's whole length.
TEST_F(SoundPlayerTest, StallEndsPlaybackOnThe281stIdlePass)
{
    m_player.m_dwIdleWaitMs = INFINITE;  // each idle pass waits until the test wakes it
    ASSERT_TRUE(m_player.Play(Counting(44100, 1, 44100 * 30)));
    auto idleCount = [&] {
        EnterCriticalSection(&m_player.m_cs);
        const int n = m_player.m_nIdleCount;
        LeaveCriticalSection(&m_player.m_cs);
        return n;
    };
    auto notify = [&] {
        EnterCriticalSection(&m_player.m_cs);
        const WORD w = m_player.m_wNotify;
        LeaveCriticalSection(&m_player.m_cs);
        return w;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int n = 1; n <= 281; ++n) {
        while (idleCount() < n && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_EQ(idleCount(), n);
        if (n == 280) {
            EXPECT_EQ(notify() & PN_END, 0) << "not yet at the 280th";
        }
        if (n < 281)
            SetEvent(m_player.m_hDoneEvent);  // a wake-up without any block coming back
    }
    EXPECT_NE(notify() & PN_END, 0);
    EXPECT_EQ(m_script.Blocks().size(), 70u);
    // The stop request reaches the worker inside its (endless) idle wait: it leaves the loop and
    // resets the device itself, before Stop does.
    ASSERT_TRUE(PumpUntil([&] { return !m_player.IsPlaying(); }));
    EXPECT_EQ(m_script.m_nResets, 2);
    EXPECT_EQ(m_listener.events, (std::vector<LEvent>{{'S', 0}, {'P', 0}, {'F', PF_NOT_RESPONDING}, {'X', 0}}));
    ExpectIdle();
}

// A device whose output is lost ends playback at once, without waiting for the stall rule: the
// fault, then the stop, and the last position reported stays the last one heard. Play works again
// afterwards on a new device.
TEST_F(SoundPlayerTest, LostOutputEndsPlaybackWithTheFault)
{
    ASSERT_TRUE(m_player.Play(Counting(44100, 2, -1)));
    ASSERT_TRUE(PumpUntil([&] { return m_script.Queued() == LSoundPlayer::kSlotCount; }));
    for (int k = 1; k <= 2; ++k) {
        ASSERT_EQ(m_script.Complete(1), 1);
        ASSERT_TRUE(PumpUntil([&] { return m_listener.Count('P') == k + 1; }));
    }
    m_script.LoseOutput();
    ASSERT_TRUE(PumpUntil([&] { return !m_player.IsPlaying(); }));
    EXPECT_EQ(m_listener.events,
              (std::vector<LEvent>{{'S', 0}, {'P', 0}, {'P', 1000}, {'P', 2000}, {'F', PF_LOST}, {'X', 0}}));
    ExpectIdle();
    m_script.m_dwKeepOpenMs = 60000;
    ASSERT_TRUE(m_player.Play(Counting(44100, 2, -1)));
    EXPECT_EQ(m_script.Opens().size(), 2u) << "a lost device is never taken up again";
    EXPECT_TRUE(PumpUntil([&] { return m_script.Queued() == LSoundPlayer::kSlotCount; }));
}

// Positions count the frames heard from where the source stood, from 0 up, whether or not the
// source counts its own position (a continuous one, alone or behind a limiter, does not).
TEST_F(SoundPlayerTest, PositionsCountUpFromZeroForEverySource)
{
    struct LCase {
        const char* pszWhat;
        std::int32_t nLength;
        std::int32_t nPeak;
    } cases[] = {
        {"timed", 44100 * 60, kFullScale},
        {"continuous", -1, kFullScale},
        {"continuous behind the limiter", -1, kFullScale * 2},
    };
    for (const LCase& c : cases) {
        m_script.Clear();
        m_listener.events.clear();
        ASSERT_TRUE(m_player.Play(Counting(44100, 1, c.nLength, c.nPeak))) << c.pszWhat;
        ASSERT_TRUE(PumpUntil([&] { return m_script.Queued() == LSoundPlayer::kSlotCount; })) << c.pszWhat;
        for (int k = 1; k <= 3; ++k) {
            ASSERT_EQ(m_script.Complete(1), 1);
            ASSERT_TRUE(PumpUntil([&] { return m_listener.Count('P') == k + 1; })) << c.pszWhat;
        }
        EXPECT_EQ(m_listener.events, (std::vector<LEvent>{{'S', 0}, {'P', 0}, {'P', 1000}, {'P', 2000}, {'P', 3000}}))
            << c.pszWhat;
        m_player.Stop();
    }
}

// A restart on the same device and format takes up the device kept open at the stop: nothing of
// the old sound is left queued, and the new sound's first block is the first one written to it.
// Another format or device closes the kept one and opens anew.
TEST_F(SoundPlayerTest, RestartTakesUpTheKeptDevice)
{
    m_script.m_dwKeepOpenMs = 60000;
    m_script.m_devices = {{3, "USB Audio", "ALSA", "USB Audio", false}};
    ASSERT_TRUE(m_player.Play(Counting(44100, 2, -1)));
    ASSERT_TRUE(PumpUntil([&] { return m_script.Queued() == LSoundPlayer::kSlotCount; }));
    const std::size_t nOldBlocks = m_script.Blocks().size();
    ASSERT_TRUE(m_player.Play(Counting(44100, 2, -1)));
    EXPECT_EQ(m_script.Opens().size(), 1u);
    EXPECT_EQ(m_script.m_nReuses, 1);
    EXPECT_EQ(m_script.m_nCloses, 0);
    ASSERT_TRUE(PumpUntil([&] { return m_script.Queued() == LSoundPlayer::kSlotCount; }));
    EXPECT_EQ(Int16At(m_script.Blocks(), nOldBlocks, 0), 1) << "the new sound from its first sample";
    ASSERT_EQ(m_script.Complete(1), 1);
    ASSERT_TRUE(PumpUntil([&] { return m_listener.events.back() == LEvent{'P', 1000}; }));

    struct LCase {
        const char* pszWhat;
        std::int32_t nRate;
        BYTE bChannels;
        UINT nDevice;
    } cases[] = {
        {"another rate", 48000, 2, 0},
        {"another channel count", 48000, 1, 0},
        {"another device", 48000, 1, WaveOutDeviceId(3)},
    };
    int nCloses = 0;
    for (const LCase& c : cases) {
        m_player.SetDevice(c.nDevice);
        ASSERT_TRUE(m_player.Play(Counting(c.nRate, c.bChannels, -1))) << c.pszWhat;
        EXPECT_EQ(m_script.m_nCloses, ++nCloses) << c.pszWhat;
        const auto opens = m_script.Opens();
        EXPECT_EQ(opens.back().uDeviceID, c.nDevice) << c.pszWhat;
        EXPECT_EQ(opens.back().format.nSamplesPerSec, static_cast<DWORD>(c.nRate)) << c.pszWhat;
    }
    m_player.Stop();
    EXPECT_TRUE(m_script.IsOpen()) << "kept for reuse";
    WaveOutWaitIdle(1000);
    EXPECT_FALSE(m_script.IsOpen()) << "closed at the program's end";
    EXPECT_EQ(m_script.m_nCloses, 4);

    // A device that is not listed cannot be opened.
    m_player.SetDevice(WaveOutDeviceId(7));
    EXPECT_FALSE(m_player.Play(Counting(44100, 2, -1)));
}

// Timed sounds end by themselves once every block has been played; what reaches the device is
// exactly the source's frames, converted, in order.
TEST_F(SoundPlayerTest, TimedSoundsEndAfterTheirLastBlock)
{
    struct LCase {
        const char* pszWhat;
        BYTE bChannels;
        std::int32_t nFrames;
        std::vector<DWORD> blockBytes;
        std::vector<LEvent> events;  // all the listener hears, where it does not depend on timing
    } cases[] = {
        {"no frames", 1, 0, {}, {{'S', 0}, {'P', 0}, {'P', 0}, {'X', 0}}},
        // PN_POSITION and PN_END come from the same pass: only the final length is reported.
        {"shorter than a buffer, mono", 1, 1000, {2000}, {{'S', 0}, {'P', 0}, {'P', 226}, {'X', 0}}},
        {"one frame short of two buffers, stereo", 2, 8819, {17640, 17636}, {}},
        {"exactly ten buffers, stereo", 2, 44100, std::vector<DWORD>(10, 17640), {}},
    };
    for (const LCase& c : cases) {
        m_script.Clear();
        m_listener.events.clear();
        ASSERT_TRUE(m_player.Play(Counting(44100, c.bChannels, c.nFrames))) << c.pszWhat;
        // Hand blocks back one at a time, as the device would.
        ASSERT_TRUE(PumpUntil([&] {
            m_script.Complete(1);
            return !m_player.IsPlaying();
        })) << c.pszWhat;
        const auto blocks = m_script.Blocks();
        std::vector<DWORD> sizes;
        for (const auto& b : blocks)
            sizes.push_back(static_cast<DWORD>(b.size()));
        EXPECT_EQ(sizes, c.blockBytes) << c.pszWhat;
        // The samples count up across blocks: nothing lost, repeated or reordered, channels kept.
        std::int32_t nIndex = 0;
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            for (std::size_t i = 0; i < blocks[b].size() / 2; ++i) {
                if (Int16At(blocks, b, i) != (nIndex++ % 30000) + 1) {
                    ADD_FAILURE() << c.pszWhat << ": block " << b << " sample " << i;
                    b = blocks.size();
                    break;
                }
            }
        }
        // The final report is the whole length, then the stop.
        ASSERT_GE(m_listener.events.size(), 3u) << c.pszWhat;
        const std::size_t n = m_listener.events.size();
        EXPECT_EQ(m_listener.events[n - 2], (LEvent{'P', LSoundPlayer::FramesToTime(c.nFrames, 44100)})) << c.pszWhat;
        EXPECT_EQ(m_listener.events[n - 1], (LEvent{'X', 0})) << c.pszWhat;
        EXPECT_EQ(m_listener.Count('S'), 1);
        if (!c.events.empty()) {
            EXPECT_EQ(m_listener.events, c.events) << c.pszWhat;
        }
        ExpectIdle();
    }
}

// Every slot that comes back carries its position; the last one's comes as the final length.
TEST_F(SoundPlayerTest, TenBufferSoundPublishesEachPlayedBlock)
{
    ASSERT_TRUE(m_player.Play(Counting(44100, 1, 44100)));
    ASSERT_TRUE(PumpUntil([&] { return m_script.Blocks().size() == 10u; }));
    for (int k = 1; k <= 9; ++k) {
        m_script.Complete(1);
        ASSERT_TRUE(PumpUntil([&] { return m_listener.Count('P') == k + 1; }));
    }
    EXPECT_TRUE(m_player.IsPlaying());
    for (std::size_t i = 10; i < 70; ++i)
        EXPECT_EQ(static_cast<DWORD>(m_player.m_slots[i].hdr.dwUser), LSoundPlayer::kNoPosition);
    m_script.Complete(1);
    ASSERT_TRUE(PumpUntil([&] { return !m_player.IsPlaying(); }));
    std::vector<LEvent> expected{{'S', 0}, {'P', 0}};
    for (int k = 1; k <= 10; ++k)
        expected.push_back({'P', 1000 * k});
    expected.push_back({'X', 0});
    EXPECT_EQ(m_listener.events, expected);
}

// 1000 random Play and Stop calls against a device that plays on its own thread, with the user-
// interface thread serving notifications in between: the player never loses count of its listener
// calls, its references or the device.
TEST_F(SoundPlayerTest, StormOfRandomPlayAndStop)
{
    m_script.m_mode = LWaveOutScript::kPaced;
    m_script.m_dwPaceMs = 1;
    std::mt19937 rng(20261213);
    std::vector<LSourceRef> kept;
    int nStarted = 0;
    for (int i = 0; i < 1000; ++i) {
        switch (rng() % 4) {
        case 0:
        case 1: {
            const std::int32_t nLength = static_cast<std::int32_t>(rng() % 3 == 0 ? -1 : rng() % 20000);
            const std::int32_t nPeak = rng() % 2 ? kFullScale : kDeclaredPeak;
            LSourceRef source = Counting(rng() % 2 ? 44100 : 8000, static_cast<BYTE>(1 + rng() % 2), nLength, nPeak);
            ASSERT_TRUE(m_player.Play(source));
            ++nStarted;
            if (rng() % 8 == 0)
                kept.push_back(source);
            break;
        }
        case 2:
            m_player.Stop();
            break;
        default:
            for (int k = static_cast<int>(rng() % 5); k > 0; --k) {
                PumpPending();
                Sleep(1);
            }
            break;
        }
    }
    m_player.Stop();
    PumpPending();
    EXPECT_EQ(m_listener.Count('S'), nStarted);
    EXPECT_EQ(m_listener.Count('X'), nStarted) << "every start ended in exactly one stop";
    for (const LSourceRef& s : kept)
        EXPECT_EQ(s->m_wRefCount, 1) << "only the test's own copy is left";
    const auto opens = m_script.Opens();
    EXPECT_EQ(static_cast<int>(opens.size()), nStarted);
    EXPECT_EQ(m_script.m_nCloses, nStarted);
    ExpectIdle();
}

} // namespace

namespace {

// The 16-bit samples of the blocks the player queued, from block nFirst on, joined.
std::vector<std::int16_t> QueuedSamples(const std::vector<std::vector<BYTE>>& blocks, std::size_t nFirst = 0)
{
    std::vector<std::int16_t> samples;
    for (std::size_t b = nFirst; b < blocks.size(); ++b) {
        const std::size_t n = samples.size();
        samples.resize(n + blocks[b].size() / 2);
        std::memcpy(samples.data() + n, blocks[b].data(), blocks[b].size());
    }
    return samples;
}

// The 16-bit samples the device played, at its gain.
std::vector<std::int16_t> HeardSamples(const std::vector<BYTE>& heard)
{
    std::vector<std::int16_t> samples(heard.size() / 2);
    std::memcpy(samples.data(), heard.data(), samples.size() * 2);
    return samples;
}

} // namespace

// What render writes is what the player plays: the output chain over a few sounds (limited
// tones, a sweep, noise, stereo), at 0 dB and below, against the sound the device played.
TEST_F(SoundPlayerTest, RenderGivesThePlayersBlocks)
{
    ToneDefinition sixteen;
    sixteen.bToneCount = 16;
    for (int i = 0; i < 16; ++i)
        sixteen.dStartFreq[i] = 100.0 + 97.0 * i;
    ToneDefinition sweep;
    sweep.wFlags = TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION | TDF_STEREO;
    sweep.bWaveform = WF_SQUARE;
    sweep.dwDurationMs = 250;
    sweep.dEndFreq[0] = 8000.0;
    sweep.dStartFreqRight[0] = 50.0;
    ToneDefinition stereo;
    stereo.wFlags = TDF_STEREO | TDF_VARIABLE_AMPLITUDE;
    stereo.bWaveform = WF_TRIANGULAR;
    stereo.bToneCount = 2;
    stereo.dStartFreqRight[1] = 333.0;
    stereo.cRelativeDb[1] = -9;
    // Noise with a fixed seed: the factory seeds it with the time, which may move between the two.
    const auto tones = [](const ToneDefinition& def) { return [def] { return LSourceRef(new LToneSource(def)); }; };
    const struct {
        const char* pszWhat;
        std::function<LSourceRef()> make;
        int nHalfDb;
        bool bTimed;
    } cases[] = {{"16 limited sines", tones(sixteen), 0, false},
                 {"stereo log sweep, timed", tones(sweep), 0, true},
                 {"white noise", [] { return LSourceRef(new LWhiteNoiseSource(0, 1234)); }, 0, false},
                 {"pink noise at -6 dB", [] { return LSourceRef(new LPinkNoiseSource(0, 99)); }, -12, false},
                 {"stereo tones", tones(stereo), 0, false},
                 {"stereo tones at -6 dB", tones(stereo), -12, false},
                 {"16 limited sines at -60 dB", tones(sixteen), -120, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        m_script.Clear();
        m_player.SetOutputLevel(c.nHalfDb);
        ASSERT_TRUE(m_player.Play(c.make()));
        const bool bTimed = c.bTimed;
        ASSERT_TRUE(PumpUntil([&] { return bTimed ? m_script.Blocks().size() == 3 : m_script.Queued() == LSoundPlayer::kSlotCount; }));
        m_script.Complete(5);
        const std::vector<std::int16_t> heard = HeardSamples(m_script.Heard());
        m_player.Stop();

        LOutputChain chain;
        ASSERT_TRUE(chain.Build(c.make(), c.nHalfDb));
        std::vector<std::int16_t> samples;
        ASSERT_TRUE(chain.RenderTo(bTimed ? chain.RemainingFrames() : 5 * 4410, [&](const std::int16_t* p, std::int32_t n) {
            samples.insert(samples.end(), p, p + static_cast<std::ptrdiff_t>(n) * chain.Channels());
            return true;
        }));
        ASSERT_EQ(samples.size(), heard.size());
        EXPECT_TRUE(samples == heard) << "render and player differ";
    }
    m_player.SetOutputLevel(kOutputLevelMax);
}

// A level change while playing: no restart (one open, no reset, no stop), and it acts on the
// very next sound the device plays, not after the blocks already queued: the next block played
// ramps over 441 frames to the new gain and holds it; mute ends in silence. The blocks queued stay
// at 0 dB; the tap gives what is heard. Levels are clamped; a Play starts at the level set,
// unramped.
TEST_F(SoundPlayerTest, LevelChangesWhilePlayingWithoutARestart)
{
    for (auto [nSet, nGot] : {std::pair{5, 0}, std::pair{-500, kOutputLevelMute}, std::pair{-13, -13}, std::pair{0, 0}}) {
        m_player.SetOutputLevel(nSet);
        EXPECT_EQ(m_player.OutputLevel(), nGot) << nSet;
    }

    ASSERT_TRUE(m_player.Play(Counting(44100, 1, -1)));
    ASSERT_TRUE(PumpUntil([&] { return m_script.Queued() == LSoundPlayer::kSlotCount; }));
    ASSERT_EQ(m_script.Complete(1), 1);
    m_player.SetOutputLevel(-12);  // -6 dB
    ASSERT_EQ(m_script.Complete(1), 1);
    m_player.SetOutputLevel(kOutputLevelMute);
    ASSERT_EQ(m_script.Complete(1), 1);
    ASSERT_TRUE(PumpUntil([&] { return m_script.Blocks().size() == LSoundPlayer::kSlotCount + 3; }));
    PumpPending();

    EXPECT_EQ(m_script.Opens().size(), 1u);
    EXPECT_EQ(m_script.m_nResets, 0);
    EXPECT_EQ(m_listener.Count('S'), 1);
    EXPECT_EQ(m_listener.Count('X'), 0);
    // The counting source's frame f plays as f % 30000 + 1 at 0 dB.
    const auto original = [](std::int64_t f) { return static_cast<double>(f % 30000 + 1); };
    const std::vector<std::int16_t> queued = QueuedSamples(m_script.Blocks());
    for (std::int64_t f = 0; f < 73 * 4410; f += 997)
        ASSERT_EQ(queued[static_cast<std::size_t>(f)], original(f)) << "queued at 0 dB, frame " << f;
    const std::vector<std::int16_t> heard = HeardSamples(m_script.Heard());
    ASSERT_EQ(heard.size(), 3u * 4410);
    for (std::int64_t f = 0; f < 4410; f += 7)
        ASSERT_EQ(heard[static_cast<std::size_t>(f)], original(f)) << "0 dB until the change, frame " << f;
    const std::int64_t nChange = 4410;
    double dLastRatio = 1.0;
    for (std::int64_t k = 0; k < 4410; ++k) {
        const double dGot = heard[static_cast<std::size_t>(nChange + k)];
        if (k < 441) {
            const double dWant = 1.0 - (1.0 - 0.501187) * (k + 1) / 441.0;
            ASSERT_NEAR(dGot, dWant * original(nChange + k), 1.0) << "ramp frame " << k;
            ASSERT_LE(dGot / original(nChange + k), dLastRatio + 1e-3);
            dLastRatio = dGot / original(nChange + k);
        } else {
            ASSERT_NEAR(dGot, 0.501187 * original(nChange + k), 1.0) << "frame " << k;
        }
    }
    const std::int64_t nMute = nChange + 4410;
    EXPECT_GT(heard[static_cast<std::size_t>(nMute + 100)], 0) << "ramping down";
    for (std::int64_t k = 440; k < 4410; ++k)
        ASSERT_EQ(heard[static_cast<std::size_t>(nMute + k)], 0) << "muted, frame " << k;

    // The tap ends where the player has rendered and gives those frames as they will be heard.
    const LSampleTap& tap = m_player.Tap();
    EXPECT_EQ(tap.Channels(), 1);
    EXPECT_EQ(tap.WrittenEnd(), 73 * 4410);
    std::vector<std::int16_t> tapped(4410);
    ASSERT_EQ(tap.ReadFrames(tapped.data(), 4410, 73 * 4410), 4410);
    EXPECT_TRUE(std::all_of(tapped.begin(), tapped.end(), [](std::int16_t x) { return x == 0; })) << "muted";
    m_player.SetOutputLevel(-12);
    ASSERT_EQ(tap.ReadFrames(tapped.data(), 4410, 73 * 4410), 4410);
    for (std::int64_t k = 0; k < 4410; k += 7)
        ASSERT_NEAR(tapped[static_cast<std::size_t>(k)], 0.501187 * original(72 * 4410 + k), 1.0) << "frame " << k;
    m_player.Stop();

    // The next sound starts at the level set, with no ramp from 0 dB.
    m_script.Clear();
    ASSERT_TRUE(m_player.Play(Counting(44100, 1, -1)));
    ASSERT_TRUE(PumpUntil([&] { return !m_script.Blocks().empty(); }));
    ASSERT_EQ(m_script.Complete(1), 1);
    const std::vector<std::int16_t> first = HeardSamples(m_script.Heard());
    ASSERT_EQ(first.size(), 4410u);
    for (std::int64_t f = 0; f < 4410; f += 7)
        ASSERT_NEAR(first[static_cast<std::size_t>(f)], 0.501187 * original(f), 1.0) << "frame " << f;
    m_player.Stop();
    m_player.SetOutputLevel(kOutputLevelMax);
}
