/*
 * Drives the public wave-out calls against a scripted device that SetUp installs with
 * SetWaveOutScript. The script records opens, written blocks, reuses and closes, and can refuse an
 * open, fail a preparation, complete blocks, pace itself or lose its output. Most tests open the
 * default output with an event through Open, fill slots with samples, prepare and write them, then
 * check header flags, the event and the script's records. TearDown waits for idle before removing
 * the script, because a device kept for reuse may still use it.
 */
#include "platform/audio/wave_out_api.h"

#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/kernel_api.h"
#include "platform/testing/wave_out_script.h"

namespace {

// Builds a playable format: stereo at 44100 gives nBlockAlign 4 and nAvgBytesPerSec 176400.
WAVEFORMATEX Pcm16(WORD nChannels, DWORD nRate = 44100)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = nChannels;
    f.nSamplesPerSec = nRate;
    f.nBlockAlign = static_cast<WORD>(nChannels * 2);
    f.nAvgBytesPerSec = nRate * f.nBlockAlign;
    f.wBitsPerSample = 16;
    return f;
}

class WaveOutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetWaveOutScript(&m_script);
        // Manual reset (TRUE), so a signal stays set until ResetEvent and a zero-timeout wait can
        // tell whether any block came back since then.
        m_hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    void TearDown() override
    {
        WaveOutWaitIdle(1000);  // closes a device kept for reuse while the script still exists
        SetWaveOutScript(nullptr);
        CloseHandle(m_hEvent);
    }
    // Opens device 0 in stereo with this test's event. fdwExtra adds flags such as WAVE_MAPPED. A
    // failed open is recorded as a test failure and gives a null handle.
    HWAVEOUT Open(DWORD fdwExtra = 0)
    {
        const WAVEFORMATEX f = Pcm16(2);
        HWAVEOUT h = nullptr;
        EXPECT_EQ(waveOutOpen(&h, 0, &f, reinterpret_cast<DWORD_PTR>(m_hEvent), 0, CALLBACK_EVENT | fdwExtra),
                  MMSYSERR_NOERROR);
        return h;
    }
    // The header points into data, so Fill sets lpData again after each assign; the assign may
    // move the samples. dwBufferLength is in bytes: 8 samples make 16.
    struct LSlot {
        std::vector<short> data;
        WAVEHDR hdr{};
    };
    static void Fill(LSlot& s, std::size_t nSamples, short value)
    {
        s.data.assign(nSamples, value);
        s.hdr.lpData = reinterpret_cast<LPSTR>(s.data.data());
        s.hdr.dwBufferLength = static_cast<DWORD>(nSamples * 2);
    }

    LWaveOutScript m_script;
    HANDLE m_hEvent = nullptr;
};

