// LLevelControl: the toolbar's output level control: a slider from Mute to 0 dB in half-decibel
// steps with the level written beside it ("-12.5 dB", "Mute"). It only shows a level and reports
// the user's moves; what the level does is its owner's. User-interface thread only.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QSlider;

class LLevelControl final : public QWidget {
public:
    explicit LLevelControl(QWidget* pParent);

    // Shows nHalfDb (kOutputLevelMute to kOutputLevelMax) without reporting it.
    void SetLevel(int nHalfDb);
    int Level() const;
    // Called with the new level each time the user moves the slider.
    void SetOnChosen(std::function<void(int)> onChosen) { m_OnChosen = std::move(onChosen); }

    // "0.0 dB", "-12.5 dB", "Mute".
    static QString LevelText(int nHalfDb);

private:
    // Writes nHalfDb beside the slider and gives it to assistive technology.
    void ShowLevel(int nHalfDb);

    QSlider* m_pSlider;
    QLabel* m_pValue;
    std::function<void(int)> m_OnChosen;
    bool m_bSetting = false;  // SetLevel is moving the slider
};
