#pragma once

#include "ArtworkButton.h"

/** The IO link switch between the two gain faders: one image per state, no hover or press look. */
class LinkToggleBtn : public OnOffArtworkToggle
{
public:
    LinkToggleBtn();
    ~LinkToggleBtn() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkToggleBtn)
};
