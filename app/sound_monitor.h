// LSoundMonitor: the main window's output level, peak meter and views of the sound. It puts the
// level control and the meter on the toolbar and the views under the list, answers the View
// menu's commands and keeps their marks, sets the player's level live, feeds the meter and the
// views from the player's tap at the positions heard, and keeps its choices in the window
// settings. User-interface thread only.
#pragma once

#include <cstdint>

#include "app/heard_clock.h"
#include "app/peak_meter.h"
#include "platform/win_types.h"

class LLevelControl;
class LMeterBar;
class LSoundPlayer;
class LSoundView;
class LWindowSettings;
class QWidget;

class LSoundMonitor {
public:
    explicit LSoundMonitor(LSoundPlayer& player) : m_Player(player) {}

    // Builds the controls into the frame (its toolbar must exist) and applies the kept settings.
    void Create(QWidget* pFrame);
    // Keeps the level and the views in the window settings.
    void Save(LWindowSettings& settings) const;

    // A command of the View menu: true when it was one.
    bool OnCommand(UINT nId);
    // Marks Mute, Oscilloscope and Spectrum in hMenu as they stand.
    void UpdateMenu(HMENU hMenu) const;

    void OnPlayStarted();
    void OnPlayStopped();
    // nTime: ten-thousandths of a second heard, as the player reports it.
    void OnPlayPosition(std::int32_t nTime);

    // The level the player is given (kOutputLevelMute while muted).
    int EffectiveLevel() const;
    bool IsMuted() const { return m_bMuted; }
    LSoundView* View() const { return m_pView; }
    const LPeakMeter& Meter() const { return m_Meter; }

private:
    // Sets the level (clearing a mute) and shows it.
    void ChooseLevel(int nHalfDb);
    void Apply();

    LSoundPlayer& m_Player;
    LLevelControl* m_pControl = nullptr;
    LMeterBar* m_pMeterBar = nullptr;
    LSoundView* m_pView = nullptr;
    int m_nLevel = 0;             // half-decibels, kOutputLevelMute to kOutputLevelMax
    bool m_bMuted = false;        // Ctrl+M: silent, m_nLevel kept for the next Ctrl+M
    LHeardClock m_Clock;
    LPeakMeter m_Meter;
    std::int64_t m_nMeteredTo = 0;  // frames: the meter has seen what was heard before this
};
