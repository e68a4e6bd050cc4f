/*
 * Draws the bypass switch from three halved embedded images. With the toggle off, it shows the
 * face, or the pressed face while held. With it on, it draws the face at its fixed window position
 * and lays the overlay on top, except while the mouse is held.
 */
#include "BypassToggleBtn.h"

#include <BinaryData.h>

BypassToggleBtn::BypassToggleBtn()
    : overlayImage (EditorArtwork::loadHalved (BinaryData::bypass_overlay_png, BinaryData::bypass_overlay_pngSize)),
      buttonImage (EditorArtwork::loadHalved (BinaryData::bypass_face_png, BinaryData::bypass_face_pngSize)),
      downImage (EditorArtwork::loadHalved (BinaryData::bypass_face_down_png, BinaryData::bypass_face_down_pngSize))
{
}

// The two bool flags are ignored. Whether the switch is held comes from the button's own state,
// through isHeldDown.
void BypassToggleBtn::paintButton (juce::Graphics& g, bool, bool)
{
    if (! getToggleState())
    {
        drawCentred (g, isHeldDown() ? downImage : buttonImage);
        return;
    }

    // Bypassed: the face keeps its place in the window, under the overlay.
    EditorArtwork::drawCentredOn (g, buttonImage, sizeFactor, 576.0f * sizeFactor, 45.0f * sizeFactor);

    // The overlay is skipped while the button is held, so a press on the bypassed window shows the
    // face alone until release.
    if (! isHeldDown())
        drawCentred (g, overlayImage);
}
