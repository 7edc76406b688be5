// Two speeders of the sample catalogue, assembled as a race assembles them,
// drawn through the OpenGL device on Mesa's software renderer and seen from
// behind and above: each must wear its own skin on its painted hull, carry a
// rider in its own pilot skin and glow at its exhaust, with nothing but the
// clear colour around them.
//
// The screenshot is written to the test's sandbox; with
// QUELLARIOS_KEEP_SCREENSHOTS naming a directory it is also copied there as
// speeders.tga, for a person to look at.

#include "quellario/base/soundclip.h"
#include "quellario/speeder/skin.h"
#include "quellario/speeder/speeder.h"
#include "quellario/speeder/speedercomponent.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "support/sampledatadir.h"
#include "tools/headlessrace/headlesscontext.h"
#include "tools/headlessrace/headlesstime.h"
#include "tools/mkdata/speederimages.h"
#include "vexlor/camera.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/light.h"
#include "vexlor/ogldriver/displayfixture.h"
#include "vexlor/recordingsounddevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/soundparser.h"
#include "vexlor/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using test::Pixel;
using test::pixel_at;

const bool kDisplay = test::DisplayEnvironment::registered();

constexpr int kWidth = 640, kHeight = 480;
constexpr std::uint32_t kBackground = 0x00483018;   // 0x00BBGGRR: a dark slate no sample image holds
constexpr double kFrameSeconds = 1.0 / 30.0;

// Points of the assembled speeder in its own frame (+x right, +y up, +z to
// the rear), from the sample shapes: the painted upper half of the hull's
// right flank beside the saddle and beside the engine (the side the camera
// sees of both speeders), the rider's back, and the exhaust where the halo
// sits.
const vlx::Vector3 kHullBesideSaddle{45.0f, 19.0f, -20.0f};
const vlx::Vector3 kHullBesideEngine{36.0f, 21.0f, 60.0f};
const vlx::Vector3 kRiderBack{0.0f, 70.0f, -12.0f};
const vlx::Vector3 kExhaust{0.0f, 20.0f, 175.0f};

// A colour the data tool gave an image, red, green, blue.
using Colour = std::array<int, 3>;

Colour base_colour_of(const char* file)
{
    for (const SkinImage& image : skin_images)
        if (std::string(image.file) == file)
            return {image.base[0], image.base[1], image.base[2]};
    ADD_FAILURE() << "no sample skin " << file;
    return {0, 0, 0};
}

// Lit by a white light, a texel keeps its hue and loses brightness: compare
// the channels relative to the brightest one.
bool tinted_like(const Pixel& p, const Colour& c)
{
    const int brightest = std::max({p.r, p.g, p.b});
    if (brightest < 40)
        return false;   // too dark to tell
    const int c_max = std::max({c[0], c[1], c[2]});
    const float got[3] = {float(p.r) / brightest, float(p.g) / brightest, float(p.b) / brightest};
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - float(c[std::size_t(i)]) / c_max) > 0.15f)
            return false;
    return true;
}

bool is_background(const Pixel& p)
{
    return p.r == int(kBackground & 0xff) && p.g == int(kBackground >> 8 & 0xff) && p.b == int(kBackground >> 16 & 0xff);
}

struct ScreenPoint {
    int x, y;   // as the screenshot counts them: from the left, from the bottom
};

bool inside(ScreenPoint at)
{
    return at.x >= 0 && at.x < kWidth && at.y >= 0 && at.y < kHeight;
}

// A point off the screen reads as the background.
Pixel pixel(const std::string& shot, ScreenPoint at)
{
    if (!inside(at))
        return {int(kBackground >> 16 & 0xff), int(kBackground >> 8 & 0xff), int(kBackground & 0xff)};
    return pixel_at(shot, at.x, at.y);
}

// How many pixels in the square of side 2 x radius + 1 around a point pass.
template <class Test>
int count_around(const std::string& shot, ScreenPoint at, int radius, Test test)
{
    int n = 0;
    for (int y = std::max(0, at.y - radius); y <= std::min(kHeight - 1, at.y + radius); ++y)
        for (int x = std::max(0, at.x - radius); x <= std::min(kWidth - 1, at.x + radius); ++x)
            n += test(pixel_at(shot, x, y)) ? 1 : 0;
    return n;
}

