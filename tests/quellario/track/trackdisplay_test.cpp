// Two sample tracks drawn as a race frame draws them, through the OpenGL
// device on Mesa's software renderer, from a camera a little above the
// tube's floor looking along the centre curve: the sky must show through
// the tube's panes at the top, the tube's frames and panes below, and the
// far tube fade into the fog. On a track with checkpoints the portal ahead
// shows the view beyond it, drawn into the track's render target; where the
// device cannot draw the portal shader the portals turn see-through after
// the first frame.
//
// The screenshots are written to the test's sandbox; with
// QUELLARIOS_KEEP_SCREENSHOTS naming a directory they are also copied there
// (track_sky_town.tga, track_grand_canyon.tga and the first frame,
// track_grand_canyon_portal_view.tga), for a person to look at.

#include "quellario/base/soundclip.h"
#include "quellario/track/descriptionitems.h"
#include "quellario/track/skybox.h"
#include "quellario/track/track.h"
#include "support/sampledatadir.h"
#include "tools/headlessrace/headlesscontext.h"
#include "vexlor/bezier.h"
#include "vexlor/camera.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/model.h"
#include "vexlor/ogldriver/displayfixture.h"
#include "vexlor/recordingsounddevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/rendermethods.h"
#include "vexlor/soundparser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using test::Pixel;
using test::pixel_at;

const bool kDisplay = test::DisplayEnvironment::registered();

constexpr int kWidth = 640, kHeight = 480;
constexpr std::size_t kShotBytes = 18u + 3u * kWidth * kHeight;
constexpr float kTubeRadius = 440.0f;         // the sample tube's wall around the curve
constexpr float kEyeAboveFloor = 150.0f;      // about where a rider's eyes are
constexpr int kMaxFrames = 10;                // frames a view may take to settle
constexpr int kNoticeable = 12;               // a channel change beyond rounding and dithering
constexpr std::int32_t kPortalShader = 11;    // "SelfIlluminationEMBMDistorted"

struct ScreenPoint {
    int x, y;   // as the screenshot counts them: from the left, from the bottom
};

// The mean colour of the square of side 2 x radius + 1 around a point.
struct Mean {
    double r = 0, g = 0, b = 0;
};

Mean mean_around(const std::string& shot, ScreenPoint at, int radius)
{
    Mean m;
    int n = 0;
    for (int y = std::max(0, at.y - radius); y <= std::min(kHeight - 1, at.y + radius); ++y)
        for (int x = std::max(0, at.x - radius); x <= std::min(kWidth - 1, at.x + radius); ++x) {
            const Pixel p = pixel_at(shot, x, y);
            m.r += p.r;
            m.g += p.g;
            m.b += p.b;
            ++n;
        }
    if (n > 0) {
        m.r /= n;
        m.g /= n;
        m.b /= n;
    }
    return m;
}

