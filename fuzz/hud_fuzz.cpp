// Feeds arbitrary bytes to the head-up display as its instrument stream
// "hud/hud.vexlor" and, in a second run, as the nose cone's stream, in a
// private data directory that otherwise holds the sample data. A display
// that builds runs a frame as a race would, past its power-up, and draws it
// on the recording device in both views that draw. A refusal must be an
// exception of the standard family, nothing else.
#include "../tests/quellario/hud/fakehudrace.h"
#include "../tests/quellario/speeder/speederrig.h"
#include "fuzzsetup.h"
#include "quellario/base/soundclip.h"
#include "quellario/hud/hud.h"
#include "quellario/track/track.h"
#include "support/privatehome.h"
#include "tools/headlessrace/headlesscontext.h"
#include "tools/mkdata/sampledata.h"
#include "vexlor/camera.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/font.h"
#include "vexlor/imageparser.h"
#include "vexlor/recordingdevice.h"
#include "vexlor/recordingsounddevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/soundparser.h"
#include "vexlor/timer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

constexpr const char* hud_stream = "hud/hud.vexlor";
constexpr const char* nose_cone_stream = "speeders/shared/nosecone.vexlor";

std::int64_t counter = 0;   // microseconds on the engine timer

int read_counter(std::int64_t* value)
{
    *value = counter;
    return 1;
}

// Everything a display needs, built once over the sample data.
struct Rig {
    Rig()
    {
        data_dir = test::start_private_home("fuzz-hud");
        build_sample_data(data_dir);
        hud_bytes = read(hud_stream);
        nose_cone_bytes = read(nose_cone_stream);
        engine = new vlx::Engine("render_methods.txt");
        vlx::register_engine_classes();
        vlx::register_sound_parsers();
        vlx::set_counter_source(read_counter);
        timer = new vlx::Timer;
        environment = new vlx::RenderingEnvironment;
        camera.update_transforms();
        camera.update_view();
        camera.update_projection();
        camera.update_frustum();
        environment->camera = &camera;
        device = new test::RecordingRenderDevice;   // registers with the engine
        SoundClip::set_sound_device(&sounds);
        context = new HeadlessContext;
        context->_render_device = device;
        context->_options._environmental_audio = 1;
        context->_options._engine_sound = 1;
        track = new Track("SKY TOWN", nullptr);
        font_locator = new vlx::FileArchiveLocator("Fonts");
        font_image = new vlx::GeneralImageParser("rosiban", font_locator);
        font = new vlx::ImageFont(*font_image);
        race.track_ = track;
        race.font_ = font;
        player = new test::TestController(speeder_race, model, SpeederController::player);
        opponent = new test::TestController(speeder_race, opponent_model, SpeederController::computer);
        race.racers = {player, opponent};
    }

    std::string read(const char* path) const
    {
        std::string bytes;
        FILE* in = std::fopen((data_dir + "/" + path).c_str(), "rb");
        if (in == nullptr)
            std::abort();
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            bytes.append(buffer, n);
        std::fclose(in);
        return bytes;
    }

    void write(const char* path, const void* data, std::size_t size) const
    {
        FILE* out = std::fopen((data_dir + "/" + path).c_str(), "wb");
        if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0)
            std::abort();
    }

    void at(double seconds)
    {
        counter = static_cast<std::int64_t>(seconds * 1e6);
        timer->update();
    }

    // Builds a display and runs it as the race would; the last frames
    // draw in the cockpit and the chase view.
    void run()
    {
        counter = 0;
        timer->update();
        HUD hud(&race, font, nullptr);
        hud._player = player;
        hud._nose_cone._player = player;
        hud._radar._player = player;
        hud._intro_start = 0.0;
        for (int view = 0; view < 2; ++view) {
            at(6.0 + view);
            vlx::FrameTime frame;
            frame.time = 6.0 + view;
            frame.delta = timer->delta();
            hud._view_mode = view;
            hud.update(frame);
            device->begin_scene();
            hud.render(*device);
            device->end_scene();
            device->forget_drawn();
        }
    }

    std::string data_dir;
    std::string hud_bytes;
    std::string nose_cone_bytes;
    vlx::Engine* engine = nullptr;
    vlx::Timer* timer = nullptr;
    vlx::RenderingEnvironment* environment = nullptr;
    vlx::Camera camera;
    test::RecordingRenderDevice* device = nullptr;
    test::RecordingSoundDevice sounds;
    HeadlessContext* context = nullptr;
    Track* track = nullptr;
    vlx::FileArchiveLocator* font_locator = nullptr;
    vlx::GeneralImageParser* font_image = nullptr;
    vlx::ImageFont* font = nullptr;
    test::FakeHUDRace race;
    test::FakeRace speeder_race;
    test::FakeModel model{new_pilot_parameters()};
    test::FakeModel opponent_model{new_pilot_parameters()};
    test::TestController* player = nullptr;
    test::TestController* opponent = nullptr;
};

Rig* rig = nullptr;   // lives to the end of the process

void run_guarded()
{
    try {
        rig->run();
    } catch (const std::exception&) {
        // A refused stream; anything else escapes and is a finding.
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::use_plain_scheduler(argc, argv);
    rig = new Rig;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    rig->write(hud_stream, data, size);
    run_guarded();
    rig->write(hud_stream, rig->hud_bytes.data(), rig->hud_bytes.size());

    rig->write(nose_cone_stream, data, size);
    run_guarded();
    rig->write(nose_cone_stream, rig->nose_cone_bytes.data(), rig->nose_cone_bytes.size());
    return 0;
}
