/*
 * Builds the Depth EQ switch from two halved embedded images, handing the on image first and the
 * off image second to OnOffArtworkToggle.
 */
#include "EQToggleBtn.h"

#include <BinaryData.h>

EQToggleBtn::EQToggleBtn()
    : OnOffArtworkToggle (EditorArtwork::loadHalved (BinaryData::eq_switch_on_png, BinaryData::eq_switch_on_pngSize),
                          EditorArtwork::loadHalved (BinaryData::eq_switch_off_png, BinaryData::eq_switch_off_pngSize))
{
}

EQToggleBtn::~EQToggleBtn() = default;
