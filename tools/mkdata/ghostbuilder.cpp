// "tracks/sky_town/ghost.bin": the tutorial's recorded run. The scripted
// player races SKY TOWN alone in the rookie class over three laps in the
// headless race, at 1/60 s a frame, and every second frame from the first
// countdown frame (frame time 15.0, the clock the ghost replays on) until
// five seconds after the tutorial script's end becomes one 108-byte sample.
// The countdown's 3.5 s show the speeder at rest on the grid; the race
// starts at the go (18.5). The fixed step and seed make the same bytes on
// every run.
//
// The race needs the sample data just written, read through the game's own
// file layer, an engine and a sound device: it runs in a child process, so
// that none of that touches the caller (the data tool, or a test that
// builds the sample data in its own process under its own engine). A caller
// that already holds a speeder context (a singleton the race needs its own
// of) leaves this builder out.

#include "tools/mkdata/sampledata.h"
#include "tools/mkdata/trackplan.h"

#include "platform/nxqutils.h"
#include "quellario/soundclip.h"
#include "quellario/speeder/speedercontext.h"
#include "quellario/speeder/speedercontroller.h"
#include "quellario/track/track.h"
#include "tools/headlessrace/headlessrace.h"
#include "tools/headlessrace/headlessworld.h"
#include "vexlor/engine.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/sounddevice.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int tutorial_track = 0;            // SKY TOWN
constexpr double countdown_begin = 15.0;     // frame time of the first countdown frame
constexpr double go_time = 18.5;             // frame time of the start
constexpr double tutorial_end = 75.0;        // the "end" of common/tutorial.txt
constexpr double after_end = 5.0;            // the replay outlasts the script by this
constexpr int frames_per_sample = 2;
constexpr const char* data_variable = "QUELLARIOS_MKDATA_GHOST_DATA";

void put(std::string& bytes, const void* value, std::size_t size)
{
    bytes.append(static_cast<const char*>(value), size);
}

void put_float(std::string& bytes, float value) { put(bytes, &value, sizeof value); }

// One sample, field by field (the host is little-endian, as the file).
void put_sample(std::string& bytes, float time, const SpeederController& c)
{
    put_float(bytes, time);
    put_float(bytes, c._state.position.x);
    put_float(bytes, c._state.position.y);
    put_float(bytes, c._state.position.z);
    for (float value : c._state.orientation.m)
        put_float(bytes, value);
    put_float(bytes, c._thrust);
    put_float(bytes, c._speed);
    put(bytes, &c._events, sizeof c._events);
    put_float(bytes, c._booster_load);
    put_float(bytes, c._heat);
    put_float(bytes, c._cooler_time);
    put_float(bytes, c._fuel);
}

std::string record_run(const TrackPlan& plan)
{
    HeadlessWorld world;
    Track track(plan.row.name, nullptr);
    HeadlessRaceSettings settings;
    settings.difficulty_class = 0;
    settings.laps = 3;
    settings.step = 1.0f / 60.0f;
    HeadlessRace race(settings, world.catalogue(), track);
    const ScriptedController& player =
        race.add_racer(default_parts(world.catalogue()), SpeederController::player, track_racing_script);

    std::string bytes;
    const double step = settings.step;
    const long go_frame = std::lround((go_time - countdown_begin) / step);
    const long last_frame = std::lround((tutorial_end + after_end - countdown_begin) / step);
    for (long frame = 0; frame <= last_frame; ++frame) {
        if (frame > go_frame)
            race.run_frame();
        if (frame % frames_per_sample == 0)
            put_sample(bytes, static_cast<float>(countdown_begin + double(frame) * step), player);
    }
    return bytes;
}

// The child's whole work: the game's file layer over the sample data, a
// private home that nothing else shares, the engine, a silent sound device
// for the track's spoken comments, the race and the file.
int record_in_child(const std::string& root)
{
    char home[] = "/tmp/mkdata-ghost-XXXXXX";
    if (mkdtemp(home) == nullptr) {
        std::fprintf(stderr, "mkdata: ghost: no private home: %s\n", std::strerror(errno));
        return 1;
    }
    int status = 0;
    try {
        setenv("HOME", home, 1);
        setenv(data_variable, root.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        if (nxq_user_dir() != nullptr)
            nxq_shutdown();
        if (!nxq_init("mkdata", "quellarios_zare", "mkdata", data_variable, nullptr))
            throw std::runtime_error("the sample data directory was not accepted");
        std::optional<vlx::Engine> engine;
        if (!vlx::Engine::exists())
            engine.emplace("render_methods.txt");
        std::optional<vlx::RenderingEnvironment> environment;
        if (!vlx::RenderingEnvironment::exists())
            environment.emplace();
        vlx::ALDevice sounds;
        SoundClip::set_sound_device(&sounds);

        const TrackPlan plan(tutorial_track);
        const std::string bytes = record_run(plan);
        DataWriter(root).write_bytes("tracks/" + plan.file + "/ghost.bin", bytes);
        SoundClip::set_sound_device(nullptr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mkdata: ghost: %s\n", error.what());
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}

}  // namespace

void build_ghost(const DataWriter& writer)
{
    // The race needs its own speeder context, and there is only ever one.
    if (SpeederContext::exists())
        throw MkdataError("ghost: the recording needs a process without a speeder context; "
                          "callers that hold one leave this builder out");
    const std::string root = std::filesystem::absolute(writer.root()).string();
    std::fflush(nullptr);   // nothing buffered is written twice
    const pid_t child = fork();
    if (child < 0)
        throw MkdataError(std::string("ghost: cannot start the recording: ") + std::strerror(errno));
    if (child == 0)
        _exit(record_in_child(root));   // none of the caller's exit handlers run twice
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            throw MkdataError(std::string("ghost: lost the recording: ") + std::strerror(errno));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw MkdataError("ghost: the recording of tracks/sky_town/ghost.bin failed");
}
