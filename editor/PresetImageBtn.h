#pragma once

#include "ArtworkButton.h"

/** The preset button's face; a smaller face while the mouse holds it down. */
class PresetImageBtn : public ArtworkButton<juce::ImageButton>
{
public:
    PresetImageBtn();

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Image normalImage;
    juce::Image downImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetImageBtn)
};
