// A wave-out device on a PulseAudio-protocol server: one playback stream carrying the program's
// identity, fed from the queue on the main loop's thread whenever the server asks for sound or a
// block is queued while the stream has room (an eventfd wakes the loop: the front calls in with the
// device's lock held, and that lock comes after the loop's). The server holds 700 ms ahead of what
// is heard (kTargetLatencyMs), so a loaded desktop that keeps the loop from running for a few
// hundred ms leaves no gap. A block is handed back once the stream's latency says its last frame has been
// heard, by the owner's thread that waits for its event (the time is set on the event), so the loop
// does not wake for it. Across a reset that new blocks follow soon the stream keeps running: what
// the server holds plays on until the first new block, which is written over the part the server
// has not played yet, so a change is heard at once and with no hole; a reset nothing follows (or a
// stop) flushes and corks the stream. A change of the output gain writes what the server holds
// again, at its place and the new gain. The stream follows the server's moves of it (a user's in a
// mixer, or the server's when its sink went) and tells each once (WaveOutNotice); a stream on a
// device chosen that the server takes along with a change of its default is moved back. A stream
// of a server that went is lost at once and never used again. Any thread.
#pragma once

#include <pulse/pulseaudio.h>

#include <string>
#include <vector>

#include "platform/audio/wave_out_device.h"
#include "platform/kernel/event_api.h"

class LPulseBackend;

class LPulseWaveOut final : public LWaveOutDevice, private LDueAction {
public:
    LPulseWaveOut(LPulseBackend& backend, const WAVEFORMATEX& format, HANDLE hEvent);

    // Connects the stream, waiting for the server at most LPulseBackend::kConnectTimeoutMs.
    MMRESULT Open(bool bMapped) override;
    // Lets go of the stream (what was heard drained, what was reset dropped) and deletes the device.
    void Discard() override;

    // With the main loop's lock held: the server's default or sinks were listed again.
    void OnSinksChangedLocked();

    // Sound the server keeps ahead of the output, ms (its buffer and the sink's together): what the
    // server plays on its own while this process does not run.
    static constexpr int kTargetLatencyMs = 700;
    // How much the server asks for at a time, ms: it holds never less than kTargetLatencyMs -
    // kRequestMs. Each request wakes the loop, and so does the server's release of each write's
    // memory: about seven wakeups a second. A server that adjusts the latency keeps
    // (kTargetLatencyMs - 2 kRequestMs) / 2 = 50 ms of that in its sink.
    static constexpr int kRequestMs = 300;
    // After a change of the output gain, what the server holds this far ahead of its reading, ms,
    // plays on at the old gain (it may be on its way to the sink); the rest is written again.
    static constexpr int kRewriteLeadMs = 40;
    // What the server waits for before it starts playing, ms: the first sound comes soon.
    static constexpr int kStartMs = 20;
    // How long a reset sound is played on, awaiting new blocks, ms: the server holds enough for a
    // loaded desktop's restart of the sound to take a few hundred ms without a hole (a stop
    // silences it at once all the same).
    static constexpr int kDropGraceMs = 300;
    // Longest wait at a close for the server to play out what is heard already, ms.
    static constexpr int kDrainMs = 200;
    // A move to the server's default this soon after the default changed was the server taking the
    // stream along (not a user's move), ms.
    static constexpr int kTakenAlongMs = 2000;

protected:
    DWORD KeepOpenMs() override { return kWaveOutKeepOpenMs; }
    bool CanReuseLocked() override { return !m_bLost && m_pStream != nullptr; }
    void OnReuseLocked() override;
    void SilenceLocked() override;
    void OnQueuedLocked(LWaveBlock& block) override;
    void OnResettingLocked() override;
    void OnResetLocked(bool bUnplayed) override;
    void OnGainChangedLocked() override;
    void OnOwnerEventGone(HANDLE hEvent) override;

private:
    ~LPulseWaveOut() override = default;
    void Wake();
    // On the main loop (its lock held): hands back what was heard, flushes after a reset nothing
    // followed, and feeds the stream.
    void Service();
    void FillLocked(pa_stream* pStream);
    // Writes up to nMax bytes of the queued sound, from as many blocks as fit, in one write: after
    // what was written before, or, the first time after a reset or a reuse, over what the server
    // has not played yet, or, after a change of the output gain, at the place taken back. The
    // bytes written, -1 when the stream failed.
    std::ptrdiff_t WriteBlocksLocked(pa_stream* pStream, std::size_t nMax);
    // The output gain changed: what the server holds beyond kRewriteLeadMs ahead of its reading is
    // taken back from the stream's record (UntakeLocked) to be written again at its place.
    void RewindForGainLocked(pa_stream* pStream);
    // Moves the queue's written position back by up to nBytes; the bytes it moved.
    std::size_t UntakeLocked(std::size_t nBytes);
    static void GainTiming(pa_stream* pStream, int bSuccess, void* pUser);
    // How long, us, until a frame written now is heard; nFallbackUs when the server's timing is not
    // known yet.
    pa_usec_t LatencyUs(pa_stream* pStream, pa_usec_t nFallbackUs) const;
    void ArmTimerLocked();
    // With the device's lock held: the front block's time set on the owner's event, so that the
    // owner's waiting thread hands it back (OnDue) rather than the loop waking to do it.
    void ArmDueLocked();
    // On the owner's waiting thread: hands back what has been heard and signals the owner.
    void OnDue() override;
    // With the device's lock held, on the loop: the stream takes the name of what plays now
    // (WaveOutMediaName), when that changed.
    void RenameLocked(pa_stream* pStream);
    // Hands back the written blocks heard by now; whether there were any.
    bool HandBackHeardLocked();
    void EndStream();
    std::size_t Bytes(int nMs) const;
    static void StreamState(pa_stream* pStream, void* pUser);
    static void StreamRequest(pa_stream* pStream, size_t nBytes, void* pUser);
    static void StreamUnderflow(pa_stream* pStream, void* pUser);
    static void StreamMoved(pa_stream* pStream, void* pUser);
    // On the main loop, once the sinks are listed after a move: tells it, takes the device chosen
    // to where a user moved the sound, or moves it back where the server took it along with its
    // default.
    void FollowMoveLocked();
    // Tells the owner (WaveOutNotice) where the sound plays now.
    void TellLocked(const std::string& text) const;
    static void WakeEvent(pa_mainloop_api* pApi, pa_io_event* pEvent, int fd, pa_io_event_flags_t eFlags, void* pUser);
    static void TimerEvent(pa_mainloop_api* pApi, pa_time_event* pEvent, const struct timeval* pTime, void* pUser);

