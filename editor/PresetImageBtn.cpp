/*
 * Decodes the preset button's normal and pressed faces from embedded PNG data once, at
 * construction, then paints the pressed face only while the button is held down.
 */
#include "PresetImageBtn.h"

#include <BinaryData.h>

PresetImageBtn::PresetImageBtn()
    : normalImage (EditorArtwork::loadHalved (BinaryData::preset_face_png, BinaryData::preset_face_pngSize)),
      downImage (EditorArtwork::loadHalved (BinaryData::preset_face_down_png, BinaryData::preset_face_down_pngSize))
{
}

void PresetImageBtn::paintButton (juce::Graphics& g, bool, bool)
{
    // Both paint flags are ignored, so hovering never changes the face; only isHeldDown() chooses
    // it.
    drawCentred (g, isHeldDown() ? downImage : normalImage);
}