double distance(const Mean& a, const Mean& b)
{
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

int channel_distance(const Pixel& a, const Pixel& b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// How many pixels of rows [y0, y1) differ by more than a little between two shots.
int changed_pixels(const std::string& a, const std::string& b, int y0, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < kWidth; ++x)
            n += channel_distance(pixel_at(a, x, y), pixel_at(b, x, y)) > kNoticeable ? 1 : 0;
    return n;
}

// The range of brightness along a row: the tube's frames against its panes.
int brightness_range(const std::string& shot, int y)
{
    int low = 3 * 255, high = 0;
    for (int x = 0; x < kWidth; ++x) {
        const Pixel p = pixel_at(shot, x, y);
        low = std::min(low, p.r + p.g + p.b);
        high = std::max(high, p.r + p.g + p.b);
    }
    return high - low;
}

class TrackDisplay : public test::GameFixture {
protected:
    void SetUp() override
    {
        test::GameFixture::SetUp();
        const auto& display = test::DisplayEnvironment::display();
        ASSERT_TRUE(display && display->xvfb.ok());
        ASSERT_TRUE(display->sdl) << SDL_GetError();

        test::provide_sample_data(dirs.data(), {"tracks"}, false);
        ASSERT_FALSE(test::sample_data_dir().empty());
        // The game's own method chains, so the sky box's "SkyBox", the
        // tube's "Diffuse" and the portals' "EMBMDistortedSelfIllumination"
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

        SoundClip::set_sound_device(&sounds);   // the descriptions' spoken comments
        context.emplace();
        context->_render_device = device.get();

        camera.near_plane = 20.0f;
        camera.far_plane = 200000.0f;
        rendering.camera = &camera;
    }

    // The track, then the context, then the device and the engine.
    void TearDown() override
    {
        track.reset();
        context.reset();
        SoundClip::set_sound_device(nullptr);
        device.reset();
        engine.reset();
        test::GameFixture::TearDown();
    }

    void load(const char* name) { track.emplace(name, nullptr); }

    const vlx::BezierGroup& curve() const { return *track->curve()._curve; }

    // Up, square to the curve at u: the tube's floor lies kTubeRadius below
    // the curve along it.
    vlx::Vector3 up_at(float u) const
    {
        const vlx::Vector3 along = vlx::normalized(curve().tangent(u, 0));
        const vlx::Vector3 world_up{0.0f, 1.0f, 0.0f};
        return vlx::normalized(world_up - along * vlx::dot(along, world_up));
    }

    vlx::Vector3 eye_at(float u) const
    {
        return curve().position(u, 0) - up_at(u) * (kTubeRadius - kEyeAboveFloor);
    }

    // Puts the camera at parameter u, looking along the curve.
    void place_camera(float u)
    {
        position = u;
        const vlx::Vector3 eye = eye_at(u);
        vlx::aim_object(camera, eye, eye + vlx::normalized(curve().tangent(u, 0)) * 1000.0f, 0.0f);
        camera.update_transforms();
        camera.update_view();
        camera.update_projection();
        camera.update_frustum();
    }

    // One race frame of the track, read back before it is shown.
    std::string draw_frame(const char* file)
    {
        track->update_fog(*device, position);
        track->find_closest_checkpoint();
        track->_track_scene.offscene_update();
        track->_scenery_scene.offscene_update();
        track->render_frame(*device);
        const std::string path = dirs.home() + "/" + file;
        device->save_screenshot(path);
        device->present();
        return test::read_file(path);
    }

    // Frames until the picture stops changing (textures are made on first
    // use, the device may fall back from a method, the portal search reads
    // the zone of the frame before), bounded.
    std::string settled_frame(const char* file)
    {
        std::string shot, previous;
        for (int frame = 0; frame < kMaxFrames; ++frame) {
            shot = draw_frame(file);
            if (shot.size() == kShotBytes && shot == previous)
                break;
            previous = shot;
        }
        return shot;
    }

    ScreenPoint on_screen(const vlx::Vector3& p) const
    {
        float sx = 0.0f, sy = 0.0f;
        camera.project(p, &sx, &sy);
        return {int(std::lround((sx + 1.0f) * 0.5f * kWidth)),
                kHeight - 1 - int(std::lround((sy + 0.75f) / 1.5f * kHeight))};
    }

    // The colour the device fogs with: the environment's fog colour as the
    // models' fog sources hand it on, read in the device's packing (red in
    // bits 16-23, blue in 0-7).
    Mean fog_colour() const
    {
        const std::uint32_t c = rendering.fog_colour;
        return {double(c >> 16 & 0xff), double(c >> 8 & 0xff), double(c & 0xff)};
    }

    void keep_screenshot(const char* file) const
    {
        const char* keep = std::getenv("QUELLARIOS_KEEP_SCREENSHOTS");
        if (keep != nullptr && *keep != '\0')
            std::filesystem::copy_file(dirs.home() + "/" + file, std::string(keep) + "/" + file,
                                       std::filesystem::copy_options::overwrite_existing);
    }

    // The sky through the top of the tube and the tube's texture below.
    void expect_tube_under_the_sky(const std::string& shot)
    {
        ASSERT_EQ(shot.size(), kShotBytes) << "no screenshot; the log:\n" << log_text();
        ASSERT_TRUE(track->_sky_box != nullptr);

        // Without the sky the top of the picture shows only the clear colour
        // through the panes. With it, a good part of the band must change (not all:
        // the frames are opaque, and near the horizon the sky takes the fog
        // colour, which is the clear colour).
        std::unique_ptr<SkyBox> sky = std::move(track->_sky_box);
        const std::string skyless = settled_frame("skyless.tga");
        track->_sky_box = std::move(sky);
        const int top_band = kHeight / 4;
        EXPECT_GT(changed_pixels(shot, skyless, kHeight - top_band, kHeight), kWidth * top_band / 8)
            << "the sky shows through the top of the tube";

        // The tube's frames are opaque, its panes mostly see-through: rows
        // of the floor cross both.
        for (int y : {kHeight / 10, kHeight / 5})
            EXPECT_GT(brightness_range(shot, y), 60) << "the tube's frames and panes in row " << y;
    }

    // The tube far ahead lies deep in the fog, the floor just ahead hardly:
    // against the same view drawn with clear air, the fog must have pulled
    // the far part much further towards its colour than the near part.
    void expect_fog_deepening_ahead(const std::string& shot)
    {
        const Mean fog = fog_colour();
        std::vector<float> densities;
        for (FogKey& key : track->_fog_keys) {
            densities.push_back(key.density);
            key.density = 0.0f;
        }
        const std::string clear_air = settled_frame("clear_air.tga");
        for (std::size_t k = 0; k < densities.size(); ++k)
            track->_fog_keys[k].density = densities[k];

        // The share of the way from the clear-air colour to the fog colour.
        auto pulled = [&](ScreenPoint at, int radius) {
            const double before = distance(mean_around(clear_air, at, radius), fog);
            const double after = distance(mean_around(shot, at, radius), fog);
            return before > 1.0 ? 1.0 - after / before : 0.0;
        };
        const ScreenPoint far = {kWidth / 2, kHeight / 2};
        const ScreenPoint near = {kWidth / 2, kHeight / 12};
        const double far_pull = pulled(far, 4), near_pull = pulled(near, 6);
        EXPECT_GT(far_pull, 0.08) << "the fog far ahead";
        EXPECT_GT(far_pull, 3.0 * near_pull) << "far " << far_pull << ", near " << near_pull;
    }

    std::unique_ptr<vlx::Engine> engine;
    std::unique_ptr<vlx::OGLRenderDevice> device;
    vlx::RenderingEnvironment rendering;
    vlx::Camera camera;
    test::RecordingSoundDevice sounds;
    std::optional<HeadlessContext> context;
    std::optional<Track> track;
    float position = 0.0f;   // the camera's curve parameter
};

TEST_F(TrackDisplay, SkyTownIsATubeUnderTheSkyFadingIntoTheFog)
{
    load("SKY TOWN");
    place_camera(0.2f);   // the start: the straightest part of the lap
    const std::string shot = settled_frame("track_sky_town.tga");
    keep_screenshot("track_sky_town.tga");
    expect_tube_under_the_sky(shot);
    expect_fog_deepening_ahead(shot);
}

TEST_F(TrackDisplay, GrandCanyonShowsTheViewBeyondTheCheckpointAhead)
{
    load("GRAND CANYON");
    ASSERT_FALSE(track->_checkpoint_models.empty());
    ASSERT_TRUE(track->uses_render_target()) << "the sample portals draw with the portal shader";

    // The first checkpoint after the start; the camera some 30 m before it.
    float checkpoint = -1.0f;
    for (const auto& item : track->_description->_items)
        if (item->_kind == DescriptionItem::checkpoint) {
            checkpoint = item->_position;
            break;
        }
    ASSERT_GT(checkpoint, 0.0f);
    const vlx::Vector3 portal_point = curve().position(checkpoint, 0);
    float u = checkpoint;
    while (u > checkpoint - 1.0f && vlx::length(curve().position(u, 0) - portal_point) < 3000.0f)
        u -= 0.01f;
    place_camera(u);

    // The first frame draws the view beyond the portal into the render
    // target, then the window's view with the portal showing it.
    const std::string portal_view = draw_frame("track_grand_canyon_portal_view.tga");
    keep_screenshot("track_grand_canyon_portal_view.tga");
    ASSERT_EQ(portal_view.size(), kShotBytes);
    ASSERT_NE(track->_closest_checkpoint, nullptr) << "the portal ahead is selected";
    const std::string log = log_text();
    EXPECT_NE(log.find("OGLSimpleRenderTarget success!"), std::string::npos) << "a pixel buffer to draw into";
    EXPECT_EQ(log.find("ERROR: glXMakeContextCurrent failed"), std::string::npos) << log;

    // A device that cannot draw the portal shader moves the portals' atoms
    // down their chain as it draws them (Mesa's has neither texture
    // shaders nor bump environment maps); from then on the track shows the
    // portals see-through and draws no portal view.
    const std::string shot = settled_frame("track_grand_canyon.tga");
    keep_screenshot("track_grand_canyon.tga");
    const vlx::RenderMethod* method = track->_checkpoint_atoms.front()->method;
    if (method != nullptr && method->pixel_shader == kPortalShader) {
        EXPECT_TRUE(track->uses_render_target());
    } else {
        EXPECT_FALSE(track->uses_render_target());
        for (const vlx::RenderAtom* atom : track->_checkpoint_atoms)
            EXPECT_EQ(atom->queue_id, 2) << "see-through portals are drawn with the blended atoms";
    }
    expect_tube_under_the_sky(shot);

    // The same view with the portals hidden: where the portal stands the
    // picture must change (not everywhere: the view beyond is the tube too).
    // The view through the portal is drawn without fog, so the fog is judged
    // on the plain view.
    for (vlx::Model* portal : track->_checkpoint_models)
        portal->visible = false;
    const std::string plain = settled_frame("portalless.tga");
    for (vlx::Model* portal : track->_checkpoint_models)
        portal->visible = true;
    expect_fog_deepening_ahead(plain);
    const ScreenPoint centre = on_screen(portal_point);
    ASSERT_TRUE(centre.x > 40 && centre.x < kWidth - 40 && centre.y > 40 && centre.y < kHeight - 40)
        << "the portal at " << centre.x << ", " << centre.y;
    auto changed_at_portal = [&](const std::string& with_portal) {
        int changed = 0;
        for (int y = centre.y - 20; y <= centre.y + 20; ++y)
            for (int x = centre.x - 20; x <= centre.x + 20; ++x) {
                const int change = channel_distance(pixel_at(with_portal, x, y), pixel_at(plain, x, y));
                changed += change > kNoticeable ? 1 : 0;
            }
        return changed;
    };
    const int portal_pixels = 41 * 41;
    EXPECT_GT(changed_at_portal(portal_view), portal_pixels / 4)
        << "the portal at " << centre.x << ", " << centre.y << " shows the view beyond";
    EXPECT_GT(changed_at_portal(shot), portal_pixels / 8)
        << "the see-through portal at " << centre.x << ", " << centre.y;
}

}  // namespace