    LPulseBackend& m_backend;
    const pa_sample_spec m_spec;  // the stream's format (asking the stream costs a system call each time)
    // Touched on the main loop or with its lock held.
    pa_stream* m_pStream = nullptr;
    pa_io_event* m_pWakeEvent = nullptr;
    pa_time_event* m_pTimer = nullptr;
    std::chrono::steady_clock::time_point m_timerAt = std::chrono::steady_clock::time_point::max();  // when it fires
    int m_nWakeFd = -1;
    bool m_bCorked = false;
    std::string m_strSink;             // the sink the stream plays on now (the server's name)
    std::string m_strSinkDescription;  // and what the desktop calls it
    bool m_bChosen = false;            // the sink was chosen (opened by its id, or moved there by a
                                       // user), not the default's
    std::string m_strDefaultSeen;      // the server's default sink when the stream last looked
    std::chrono::steady_clock::time_point m_defaultChangedAt{};  // when that last changed
    bool m_bMoved = false;             // the server moved the stream; told once the sinks are listed
    std::string m_strMovedFrom;        // the sink it was on before that move
    std::string m_strMovedFromDescription;
    std::string m_strMovingBack;       // the sink the stream is being moved back to
    std::string m_strGone;             // a sink the stream was on that went (told), until it returns
    std::string m_strGoneDescription;
    // Guarded by the device's lock.
    std::size_t m_nWritten = 0;         // front blocks the stream has taken whole, waiting to be heard
    bool m_bDrop = false;               // a reset took back blocks not yet heard
    std::chrono::steady_clock::time_point m_dropAt{};  // when the stream is flushed, unless new blocks come
    bool m_bPlayedSome = false;         // a block reached the stream since the last reset
    bool m_bRanDry = false;             // since then the stream ran out of sound
    bool m_bDrainAsked = false;         // every queued block is written and the server was told
    bool m_bRoomLeft = false;           // the last feed had room for more than was queued
    bool m_bReplace = false;            // the next write goes over what the server has not played
    bool m_bRegain = false;             // the gain changed: rewrite once the server's position is known
    bool m_bRename = false;             // taken up again: the stream's name follows what plays now
    std::string m_strMediaName;         // the name the stream shows
    bool m_bRewrite = false;            // the next write goes at m_nRewriteAt
    std::int64_t m_nRewriteAt = 0;      // bytes since the stream's start (the server's write index)
    std::size_t m_nRewriteBytes = 0;    // bytes taken back to be written again there
    std::size_t m_nSinceReplace = 0;    // bytes written since the last write over unplayed sound
    std::vector<std::size_t> m_blockEnds;  // bytes: where the blocks one write completes end in it
    HANDLE m_hDueEvent = nullptr;       // the owner's event the front block's time is set on
    std::chrono::steady_clock::time_point m_dueAt = std::chrono::steady_clock::time_point::max();  // that time
};
