/*
 * Builds the IO link switch from two halved embedded images, on image first and off image second,
 * for OnOffArtworkToggle.
 */
#include "LinkToggleBtn.h"

#include <BinaryData.h>

LinkToggleBtn::LinkToggleBtn()
    : OnOffArtworkToggle (EditorArtwork::loadHalved (BinaryData::link_on_png, BinaryData::link_on_pngSize),
                          EditorArtwork::loadHalved (BinaryData::link_off_png, BinaryData::link_off_pngSize))
{
}

LinkToggleBtn::~LinkToggleBtn() = default;
