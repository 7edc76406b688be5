// Screen overlays through the device on Mesa: a sprite and a line of text in
// the data tool's font, both fed from the device's dynamic buffers and
// blended over the scene with the sample render methods.

#include "displayfixture.h"
#include "solidimage.h"
#include "support/sampledatadir.h"
#include "vexlor/archivelocator.h"
#include "vexlor/font.h"
#include "vexlor/imageparser.h"
#include "vexlor/sprite.h"
#include "vexlor/text.h"
#include "vexlor/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using test::Pixel;
using test::SolidImage;
using test::pixel_at;

const bool kDisplay = test::DisplayEnvironment::registered();

class OGLOverlay : public test::OGLDisplayFixture {
protected:
    void SetUp() override
    {
        test::link_sample_data(dirs.data());
        methods_file = "render_methods.txt";
        test::OGLDisplayFixture::SetUp();
        device->set_viewport(0, 0, 1, 1);
        device->set_clear_color(0x00000000);
    }

    template <class F>
    std::string draw(F&& queue)
    {
        device->begin_scene();
        device->clear(3);
        queue();
        device->end_scene();
        std::string shot = screenshot();
        device->present();
        return shot;
    }
};

bool dark(const Pixel& p) { return p.r == 0 && p.g == 0 && p.b == 0; }

TEST_F(OGLOverlay, SpriteCoversItsSquareInItsColour)
{
    SolidImage red{0xffff0000};
    vlx::SimpleTexture texture{&red};
    vlx::Sprite sprite;
    sprite.texture = &texture;
    sprite.set_colour(1.0f, 1.0f, 1.0f, 1.0f);
    sprite.x = -0.5f;
    sprite.y = 0.25f;   // times y_scale: a third of the way up from the centre
    sprite.half_width = 0.1f;
    sprite.half_height = 0.1f;
    const std::string shot = draw([&] { sprite.render(*device); });
    ASSERT_EQ(shot.size(), 921618u);

    // Centre (160, 320) from the bottom left; 32 pixels to either side.
    const Pixel centre = pixel_at(shot, 160, 320);
    EXPECT_TRUE(centre.r == 255 && centre.g == 0 && centre.b == 0)
        << "r " << centre.r << " g " << centre.g << " b " << centre.b;
    for (const auto& [x, y] : {std::pair{160, 360}, std::pair{160, 280}, std::pair{200, 320}, std::pair{120, 320},
                               std::pair{480, 160}})
        EXPECT_TRUE(dark(pixel_at(shot, x, y))) << x << ", " << y << " lies outside the sprite";
}

// Glyphs, not a block: the text's pixels lie in one wide, low band in the
// lower half, and cover only part of it.
TEST_F(OGLOverlay, TextDrawsGlyphsOfTheSampleFont)
{
    vlx::FileArchiveLocator locator("interface/textures");
    vlx::GeneralImageParser image("font-a", &locator);
    vlx::ImageFont font(image);
    vlx::Text line(font);
    line.set_text("QUELLARIOS 123");
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    line.set_colour(white);
    line.x = -0.8f;
    line.y = 0.4f;   // downward: the lower half
    line.size_x = 1.6f;
    line.size_y = 0.2f;
    const std::string shot = draw([&] { line.render(*device); });
    ASSERT_EQ(shot.size(), 921618u);
    EXPECT_EQ(line.glyph_count(), 14);

    int left = 640, right = -1, bottom = 480, top = -1;
    std::size_t lit = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const Pixel p = pixel_at(shot, x, y);
            if (p.r + p.g + p.b < 3 * 128)
                continue;
            ++lit;
            left = std::min(left, x);
            right = std::max(right, x);
            bottom = std::min(bottom, y);
            top = std::max(top, y);
        }
    ASSERT_GT(lit, 0u) << "nothing of the text was drawn";
    EXPECT_LT(top, 240) << "the text lies in the lower half";
    const int width = right - left + 1;
    const int height = top - bottom + 1;
    EXPECT_GT(width, 4 * height) << "one line of text is wide and low";
    const double filled = double(lit) / double(width * height);
    EXPECT_GT(filled, 0.1);
    EXPECT_LT(filled, 0.8) << "glyphs leave gaps where the font is transparent";
}

}  // namespace
