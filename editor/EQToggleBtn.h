#pragma once

#include "ArtworkButton.h"

/** The Depth EQ on/off switch: one image per state, no hover or press look. */
class EQToggleBtn : public OnOffArtworkToggle
{
public:
    EQToggleBtn();
    ~EQToggleBtn() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQToggleBtn)
};
