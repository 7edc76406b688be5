// The loading indicator drawn by the OpenGL device on Mesa's software
// renderer with the sample data's render methods: the track picture must
// fill the indicator's rectangle and leave the rest of the window alone, and
// the additive wedges must brighten the picture where the progress has
// swept (clockwise from straight up) and nowhere else.
//
// The screenshots are written to the test's sandbox; with
// QUELLARIOS_KEEP_SCREENSHOTS naming a directory they are also copied there
// (loading_half.tga, loading_full.tga) for a person to look at.

#include "quellario/gui/loadingindicator.h"
#include "support/sampledatadir.h"
#include "vexlor/engine.h"
#include "vexlor/ogldriver/displayfixture.h"
#include "vexlor/ogldriver/solidimage.h"
#include "vexlor/progress.h"
#include "vexlor/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

using test::Pixel;
using test::pixel_at;

const bool kDisplay = test::DisplayEnvironment::registered();

constexpr int kWidth = 640, kHeight = 480;
constexpr std::size_t kShotBytes = 18u + 3u * kWidth * kHeight;
constexpr std::uint32_t kClearColour = 0x102040;        // packed, red lowest: a dark brown
constexpr Pixel kClear{0x10, 0x20, 0x40};                // as a screenshot holds it (b, g, r)
constexpr std::uint32_t kPictureArgb = 0xFF383838u;      // a flat dark grey track picture
constexpr int kPicture = 0x38;

bool near(const Pixel& p, const Pixel& q)
{
    return std::abs(p.r - q.r) <= 2 && std::abs(p.g - q.g) <= 2 && std::abs(p.b - q.b) <= 2;
}

// The indicator's rectangle in window pixels (x from the left, y from the
// bottom), rounded as the device rounds a viewport.
struct Rect {
    int x, y, width, height;
};

Rect indicator_rect()
{
    const int x = int(std::nearbyint(LoadingIndicatorManager::viewport_x * kWidth));
    const int width = int(std::nearbyint(LoadingIndicatorManager::viewport_width * kWidth));
    const int height = int(std::nearbyint(LoadingIndicatorManager::viewport_height * kHeight));
    const int top = int(std::nearbyint(LoadingIndicatorManager::viewport_y * kHeight));
    return {x, kHeight - (top + height), width, height};
}

// The window pixel at the indicator's clip-space position (cx, cy), each -1..1.
std::pair<int, int> at_clip(float cx, float cy)
{
    const Rect r = indicator_rect();
    return {r.x + int((cx + 1.0f) * 0.5f * float(r.width)), r.y + int((cy + 1.0f) * 0.5f * float(r.height))};
}

// Mean of red, green and blue over the indicator's clip-space box
// [cx0, cx1) x [cy0, cy1).
double mean_brightness(const std::string& shot, float cx0, float cx1, float cy0, float cy1)
{
    const auto [x0, y0] = at_clip(cx0, cy0);
    const auto [x1, y1] = at_clip(cx1, cy1);
    double sum = 0.0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Pixel p = pixel_at(shot, x, y);
            sum += (p.r + p.g + p.b) / 3.0;
            ++n;
        }
    return n > 0 ? sum / n : 0.0;
}

class LoadingIndicatorDisplay : public test::GameFixture {
protected:
    void SetUp() override
    {
        test::GameFixture::SetUp();
        const auto& display = test::DisplayEnvironment::display();
        ASSERT_TRUE(display && display->xvfb.ok());
        ASSERT_TRUE(display->sdl) << SDL_GetError();

        ASSERT_FALSE(test::sample_data_dir().empty());
        // The game's own method chains, as the game loads a race with them.
        std::filesystem::remove(data("render_methods.txt"));
        std::filesystem::create_symlink(test::sample_data_dir() + "/render_methods.txt", data("render_methods.txt"));
        engine = std::make_unique<vlx::Engine>("render_methods.txt");

        device = std::make_unique<vlx::OGLRenderDevice>(0, dirs.data());
        auto block = device->create_parameter_block();
        block->from_string(std::to_string(kWidth) + " " + std::to_string(kHeight) + " 0 libGL.so.1");
        device->set_parameter_block(*block);
        device->set_clear_color(kClearColour);

        picture.emplace(&picture_image);
        manager.emplace(device.get(), nullptr);
        manager->indicator().set_background_texture(&*picture);
    }