class SpeederDisplay : public test::GameFixture {
protected:
    void SetUp() override
    {
        test::GameFixture::SetUp();
        const auto& display = test::DisplayEnvironment::display();
        ASSERT_TRUE(display && display->xvfb.ok());
        ASSERT_TRUE(display->sdl) << SDL_GetError();

        test::provide_sample_data(dirs.data(), test::speeder_folders, false);
        ASSERT_FALSE(test::sample_data_dir().empty());
        // The game's own method chains, so materials, halos and particles
        // draw as they do in a race (in place of the sandbox's empty file).
        std::filesystem::remove(data("render_methods.txt"));
        std::filesystem::create_symlink(test::sample_data_dir() + "/render_methods.txt", data("render_methods.txt"));
        engine = std::make_unique<vlx::Engine>("render_methods.txt");
        vlx::register_engine_classes();
        vlx::register_sound_parsers();

        device = std::make_unique<vlx::OGLRenderDevice>(0, dirs.data());
        auto block = device->create_parameter_block();
        block->from_string(std::to_string(kWidth) + " " + std::to_string(kHeight) + " 0 libGL.so.1");
        device->set_parameter_block(*block);
        device->set_clear_color(kBackground);

        use_headless_time();
        vlx::Timer::instance().update();
        SoundClip::set_sound_device(&sounds);
        context.emplace();
        context->_render_device = device.get();
        context->load_catalogue();

        // Behind, above and a little to the right of the pair, as a chase
        // camera sees a pack; both well inside the finest variant's range.
        camera.far_plane = 100000.0f;
        vlx::aim_object(camera, {120.0f, 380.0f, 820.0f}, {0.0f, 40.0f, -40.0f}, 0.0f);
        camera.update_transforms();
        camera.update_view();
        camera.update_projection();
        camera.update_frustum();
        rendering.camera = &camera;
    }

    // Speeders, then the catalogue, then the device and the engine.
    void TearDown() override
    {
        speeders.clear();
        context.reset();
        SoundClip::set_sound_device(nullptr);
        device.reset();
        engine.reset();
        test::GameFixture::TearDown();
    }

    // The catalogue names a skin by its image, upper case, without extension.
    const Skin& skin(int kind, const char* file)
    {
        std::string name = std::string(file).substr(0, std::string(file).find('.'));
        for (char& c : name)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        for (const Skin* s : context->catalogue().skins(kind))
            if (s->name() == name)
                return *s;
        throw std::runtime_error(std::string("no skin ") + file);
    }

    // Built in the race's order: skins, the new pilot's components, handling,
    // variant 0; placed at x across the track, nose along -z.
    Speeder& build(float x, const char* speeder_skin, const char* pilot_skin)
    {
        SpeederResourceDatabase& catalogue = context->catalogue();
        speeders.push_back(std::make_unique<Speeder>(catalogue, 0));
        Speeder& s = *speeders.back();
        s.set_skin(skin(Skin::speeder_skin, speeder_skin));
        s.set_skin(skin(Skin::pilot_skin, pilot_skin));
        for (int kind = 0; kind < component_kind_count; ++kind)
            s.install_component(*catalogue.components(ComponentKind(kind)).at(0), false);
        s.parameters();
        s.select_variant(0);
        s.position = vlx::Vector3{x, 0.0f, 0.0f};
        s.mark_dirty();
        s.update_transforms();
        return s;
    }

    // One race frame of the speeders' own work, read back before it is shown.
    std::string draw_frame()
    {
        advance_headless_time(kFrameSeconds);
        vlx::Timer::instance().update();
        device->begin_scene();
        device->clear(3);
        for (auto& s : speeders)
            s->offscene_update();
        for (auto& s : speeders)
            s->render(*device);
        device->end_scene();
        const std::string path = dirs.home() + "/speeders.tga";
        device->save_screenshot(path);
        device->present();
        return test::read_file(path);
    }

