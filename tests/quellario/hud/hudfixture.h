#pragma once
// A race for the head-up display to watch: SKY TOWN and the HUD, font and
// shared speeder folders of the sample data, the race font "rosiban", a
// race double that lists test controllers over fake speeder models, the
// recording render and sound devices, a rendering environment whose camera
// sits at the origin looking down -z, and the engine timer driven by hand.

#include "../speeder/speederrig.h"
#include "fakehudrace.h"
#include "quellario/base/soundclip.h"
#include "quellario/hud/hud.h"
#include "quellario/speeder/speederparameters.h"
#include "quellario/track/track.h"
#include "support/sampledatadir.h"
#include "tools/headlessrace/headlesscontext.h"
#include "vexlor/camera.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/font.h"
#include "vexlor/gamefixture.h"
#include "vexlor/imageparser.h"
#include "vexlor/recordingdevice.h"
#include "vexlor/recordingsounddevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"
#include "vexlor/vectorstore.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test {

// One racer: a test controller over its own fake speeder model.
struct HUDRacer {
    HUDRacer(FakeRace& race, int kind, const std::string& name)
        : model(new_pilot_parameters()), controller(race, model, kind)
    {
        controller._name = name;
    }
    FakeModel model;
    TestController controller;
};

class HUDFixture : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        provide_sample_data(dirs.data(), {"tracks", "speeders", "hud", "fonts"}, true);
        engine = std::make_unique<vlx::Engine>("");
        std::string methods;
        for (const char* chain : {"Gouraud", "Diffuse", "DiffuseBump", "EnvironmentalReflectionBump",
                                  "DiffuseEnvironmentalReflection", "DiffuseSelfIllumination",
                                  "EMBMDistortedSelfIllumination", "Text", "Sprite", "Halo"})
            methods += std::string(chain) + " { Method { d3dff_transform shader White } }\n";
        std::vector<unsigned char> bytes = bytes_of(methods);
        engine->render_methods.parse(*reader(bytes, "render_methods.txt"));
        vlx::register_engine_classes();
        counter = 0;
        vlx::set_counter_source(read_counter);
        timer = std::make_unique<vlx::Timer>();
        environment = std::make_unique<vlx::RenderingEnvironment>();
        environment->camera = &camera;
        refresh_camera();
        device = std::make_unique<RecordingRenderDevice>();
        SoundClip::set_sound_device(&sounds);
        context.emplace();
        context->_render_device = device.get();
        context->_options._environmental_audio = 1;
        context->_options._race_events = 2;
        context->_options._engine_sound = 1;
        context->_options._hud_hue = 200.0f;
        context->_options._hud_opacity = 1.0f;
        track.emplace("SKY TOWN", nullptr);
        font_locator.emplace("fonts");
        font_image.emplace("rosiban", &*font_locator);
        font.emplace(*font_image);
        race.track_ = &*track;
        race.font_ = &*font;
    }

    void TearDown() override
    {
        racers.clear();
        font.reset();
        font_image.reset();
        font_locator.reset();
        track.reset();
        context.reset();
        SoundClip::set_sound_device(nullptr);
        device.reset();
        environment.reset();
        timer.reset();
        vlx::set_counter_source(nullptr);
        engine.reset();
        GameFixture::TearDown();
    }

    // The display as the camera man builds it, with the player set as the
    // race's start sets it (the first racer, when there is one).
    std::unique_ptr<HUD> make_hud()
    {
        auto hud = std::make_unique<HUD>(&race, &*font, nullptr);
        if (!race.racers.empty()) {
            hud->_player = race.racers.front();
            hud->_nose_cone._player = race.racers.front();
            hud->_radar._player = race.racers.front();
        }
        return hud;
    }

    // Adds a racer to the race's list; the first added is the player
    // (kind 0, local).
    TestController& add_racer(const std::string& name)
    {
        const bool first = racers.empty();
        racers.push_back(std::make_unique<HUDRacer>(speeder_race, first ? SpeederController::player
                                                                         : SpeederController::computer,
                                                    name));
        TestController& controller = racers.back()->controller;
        controller.local = first;
        race.racers.push_back(&controller);
        return controller;
    }

    void refresh_camera()
    {
        camera.mark_dirty();
        camera.update_transforms();
        camera.update_view();
        camera.update_projection();
        camera.update_frustum();
    }

    // Moves the engine timer to seconds since its construction.
    void at(double seconds)
    {
        counter = std::llround(seconds * 1e6);
        timer->update();
    }

    // One frame at the given engine time: the update, then a scene with the
    // render. The recording device keeps what was drawn.
    void frame(HUD& hud, double seconds)
    {
        at(seconds);
        vlx::FrameTime ft;
        ft.time = seconds;
        ft.delta = timer->delta();
        hud.update(ft);
        device->forget_drawn();
        device->begin_scene();
        hud.render(*device);
        device->end_scene();
    }

    static int read_counter(std::int64_t* value)
    {
        *value = counter;
        return 1;
    }
    static inline std::int64_t counter = 0;

    std::unique_ptr<vlx::Engine> engine;
    std::unique_ptr<vlx::Timer> timer;
    std::unique_ptr<vlx::RenderingEnvironment> environment;
    vlx::Camera camera;
    std::unique_ptr<RecordingRenderDevice> device;
    RecordingSoundDevice sounds;
    std::optional<HeadlessContext> context;
    std::optional<Track> track;
    std::optional<vlx::FileArchiveLocator> font_locator;
    std::optional<vlx::GeneralImageParser> font_image;
    std::optional<vlx::ImageFont> font;
    FakeHUDRace race;
    FakeRace speeder_race;   // what the controllers are built over
    std::vector<std::unique_ptr<HUDRacer>> racers;
};

}  // namespace test