    void TearDown() override
    {
        manager.reset();
        picture.reset();
        device.reset();
        engine.reset();
        test::GameFixture::TearDown();
    }

    // The front end's last frame, as the indicator finds it: the whole
    // window in the clear colour.
    void clear_window()
    {
        device->begin_scene();
        device->clear(3);
        device->end_scene();
        device->present();
    }

    // The manager presents every frame it draws, so this reads the back
    // buffer after the swap, which the software renderer keeps.
    std::string shot(const char* file)
    {
        const std::string path = dirs.home() + "/" + file;
        device->save_screenshot(path);
        const char* keep = std::getenv("QUELLARIOS_KEEP_SCREENSHOTS");
        if (keep != nullptr && *keep != '\0')
            std::filesystem::copy_file(path, std::string(keep) + "/" + file,
                                       std::filesystem::copy_options::overwrite_existing);
        return test::read_file(path);
    }

    std::unique_ptr<vlx::Engine> engine;
    std::unique_ptr<vlx::OGLRenderDevice> device;
    test::SolidImage picture_image{kPictureArgb};
    std::optional<vlx::SimpleTexture> picture;
    std::optional<LoadingIndicatorManager> manager;
};

TEST_F(LoadingIndicatorDisplay, WedgesBrightenThePictureWhereTheProgressHasSwept)
{
    clear_window();
    manager->begin();
    vlx::ProgressMeter meter(&*manager, 1.0f);
    meter.set(0.5f);
    const std::string half = shot("loading_half.tga");
    ASSERT_EQ(half.size(), kShotBytes) << "no screenshot; the log:\n" << log_text();

    // Outside the rectangle the window keeps what was there.
    const Rect r = indicator_rect();
    for (const auto& [x, y] : {std::pair{r.x - 3, r.y + r.height / 2}, std::pair{r.x + r.width / 2, r.y + r.height + 3},
                               std::pair{20, 20}, std::pair{kWidth / 4, kHeight * 3 / 4}}) {
        SCOPED_TRACE(testing::Message() << "outside at " << x << ", " << y);
        EXPECT_TRUE(near(pixel_at(half, x, y), kClear));
    }

    // The picture fills the rectangle: at the pie's centre the wedges add
    // nothing, and the unswept left half shows the picture as it is.
    const Pixel grey{kPicture, kPicture, kPicture};
    const auto [cx, cy] = at_clip(0.0f, 0.0f);
    EXPECT_TRUE(near(pixel_at(half, cx, cy), grey)) << "the picture at the centre";
    for (const auto& [x, y] : {at_clip(-0.9f, 0.0f), at_clip(-0.9f, -0.9f), at_clip(-0.5f, 0.9f)}) {
        SCOPED_TRACE(testing::Message() << "left half at " << x << ", " << y);
        EXPECT_TRUE(near(pixel_at(half, x, y), grey));
    }

    // Half the progress: the wedges from -3 to 177 degrees, the right half.
    const double left = mean_brightness(half, -0.9f, -0.2f, -0.9f, 0.9f);
    const double right = mean_brightness(half, 0.2f, 0.9f, -0.9f, 0.9f);
    EXPECT_NEAR(left, kPicture, 1.0) << "the unswept half";
    EXPECT_GT(right, left + 40.0) << "the wedges of the swept half";
    // Brightest at the rim, nothing added at the centre.
    const auto [rim_x, rim_y] = at_clip(0.95f, 0.0f);
    const auto [inner_x, inner_y] = at_clip(0.2f, 0.0f);
    EXPECT_GT(pixel_at(half, rim_x, rim_y).r, pixel_at(half, inner_x, inner_y).r + 40);
    EXPECT_GT(pixel_at(half, inner_x, inner_y).r, kPicture) << "the fade reaches in towards the centre";

    // All of it: both halves brighten alike.
    meter.set(1.0f);
    const std::string full = shot("loading_full.tga");
    ASSERT_EQ(full.size(), kShotBytes);
    const double full_left = mean_brightness(full, -0.9f, -0.2f, -0.9f, 0.9f);
    const double full_right = mean_brightness(full, 0.2f, 0.9f, -0.9f, 0.9f);
    EXPECT_GT(full_left, kPicture + 40.0);
    EXPECT_NEAR(full_left, full_right, 3.0) << "the pie is symmetric when complete";
    EXPECT_NEAR(full_right, right, 3.0) << "the swept half looks the same at every progress";
    manager->end();
}

}  // namespace
