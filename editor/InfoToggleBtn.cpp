#include "InfoToggleBtn.h"

#include <BinaryData.h>

InfoToggleBtn::InfoToggleBtn()
    : panelImage (EditorArtwork::loadHalved (BinaryData::info_panel_png, BinaryData::info_panel_pngSize)),
      buttonImage (EditorArtwork::loadHalved (BinaryData::info_face_png, BinaryData::info_face_pngSize)),
      hoverImage (EditorArtwork::loadHalved (BinaryData::info_face_hover_png, BinaryData::info_face_hover_pngSize))
{
}

void InfoToggleBtn::paintButton (juce::Graphics& g, bool, bool)
{
    if (! getToggleState())
    {
        drawCentred (g, isMouseOver (false) ? hoverImage : buttonImage);
        return;
    }

    // Open: the face keeps its place in the window; the panel goes away while the mouse is held.
    EditorArtwork::drawCentredOn (g, buttonImage, sizeFactor, 617.0f * sizeFactor, 458.0f * sizeFactor);

    if (! isHeldDown())
        drawCentred (g, panelImage);
}
