#pragma once

#include "ArtworkButton.h"

/** The information switch. Closed, it is the face at the bottom right (with a hover look); open,
    it fills the window and draws the information panel in its middle. */
class InfoToggleBtn : public ArtworkButton<juce::ToggleButton>
{
public:
    InfoToggleBtn();

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Image panelImage;
    juce::Image buttonImage;
    juce::Image hoverImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoToggleBtn)
};
