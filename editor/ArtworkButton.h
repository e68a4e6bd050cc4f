#pragma once

#include "EditorArtwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

/** What the editor's image buttons share: compiled-in artwork drawn centred in the button at the
    editor's sizeFactor, chosen from the button's own state, not from the two flags that
    paintButton is handed. JuceButton is the framework's button class it behaves as. */
template <typename JuceButton>
class ArtworkButton : public JuceButton
{
public:
    float sizeFactor = 1.0f;

protected:
    bool isHeldDown() const { return this->getState() == juce::Button::buttonDown; }

    void drawCentred (juce::Graphics& g, const juce::Image& image) const
    {
        EditorArtwork::drawCentred (g, image, sizeFactor, this->getWidth(), this->getHeight());
    }
};

/** A switch drawn as one of two images by its toggle state; hover and press change nothing. */
class OnOffArtworkToggle : public ArtworkButton<juce::ToggleButton>
{
public:
    void paintButton (juce::Graphics& g, bool, bool) override { drawCentred (g, getToggleState() ? onImage : offImage); }

    juce::Image onImage;
    juce::Image offImage;

protected:
    OnOffArtworkToggle (juce::Image on, juce::Image off) : onImage (std::move (on)), offImage (std::move (off)) {}
};
