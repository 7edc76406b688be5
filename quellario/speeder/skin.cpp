#include "quellario/speeder/skin.h"

#include <cctype>

namespace {

// The part before the first '.', upper-cased byte by byte as the C locale does.
std::string skin_name_of(const std::string& image)
{
    std::string name = image.substr(0, image.find('.'));
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

Skin::Skin(int kind, const std::string& folder, const std::string& image)
    : _kind(kind), _name(skin_name_of(image)), _locator(folder), _image(image, &_locator), _texture(&_image)
{
    // Skins are full size and unfiltered by MIP levels whatever the options say.
    _texture.max_levels = 1;
    _texture.size_divisor = 1;
}

Skin::~Skin() = default;