    // Where a point of the speeder lands in the screenshot.
    ScreenPoint on_screen(const Speeder& s, const vlx::Vector3& local) const
    {
        float sx = 0.0f, sy = 0.0f;
        camera.project(vlx::transform_point(local, s.world_matrix), &sx, &sy);
        return {int(std::lround((sx + 1.0f) * 0.5f * kWidth)),
                kHeight - 1 - int(std::lround((sy + 0.75f) / 1.5f * kHeight))};
    }

    void keep_screenshot() const
    {
        const char* keep = std::getenv("QUELLARIOS_KEEP_SCREENSHOTS");
        if (keep != nullptr && *keep != '\0')
            std::filesystem::copy_file(dirs.home() + "/speeders.tga", std::string(keep) + "/speeders.tga",
                                       std::filesystem::copy_options::overwrite_existing);
    }

    std::unique_ptr<vlx::Engine> engine;
    std::unique_ptr<vlx::OGLRenderDevice> device;
    vlx::RenderingEnvironment rendering;
    vlx::Camera camera;
    test::RecordingSoundDevice sounds;
    std::optional<HeadlessContext> context;
    std::vector<std::unique_ptr<Speeder>> speeders;
};

TEST_F(SpeederDisplay, TwoSpeedersWearTheirOwnSkinsAndGlowAtTheExhaust)
{
    struct Racer {
        float x;
        const char* speeder_skin;
        const char* pilot_skin;
    };
    const Racer racers[] = {{-130.0f, "blue.tga", "green.tga"}, {130.0f, "red.tga", "purple.tga"}};
    for (const Racer& r : racers)
        build(r.x, r.speeder_skin, r.pilot_skin);

    // Half a second of frames lets the exhaust trails fill; then the window
    // must show something at both exhausts within a bounded number of frames.
    std::string shot;
    for (int frame = 0; frame < 15; ++frame)
        shot = draw_frame();
    auto both_drawn = [&] {
        return shot.size() == 18u + 3u * kWidth * kHeight &&
               !is_background(pixel(shot, on_screen(*speeders[0], kExhaust))) &&
               !is_background(pixel(shot, on_screen(*speeders[1], kExhaust)));
    };
    for (int frame = 0; frame < 60 && !both_drawn(); ++frame)
        shot = draw_frame();
    keep_screenshot();
    ASSERT_TRUE(both_drawn()) << "the window never showed the speeders; the log:\n" << log_text();

    for (std::size_t i = 0; i < speeders.size(); ++i) {
        const Speeder& s = *speeders[i];
        const Racer& r = racers[i];
        const Racer& rival = racers[1 - i];   // whose skins must not show here
        SCOPED_TRACE(r.speeder_skin);
        const Colour own = base_colour_of(r.speeder_skin);
        const Colour other = base_colour_of(rival.speeder_skin);
        const Colour pilot = base_colour_of(r.pilot_skin);
        const Colour other_pilot = base_colour_of(rival.pilot_skin);

        for (const vlx::Vector3& hull : {kHullBesideSaddle, kHullBesideEngine}) {
            const ScreenPoint at = on_screen(s, hull);
            SCOPED_TRACE(testing::Message() << "hull at " << at.x << ", " << at.y);
            EXPECT_GE(count_around(shot, at, 4, [&](const Pixel& p) { return tinted_like(p, own); }), 20)
                << "the painted hull wears the speeder's skin";
            EXPECT_EQ(count_around(shot, at, 4, [&](const Pixel& p) { return tinted_like(p, other); }), 0)
                << "and not the other speeder's";
        }

        const ScreenPoint rider = on_screen(s, kRiderBack);
        SCOPED_TRACE(testing::Message() << "rider at " << rider.x << ", " << rider.y);
        EXPECT_GE(count_around(shot, rider, 3, [&](const Pixel& p) { return tinted_like(p, pilot); }), 12)
            << "the rider sits on the saddle in the pilot skin";
        EXPECT_EQ(count_around(shot, rider, 3, [&](const Pixel& p) { return tinted_like(p, other_pilot); }), 0)
            << "not in the other rider's";

        // The glow is a warm additive spot: red near full, more red than blue.
        const ScreenPoint exhaust = on_screen(s, kExhaust);
        const Pixel glow = pixel(shot, exhaust);
        EXPECT_TRUE(glow.r >= 200 && glow.g >= 100 && glow.r > glow.b)
            << "exhaust at " << exhaust.x << ", " << exhaust.y << ": r " << glow.r << " g " << glow.g << " b " << glow.b;
    }

    for (ScreenPoint corner : {ScreenPoint{0, 0}, ScreenPoint{kWidth - 1, 0}, ScreenPoint{0, kHeight - 1},
                               ScreenPoint{kWidth - 1, kHeight - 1}}) {
        const Pixel p = pixel(shot, corner);
        EXPECT_TRUE(is_background(p)) << "corner " << corner.x << ", " << corner.y << ": r " << p.r << " g " << p.g
                                      << " b " << p.b;
    }
}