TEST_F(WaveOutTest, OpenChecksFormatDeviceAndCallback)
{
    HWAVEOUT h = nullptr;
    WAVEFORMATEX f = Pcm16(2);
    struct LCase {
        const char* pszWhat;
        UINT nDevice;
        WORD nBits;
        WORD nChannels;
        DWORD fdw;
        MMRESULT expected;
    } cases[] = {
        {"8-bit", 0, 8, 2, CALLBACK_NULL, WAVERR_BADFORMAT},
        {"three channels", 0, 16, 3, CALLBACK_NULL, WAVERR_BADFORMAT},
        {"device beyond any index", 5000, 16, 2, CALLBACK_NULL, MMSYSERR_BADDEVICEID},
        {"event flag without an event", 0, 16, 2, CALLBACK_EVENT, MMSYSERR_INVALPARAM},
        {"window callback", 0, 16, 2, 0x00010000u, MMSYSERR_INVALFLAG},
        {"format query", 0, 16, 2, WAVE_FORMAT_QUERY, MMSYSERR_NOERROR},
    };
    for (const LCase& c : cases) {
        f = Pcm16(c.nChannels);
        f.wBitsPerSample = c.nBits;
        EXPECT_EQ(waveOutOpen(&h, c.nDevice, &f, 0, 0, c.fdw), c.expected) << c.pszWhat;
    }
    // Every case returns before a device is made (the query returns early), so the script records
    // no open.
    EXPECT_TRUE(m_script.Opens().empty()) << "nothing reached the device";
    EXPECT_EQ(waveOutReset(nullptr), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOutTest, ScriptRefusesTheDirectOpenAndTakesTheMappedOne)
{
    // The script refuses an open without mapping; the second open adds WAVE_MAPPED on device 0,
    // which may fall back.
    m_script.m_bRefuseDirect = true;
    const WAVEFORMATEX f = Pcm16(1, 22050);
    HWAVEOUT h = nullptr;
    EXPECT_NE(waveOutOpen(&h, 0, &f, reinterpret_cast<DWORD_PTR>(m_hEvent), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
    EXPECT_FALSE(m_script.IsOpen());
    ASSERT_EQ(waveOutOpen(&h, 0, &f, reinterpret_cast<DWORD_PTR>(m_hEvent), 0, CALLBACK_EVENT | WAVE_MAPPED),
              MMSYSERR_NOERROR);
    const auto opens = m_script.Opens();
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_FALSE(opens[0].bAccepted);
    EXPECT_TRUE(opens[1].bMapped && opens[1].bAccepted);
    EXPECT_EQ(opens[1].format.nSamplesPerSec, 22050u);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

// A block is copied when written, handed back in order only when the device has played it, and
// cannot be unprepared or closed over while it is queued.
TEST_F(WaveOutTest, BlocksAreCopiedAndHandedBackInOrder)
{
    HWAVEOUT h = Open();
    LSlot a, b;
    Fill(a, 8, 100);
    Fill(b, 4, -7);
    // Writing a header that was never prepared is refused before anything is queued.
    EXPECT_EQ(waveOutWrite(h, &a.hdr, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(h, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutPrepareHeader(h, &b.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutWrite(h, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutWrite(h, &b.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    // The first block was written with 100s. If the device read this memory later, blocks[0] would
    // hold zeros instead.
    a.data.assign(8, 0);  // the caller's memory may change once written
    EXPECT_EQ(WaveHeaderFlags(a.hdr) & (WHDR_DONE | WHDR_INQUEUE | WHDR_PREPARED), WHDR_INQUEUE | WHDR_PREPARED);
    // While a is queued, writing it again, unpreparing it and closing the device are all refused.
    EXPECT_EQ(waveOutWrite(h, &a.hdr, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(h, &a.hdr, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(h), WAVERR_STILLPLAYING);
    // Nothing has been handed back yet, so the event is still unsignalled.
    EXPECT_EQ(WaitForSingleObject(m_hEvent, 0), WAIT_TIMEOUT);

    // Completes only the first block, so a is done and b stays queued.
    EXPECT_EQ(m_script.Complete(1), 1);
    EXPECT_EQ(WaitForSingleObject(m_hEvent, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(WaveHeaderFlags(a.hdr) & WHDR_DONE);
    EXPECT_FALSE(WaveHeaderFlags(b.hdr) & WHDR_DONE);
    const auto blocks = m_script.Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    // The recorded block is bytes: 16 bytes make 8 shorts.
    std::vector<short> first(blocks[0].size() / 2);
    std::memcpy(first.data(), blocks[0].data(), blocks[0].size());
    EXPECT_EQ(first, std::vector<short>(8, 100));
    // b was filled with 4 samples, so 8 bytes.
    EXPECT_EQ(blocks[1].size(), 8u);
    EXPECT_EQ(waveOutUnprepareHeader(h, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_FALSE(WaveHeaderFlags(a.hdr) & WHDR_PREPARED);

    // A block longer than the header was prepared for is refused.
    Fill(a, 4, 1);
    ASSERT_EQ(waveOutPrepareHeader(h, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    // a was prepared for 4 samples, which is 8 bytes; a length of 9 is more than that and is
    // refused.
    a.hdr.dwBufferLength = 9;
    EXPECT_EQ(waveOutWrite(h, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_INVALPARAM);

    // The reset hands back b, which was still queued.
    EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
    EXPECT_TRUE(WaveHeaderFlags(b.hdr) & WHDR_DONE);
    EXPECT_EQ(waveOutUnprepareHeader(h, &b.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutUnprepareHeader(h, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    EXPECT_EQ(m_script.m_nCloses, 1);
}

TEST_F(WaveOutTest, ResetHandsEveryQueuedBlockBackAndSignals)
{
    HWAVEOUT h = Open();
    std::vector<LSlot> slots(5);
    for (LSlot& s : slots) {
        Fill(s, 16, 3);
        ASSERT_EQ(waveOutPrepareHeader(h, &s.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(h, &s.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    // All five are still queued when the reset comes.
    EXPECT_EQ(m_script.Queued(), 5);
    EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
    EXPECT_EQ(WaitForSingleObject(m_hEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(m_script.Queued(), 0);
    for (LSlot& s : slots) {
        EXPECT_EQ(WaveHeaderFlags(s.hdr) & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
        EXPECT_EQ(waveOutUnprepareHeader(h, &s.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

TEST_F(WaveOutTest, ScriptFailsTheChosenPreparation)
{
    // From the results below, the third preparation (index 2) is the one that fails.
    m_script.m_nFailPrepareAt = 2;
    HWAVEOUT h = Open();
    std::vector<LSlot> slots(4);
    std::vector<MMRESULT> results;
    for (LSlot& s : slots) {
        Fill(s, 4, 0);
        results.push_back(waveOutPrepareHeader(h, &s.hdr, sizeof(WAVEHDR)));
    }
    EXPECT_EQ(results[0], MMSYSERR_NOERROR);
    EXPECT_EQ(results[1], MMSYSERR_NOERROR);
    EXPECT_NE(results[2], MMSYSERR_NOERROR);
    // A failed preparation leaves the header unprepared, and the next preparation still succeeds.
    EXPECT_FALSE(WaveHeaderFlags(slots[2].hdr) & WHDR_PREPARED);
    EXPECT_EQ(results[3], MMSYSERR_NOERROR);
    for (LSlot& s : slots)
        waveOutUnprepareHeader(h, &s.hdr, sizeof(WAVEHDR));
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

// A paced device hands blocks back from its own thread while another thread writes; every block
// comes back, in order, and each return signals the event.
TEST_F(WaveOutTest, PacedDeviceHandsBlocksBackFromItsOwnThread)
{
    // Paced mode: the script's own thread hands a block back about every millisecond while this
    // thread writes.
    m_script.m_mode = LWaveOutScript::kPaced;
    m_script.m_dwPaceMs = 1;
    HWAVEOUT h = Open();
    std::vector<LSlot> slots(3);
    for (LSlot& s : slots) {
        Fill(s, 2, 1);
        ASSERT_EQ(waveOutPrepareHeader(h, &s.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        // Marked done in advance, so each slot counts as free for its first write.
        SetWaveHeaderFlags(s.hdr, WaveHeaderFlags(s.hdr) | WHDR_DONE);
    }
    int nWritten = 0;
    // 60 writes cycle through 3 slots; each slot is written again only after it comes back done.
    for (int n = 0; n < 60; ++n) {
        LSlot& s = slots[n % 3];
        while (!(WaveHeaderFlags(s.hdr) & WHDR_DONE)) {
            // The flag is checked again after the reset. A return that landed between the loop's
            // check and ResetEvent would otherwise leave the wait with no signal.
            ResetEvent(m_hEvent);
            if (!(WaveHeaderFlags(s.hdr) & WHDR_DONE)) {
                ASSERT_EQ(WaitForSingleObject(m_hEvent, 5000), WAIT_OBJECT_0);
            }
        }
        // Each block carries its write number, so block n must begin with n.
        s.data.assign(2, static_cast<short>(n));
        ASSERT_EQ(waveOutWrite(h, &s.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ++nWritten;
    }
    // Hands back whatever is still queued, so every slot can be unprepared.
    waveOutReset(h);
    for (LSlot& s : slots)
        EXPECT_EQ(waveOutUnprepareHeader(h, &s.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    const auto blocks = m_script.Blocks();
    // Every written block reached the script, in the order it was written.
    ASSERT_EQ(static_cast<int>(blocks.size()), nWritten);
    for (int n = 0; n < nWritten; ++n) {
        short v;
        std::memcpy(&v, blocks[n].data(), 2);
        EXPECT_EQ(v, n);
    }
}

// A closed device stays open for its keep time and is then closed by itself; one reopened in time
// is the same device, with nothing queued from before and its new owner's event.
TEST_F(WaveOutTest, ClosedDeviceIsKeptForReuseThenClosedWhenIdle)
{
    // Keep time of 300 ms: long enough for the reopen below to take up the same device.
    m_script.m_dwKeepOpenMs = 300;
    HWAVEOUT h = Open();
    LSlot a;
    Fill(a, 8, 5);
    ASSERT_EQ(waveOutPrepareHeader(h, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutUnprepareHeader(h, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    // After the close the script's output is still open and no close is counted, so the device is
    // being kept.
    EXPECT_TRUE(m_script.IsOpen());
    EXPECT_EQ(m_script.m_nCloses, 0);

    HANDLE hOther = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const WAVEFORMATEX f = Pcm16(2);
    HWAVEOUT h2 = nullptr;
    ASSERT_EQ(waveOutOpen(&h2, 0, &f, reinterpret_cast<DWORD_PTR>(hOther), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
    // Still only one open recorded, and one reuse: the kept device was taken up again.
    EXPECT_EQ(m_script.Opens().size(), 1u);
    EXPECT_EQ(m_script.m_nReuses, 1);
    EXPECT_EQ(m_script.Queued(), 0) << "nothing of the reset blocks is left";
    ResetEvent(m_hEvent);
    Fill(a, 8, 6);
    ASSERT_EQ(waveOutPrepareHeader(h2, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h2, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(m_script.Complete(1), 1);
    EXPECT_EQ(WaitForSingleObject(hOther, 0), WAIT_OBJECT_0) << "the new owner's event";
    EXPECT_EQ(WaitForSingleObject(m_hEvent, 0), WAIT_TIMEOUT) << "not the old owner's";
    ASSERT_EQ(waveOutUnprepareHeader(h2, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(h2), MMSYSERR_NOERROR);
    CloseHandle(hOther);

    // Polls for up to 200 × 10 ms = 2 s for the 300 ms keep time to run out.
    for (int n = 0; n < 200 && m_script.IsOpen(); ++n)
        Sleep(10);
    EXPECT_FALSE(m_script.IsOpen()) << "closed after its keep time";
    EXPECT_EQ(m_script.m_nCloses, 1);
}

// A device whose output is lost says so through its status and signals its owner's event once;
// its queued blocks stay queued until a reset, and it is not kept for reuse.
TEST_F(WaveOutTest, LostOutputShowsInTheStatusAndEndsTheDeviceAtItsClose)
{
    // A keep time of a minute, so a device found closed right after waveOutClose was not kept,
    // rather than merely expired.
    m_script.m_dwKeepOpenMs = 60000;
    HWAVEOUT h = Open();
    EXPECT_EQ(waveOutGetStatus(h), MMSYSERR_NOERROR);
    LSlot a;
    Fill(a, 8, 5);
    ASSERT_EQ(waveOutPrepareHeader(h, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ResetEvent(m_hEvent);
    // The script reports its output lost while one block is queued.
    m_script.LoseOutput();
    EXPECT_EQ(waveOutGetStatus(h), MMSYSERR_NODRIVER);
    EXPECT_EQ(WaitForSingleObject(m_hEvent, 0), WAIT_OBJECT_0);
    // The lost output does not hand the block back; only the reset below does.
    EXPECT_EQ(m_script.Queued(), 1);
    EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutUnprepareHeader(h, &a.hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    EXPECT_FALSE(m_script.IsOpen());
    EXPECT_EQ(m_script.m_nCloses, 1);
    EXPECT_EQ(waveOutGetStatus(nullptr), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOutTest, DevicesAreListedAndOnlyListedOnesOpen)
{
    // The listed indices are 2 and 4. WaveOutDeviceId(3) asks for index 3, which is not listed,
    // while WaveOutDeviceId(2) asks for the first entry.
    m_script.m_devices = {{2, "HDMI 0", "ALSA", "HDMI 0", false}, {4, "pulse", "ALSA", "pulse", true}};
    std::vector<WAVEOUTDEVICEINFO> devices;
    ASSERT_TRUE(WaveOutListDevices(&devices));
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].strName, "pulse");
    EXPECT_TRUE(devices[1].bDefault);
    const WAVEFORMATEX f = Pcm16(1);
    HWAVEOUT h = nullptr;
    EXPECT_NE(waveOutOpen(&h, WaveOutDeviceId(3), &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutOpen(&h, WaveOutDeviceId(2), &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(m_script.Opens().back().uDeviceID, WaveOutDeviceId(2));
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    // 5000 is above the id cap and is refused before the script is asked.
    EXPECT_EQ(waveOutOpen(&h, 5000, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
}

} // namespace
