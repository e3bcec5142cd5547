// LSoundPlayer: plays one sound source at a time on the wave-out device as 16-bit PCM, keeping
// 70 buffers of a tenth of a second queued from a worker thread of its own (ThreadMain), and
// reports to a listener on the user-interface thread through a hidden window. Construction,
// destruction, Play, Stop, IsPlaying, SetListener, SetDevice, SetOutputLevel, OnNotify and reading
// Tap() belong to the user-interface thread (the one that made the player; debug builds check it);
// ThreadMain runs on the worker. Lock order: the player's m_cs, then
// the device's lock, then a kernel object's.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "output/output_chain.h"
#include "output/output_level.h"
#include "output/player_listener.h"
#include "output/sample_tap.h"
#include "output/worker_thread.h"
#include "platform/audio/wave_out_api.h"
#include "platform/windows/window_api.h"
#include "synth/sound_source.h"

inline constexpr WORD PS_PLAYING = 0x0001;         // the device is open and every slot is prepared
inline constexpr WORD PS_RAISE_PRIORITY = 0x0010;  // the worker has yet to raise its priority
inline constexpr WORD PN_POSITION = 0x0001;        // a new position was published
inline constexpr WORD PN_END = 0x0004;             // playback has ended
inline constexpr WORD PN_STALLED = 0x0008;         // with PN_END: the device stopped taking blocks
inline constexpr WORD PN_LOST = 0x0010;            // with PN_END: the device reported its output gone

// One entry of the buffer queue.
struct BufferSlot {
    std::int16_t* pData;  // interleaved 16-bit samples; null while the slot holds no memory
    DWORD nBytes;         // size of pData: frames per buffer x channels x 2, the same for every slot
    WAVEHDR hdr;          // dwUser: the slot's position tag (frames), or kNoPosition
};

class LSoundPlayer : public LThread {
public:
    static constexpr int kSlotCount = 70;
    static constexpr DWORD kNoPosition = 0x80000000u;  // tag of a slot with no position to publish
    static constexpr DWORD kPositionMask = 0x7FFFFFFFu;  // positions wrap to 0 rather than go negative
    static constexpr std::int16_t kStallLimit = 280;   // more idle passes in a row: the device stopped

    LSoundPlayer();
    ~LSoundPlayer() override;

    // Stops what plays, then starts source; true when playback has started. The player takes a
    // reference of its own; the caller keeps its own.
    bool Play(const LSourceRef& source);
    // Stops playback, silencing the device at once; nothing while idle.
    void Stop();
    bool IsPlaying() const { return m_wState.load(std::memory_order_relaxed) != 0; }
    void SetListener(LPlayerListener* pListener, DWORD nCookie)
    {
        m_pListener = pListener;
        m_nCookie = nCookie;
    }
    // The wave-out device id later Plays open (0: the system's default output); what plays goes on.
    void SetDevice(UINT nDevice) { m_nDevice = nDevice; }
    UINT Device() const { return m_nDevice; }
    // Where later Plays send the sound (output/channel_routing.h); what plays goes on as it was.
    void SetChannelRouting(ChannelRouting eRouting) { m_eRouting = eRouting; }
    // Later Plays fade in over the first nFadeMs milliseconds and a timed sound out over its last
    // ones (0: no fade, as without it); what plays goes on as it was.
    void SetFade(std::int32_t nFadeMs) { m_nFadeMs = nFadeMs; }
    // The output level in half-decibels, clamped to [kOutputLevelMute, kOutputLevelMax]. The
    // device applies it as the sound leaves (WaveOutSetGain), not the worker as it fills the
    // queue: what plays follows a change along a 10 ms ramp as soon as the device takes its next
    // sound, without a restart, instead of after the seven seconds queued; later Plays start at it.
    void SetOutputLevel(int nHalfDb);
    int OutputLevel() const { return m_nLevel; }
    // The most recent frames sent to the device, at positions counted as the heard positions
    // are, given at the output level; read on the user-interface thread.
    const LSampleTap& Tap() const { return m_tap; }
    // Turns pending notifications into listener calls; called by the hidden window's procedure.
    void OnNotify();
    static bool PrepareSlot(BufferSlot& slot, HWAVEOUT hWaveOut, int nBytes);
    // Frames at nRate as ten-thousandths of a second: 0 when nRate <= 0; never overflows in between.
    static std::int32_t FramesToTime(std::int32_t nFrames, std::int32_t nRate);
    static LRESULT NotifyWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    // The streaming loop (the worker thread's body).
    void ThreadMain() override;

    // The fields are open for inspection by tests and diagnostics; only the player changes them.
    CRITICAL_SECTION m_cs;        // guards the slots, m_iSlot, m_nPlayPosition, m_wNotify, rendering
    HANDLE m_hDoneEvent;          // manual reset; the device signals it for every block it hands back
    HWND m_hNotifyWnd;            // the hidden notification window; null if it could not be made
    UINT m_nDevice;               // wave-out device id: 0, the system's default output
    LPlayerListener* m_pListener;
    DWORD m_nCookie;
    std::int32_t m_nPlayPosition;  // last position published by the worker, frames since the source's start
    DWORD m_nNextTag;              // position after the last block rendered (frames, kPositionMask)
    std::atomic<WORD> m_wState;    // PS_ flags; read without the lock by IsPlaying
    WORD m_wNotify;                // PN_ flags waiting for the user-interface thread
    LOutputChain m_chain;          // the source playing and its way to PCM; released while idle
    HWAVEOUT m_hWaveOut;
    std::int32_t m_nFrames;        // frames per buffer
    BYTE m_cChannels;
    BufferSlot m_slots[kSlotCount];
    BYTE m_iSlot;                  // the slot the worker looks at next

    // Longest wait of one idle pass, ms. Tests lengthen it to step the worker pass by pass.
    DWORD m_dwIdleWaitMs = 100;
    // Consecutive idle passes so far (the worker's own count, published for tests under m_cs).
    std::int16_t m_nIdleCount = 0;
    // Sound sent to the device: written by the worker after each block (before the device's
    // gain, which the tap's readers apply), read by views.
    LSampleTap m_tap;
    // Frames the tap keeps beyond the queued slots, for a view's window behind the heard position.
    static constexpr std::int32_t kTapWindowFrames = 16384;

private:
    // Stop's steps: worker, device reset, resources, state, listener. bSilence: nothing follows,
    // so the device kept for reuse drops what it still plays (Play's own stop leaves it playing
    // on until the new sound's first block comes).
    void StopPlayback(bool bSilence);
    // Gives back what a failed Play had taken: slot memory, the chain, device.
    void ReleasePlayback();
    // Gives back slot memory, the chain and the device; waits up to nBudgetMs in all for
    // headers the device still holds.
    void ReleaseResources(int nBudgetMs);
    // Debug builds: the caller is the thread that made the player.
    void AssertOwnerThread() const;

    const std::thread::id m_idOwner = std::this_thread::get_id();
    int m_nLevel = kOutputLevelMax;  // half-decibels
    ChannelRouting m_eRouting = CR_BOTH;
    std::int32_t m_nFadeMs = 0;  // ms
};