// The shop's preview: a speeder hung under a mount that stands it up in a
// +z-up scene (the front end's), lit by that scene's light from above and in
// front, and its parts installed again after the lighting, as the shop does
// whenever it shows. Every part and the rider must be lit by the scene's
// light and show their skins; lit by their files' own light, placed for a
// race's +y-up world, they would be lit from behind and show black.
TEST_F(SpeederDisplay, APreviewInASceneOfItsOwnIsLitByThatScene)
{
    // The camera at the origin looks along +y with +z up.
    camera.pivot_matrix = vlx::Matrix4::identity();
    camera.local_matrix = vlx::Matrix4::identity();
    camera.local_matrix.set_row(1, {0.0f, 0.0f, 1.0f});
    camera.local_matrix.set_row(2, {0.0f, -1.0f, 0.0f});
    camera.position = vlx::Vector3{};
    camera.fov = 1.5707964f;
    camera.mark_dirty();
    camera.update_transforms();
    camera.update_view();
    camera.update_projection();
    camera.update_frustum();

    vlx::Light lamp;
    lamp.position = {-300.0f, -100.0f, 400.0f};
    lamp.mark_dirty();
    lamp.update_transforms();
    vlx::LightSet scene_lights;
    scene_lights.lights = {&lamp};

    // Upright, the nose to the right and a little towards the camera, so
    // the right flank faces it.
    vlx::Object3D mount;
    mount.position = {0.0f, 500.0f, 0.0f};
    mount.local_matrix.set_rotation(1.5707964f, 0.0f, -2.0707964f);
    mount.mark_dirty();

    Speeder& s = build(0.0f, "blue.tga", "green.tga");
    vlx::Object3D::set_parent(&s, &mount);
    s.mark_dirty();
    s.set_lighting(&scene_lights);
    SpeederResourceDatabase& catalogue = context->catalogue();
    for (int kind = 0; kind < component_kind_count; ++kind)
        s.install_component(*catalogue.components(ComponentKind(kind)).at(0), false);
    s.select_variant(0);
    mount.update_transforms();

    std::string shot;
    for (int frame = 0; frame < 3; ++frame)
        shot = draw_frame();
    keep_screenshot();
    ASSERT_EQ(shot.size(), 18u + 3u * kWidth * kHeight) << log_text();

    const Colour hull = base_colour_of("blue.tga");
    for (const vlx::Vector3& point : {kHullBesideSaddle, kHullBesideEngine}) {
        const ScreenPoint at = on_screen(s, point);
        SCOPED_TRACE(testing::Message() << "hull at " << at.x << ", " << at.y);
        EXPECT_GE(count_around(shot, at, 4, [&](const Pixel& p) { return tinted_like(p, hull); }), 20)
            << "the painted hull is lit and wears its skin";
    }
    const Colour pilot = base_colour_of("green.tga");
    const ScreenPoint rider = on_screen(s, kRiderBack);
    SCOPED_TRACE(testing::Message() << "rider at " << rider.x << ", " << rider.y);
    EXPECT_GE(count_around(shot, rider, 3, [&](const Pixel& p) { return tinted_like(p, pilot); }), 12)
        << "the rider is lit and wears the pilot skin";

    // The speeder goes before the mount it hangs under.
    speeders.clear();
}

}  // namespace
