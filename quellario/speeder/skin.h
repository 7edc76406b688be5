#pragma once
// One skin of the catalogue: an image that a speeder wears on its chrome
// materials (kind 0) or its pilot figure wears (kind 1). The image is read
// when the texture is first drawn, by the image parser's own order of trial
// (".dds", ".mip", ".tga"), not necessarily from the file that was listed.
// Owned by the catalogue, never changed after it is built. Main thread only.

#include "vexlor/archivelocator.h"
#include "vexlor/imageparser.h"
#include "vexlor/texture.h"

#include <string>

class Skin {
public:
    static constexpr int speeder_skin = 0;
    static constexpr int pilot_skin = 1;

    // folder without its trailing backslash ("Skins\Speeders"), image the
    // file name without its extension ("red.tga" gives "red").
    Skin(int kind, const std::string& folder, const std::string& image);
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;
    ~Skin();

    int kind() const { return _kind; }
    // The image name up to its first '.', upper-cased: the skin's identity in
    // the shop, the pilot record and the network.
    const std::string& name() const { return _name; }
    const vlx::GeneralImageParser& image() const { return _image; }
    // Full size, one MIP level. The device keeps its copy of it, so a
    // catalogue skin hands it out for drawing.
    vlx::SimpleTexture* texture() const { return &_texture; }

private:
    int _kind;
    std::string _name;
    vlx::FileArchiveLocator _locator;      // before the parser that reads through it
    vlx::GeneralImageParser _image;
    mutable vlx::SimpleTexture _texture;   // mutable: drawing gives it device copies
};
