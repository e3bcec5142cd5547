/*
 * Connects the output level, the peak meter and the sound views to the player. Create reads the
 * kept level and mute, builds the controls where the frame allows, and applies the level; Save
 * writes the same choices back. Commands and the level control change m_nLevel and m_bMuted, and
 * Apply pushes the effective level to the player and the control. Play notifications restart the
 * heard clock and the meter, and each position report moves the clock and feeds the meter the peak
 * of the frames heard since the previous report.
 */
#include "app/sound_monitor.h"

#include <QBoxLayout>
#include <QToolBar>
#include <algorithm>

#include "app/level_control.h"
#include "app/meter_bar.h"
#include "app/program_resources.h"
#include "app/sound_view.h"
#include "app/window_settings.h"
#include "model/tone_definition.h"
#include "output/output_level.h"
#include "output/sound_player.h"
#include "platform/qt/qt_top_level.h"

namespace {

constexpr int kStepHalfDb = 2;  // Ctrl+PgUp, Ctrl+PgDn: 1 dB
constexpr std::int32_t kFrameRate = kSampleRate;  // frames per second of every source
constexpr std::int64_t kMaxMeteredFrames = kFrameRate;  // a meter update looks at 1 s of sound at most

std::int64_t NowMs()
{
    return LHeardClock::NowNs() / 1000000;
}

}  // namespace

void LSoundMonitor::Create(QWidget* pFrame)
{
    const LWindowSettings settings;
    m_nLevel = settings.OutputLevel();
    m_bMuted = settings.OutputMuted();

    // Without a toolbar the level control and meter bar stay null, and every later use checks for
    // that.
    if (auto* pToolBar = pFrame->findChild<QToolBar*>()) {
        m_pControl = new LLevelControl(pToolBar);
        m_pControl->SetOnChosen([this](int nHalfDb) { ChooseLevel(nHalfDb); });
        pToolBar->addWidget(m_pControl);
        m_pMeterBar = new LMeterBar(pToolBar);
        pToolBar->addWidget(m_pMeterBar);
    }
    // Under the list, above the status line.
    auto* pTop = qobject_cast<LQtTopLevel*>(pFrame);
    auto* pLayout = pTop != nullptr ? qobject_cast<QBoxLayout*>(pTop->layout()) : nullptr;
    if (pLayout != nullptr) {
        m_pView = new LSoundView(pTop, m_Player.Tap(), m_Clock);
        pLayout->insertWidget(pLayout->indexOf(pTop->Client()) + 1, m_pView);
        m_pView->SetShown(settings.ScopeShown(), settings.SpectrumShown());
    }
    Apply();
}

void LSoundMonitor::Save(LWindowSettings& settings) const
{
    settings.SetOutputLevel(m_nLevel);
    settings.SetOutputMuted(m_bMuted);
    if (m_pView != nullptr) {
        settings.SetScopeShown(m_pView->ScopeShown());
        settings.SetSpectrumShown(m_pView->SpectrumShown());
    }
}

int LSoundMonitor::EffectiveLevel() const
{
    return m_bMuted ? kOutputLevelMute : m_nLevel;
}

void LSoundMonitor::ChooseLevel(int nHalfDb)
{
    m_nLevel = ClampOutputLevel(nHalfDb);
    m_bMuted = false;
    Apply();
}

void LSoundMonitor::Apply()
{
    m_Player.SetOutputLevel(EffectiveLevel());
    if (m_pControl != nullptr)
        m_pControl->SetLevel(EffectiveLevel());
}

bool LSoundMonitor::OnCommand(UINT nId)
{
    // Steps start from the effective level, so Level up while muted begins at kOutputLevelFloor
    // rather than at the kept m_nLevel.
    const int nLevel = EffectiveLevel();
    switch (nId) {
    case IDM_LEVEL_UP:
        // From silence, the quietest level that sounds.
        ChooseLevel(nLevel == kOutputLevelMute ? kOutputLevelFloor : nLevel + kStepHalfDb);
        return true;
    case IDM_LEVEL_DOWN:
        // Below the quietest level: silence.
        ChooseLevel(nLevel - kStepHalfDb < kOutputLevelFloor ? kOutputLevelMute : nLevel - kStepHalfDb);
        return true;
    case IDM_MUTE:
        if (m_bMuted) {
            m_bMuted = false;
        } else if (m_nLevel == kOutputLevelMute) {
            m_nLevel = kOutputLevelFloor;  // silenced by the slider: Ctrl+M makes it sound, quietly
        } else {
            m_bMuted = true;
        }
        Apply();
        return true;
    case IDM_VIEW_SCOPE:
    case IDM_VIEW_SPECTRUM:
        if (m_pView != nullptr) {
            // Only the flag of the chosen command is flipped and the other is kept. Without a view
            // the command still counts as handled.
            const bool bScope = m_pView->ScopeShown() != (nId == IDM_VIEW_SCOPE);
            const bool bSpectrum = m_pView->SpectrumShown() != (nId == IDM_VIEW_SPECTRUM);
            m_pView->SetShown(bScope, bSpectrum);
        }
        return true;
    default:
        return false;
    }
}

void LSoundMonitor::UpdateMenu(HMENU hMenu) const
{
    const auto mark = [hMenu](UINT nId, bool bOn) {
        CheckMenuItem(hMenu, nId, MF_BYCOMMAND | (bOn ? MF_CHECKED : MF_UNCHECKED));
    };
    // Checked whenever the player gets silence, whether from the mute or from a level at
    // kOutputLevelMute.
    mark(IDM_MUTE, EffectiveLevel() == kOutputLevelMute);
    mark(IDM_VIEW_SCOPE, m_pView != nullptr && m_pView->ScopeShown());
    mark(IDM_VIEW_SPECTRUM, m_pView != nullptr && m_pView->SpectrumShown());
}

void LSoundMonitor::OnPlayStarted()
{
    m_Clock.Start(kFrameRate, LHeardClock::NowNs());
    m_nMeteredTo = 0;
    m_Meter.Reset();
    if (m_pMeterBar != nullptr)
        m_pMeterBar->SetLevels(m_Meter.BarDb(), m_Meter.HoldDb());
    if (m_pView != nullptr)
        m_pView->SetPlaying(true);
}

void LSoundMonitor::OnPlayStopped()
{
    if (m_pView != nullptr)
        m_pView->SetPlaying(false);
    m_Meter.Reset();
    if (m_pMeterBar != nullptr)
        m_pMeterBar->SetLevels(m_Meter.BarDb(), m_Meter.HoldDb());
}

void LSoundMonitor::OnPlayPosition(std::int32_t nTime)
{
    // Widened before multiplying so the product cannot overflow 32 bits: at a rate of 44100, nTime
    // 5000 gives 22050 frames.
    const std::int64_t nHeard = static_cast<std::int64_t>(nTime) * m_Clock.Rate() / 10000;
    m_Clock.Report(nHeard, LHeardClock::NowNs());
    // The peak of everything heard since the last report.
    const std::int64_t nFrames = std::min(nHeard - m_nMeteredTo, kMaxMeteredFrames);
    int nPeak = 0;
    // With no new frames, or a position behind m_nMeteredTo, nothing is read and the peak stays 0;
    // after a long gap only the last second is read.
    if (nFrames > 0) {
        m_Player.Tap().ReadPeak(&nPeak, static_cast<std::int32_t>(nFrames), static_cast<std::int32_t>(nHeard & 0x7FFFFFFF));
        m_nMeteredTo = nHeard;
    }
    // Fed on every report, even with no new frames, so the bar and hold keep falling in time
    // during silence.
    m_Meter.Add(nPeak, NowMs());
    if (m_pMeterBar != nullptr)
        m_pMeterBar->SetLevels(m_Meter.BarDb(), m_Meter.HoldDb());
}
