// "tracks/sky_town/ghost.bin": the tutorial's recorded run. The scripted
// player races SKY TOWN alone in the rookie class in the headless race, at
// 1/60 s a frame, and every second frame from the first countdown frame
// (frame time 15.0, the clock the ghost replays on) until five seconds after
// the tutorial script's end becomes one 108-byte sample. The countdown's
// 3.5 s show the speeder at rest on the grid; the race starts at the go
// (18.5). The fixed step and seed make the same bytes on every run.
//
// The replay must ride all the way, so the run must too: the race has more
// laps than the run covers (a finished racer would be driven on at the
// finish speed), the pilot rolls round the tube clear of the mines ahead,
// and fires the cooler once for the tutorial to show. A replayed contact
// with a mine throws the ghost off the track for good (its speed reads 0
// from then on), so a run that touches an obstacle or leaves the track is
// refused, naming the moment.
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
#include "quellario/base/soundclip.h"
#include "quellario/speeder/speedercontroller.h"
#include "quellario/track/speedercontext.h"
#include "quellario/track/track.h"
#include "tools/headlessrace/headlessrace.h"
#include "tools/headlessrace/headlessworld.h"
#include "vexlor/bezier.h"
#include "vexlor/engine.h"
#include "vexlor/model.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/sounddevice.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int tutorial_track = 0;            // SKY TOWN
constexpr double countdown_begin = 15.0;     // frame time of the first countdown frame
constexpr double go_time = 18.5;             // frame time of the start
constexpr double tutorial_end = 75.0;        // the "end" of common/tutorial.txt
constexpr double after_end = 5.0;            // the replay outlasts the script by this
constexpr double record_step = 1.0 / 60.0;  // seconds a frame
constexpr int frames_per_sample = 2;
constexpr int recorded_laps = 9;             // more than the run covers: it never finishes
constexpr double cooler_shown_at = 41.0;     // frame time of the cooler's one show
constexpr float mine_clearance = 1.1f;       // radians round the tube between the pilot and a mine
constexpr float mine_roll_rate = 1.5f;       // radians per second, the dodge's rate
constexpr float mine_look_ahead = 2.0f;      // seconds of riding
constexpr float mine_look_least = 3000.0f;   // cm, at low speed
constexpr const char* data_variable = "QUELLARIOS_MKDATA_GHOST_DATA";

// A mine as the recording pilot sees it coming: its centre and its angle
// round the tube at the closest point of the centre curve.
struct GhostMine {
    vlx::Vector3 centre;
    float around;
};

// The mines of the track being recorded, for the script (a plain function,
// as the headless race takes it). Set only while the child records.
const std::vector<GhostMine>* ghost_mines = nullptr;

struct GhostMinesInView {
    explicit GhostMinesInView(const std::vector<GhostMine>& mines) { ghost_mines = &mines; }
    ~GhostMinesInView() { ghost_mines = nullptr; }
    GhostMinesInView(const GhostMinesInView&) = delete;
    GhostMinesInView& operator=(const GhostMinesInView&) = delete;
};

// Round the tube at a point of the centre curve: up is the world's up taken
// across the tangent, side the tangent crossed with up.
struct TubeFrame {
    vlx::Vector3 up;
    vlx::Vector3 side;
};

TubeFrame tube_frame(const vlx::Vector3& tangent)
{
    const vlx::Vector3 t = vlx::normalized(tangent);
    const vlx::Vector3 up = vlx::normalized(vlx::Vector3{0.0f, 1.0f, 0.0f} - t * t.y);
    return {up, vlx::cross(t, up)};
}

// The angle of an offset from the centre curve round the tube: 0 straight
// up, growing towards the side.
float ghost_around(const vlx::Vector3& offset, const TubeFrame& frame)
{
    return std::atan2(vlx::dot(offset, frame.side), vlx::dot(offset, frame.up));
}

float ghost_wrapped(float angle)
{
    while (angle > vlx::pi)
        angle -= vlx::two_pi;
    while (angle <= -vlx::pi)
        angle += vlx::two_pi;
    return angle;
}

std::vector<GhostMine> ghost_find_mines(const Track& track)
{
    std::vector<GhostMine> mines;
    const vlx::BezierGroup& curve = *track.curve()._curve;
    for (vlx::PersistentObject* object : track._objects.objects()) {
        const auto* model = dynamic_cast<const vlx::Model*>(object);
        if (model == nullptr || model->name().rfind("SphericalObstacle", 0) != 0)
            continue;
        const vlx::Vector3 centre = model->world_matrix.translation();
        vlx::SearchResult closest;
        curve.track_closest(centre, 1, vlx::SearchResult{}, closest);
        mines.push_back({centre, ghost_around(centre - closest.point,
                                              tube_frame(curve.tangent(closest.param, unsigned(closest.path))))});
    }
    return mines;
}

// The track racing script, with a pilot's eye for the mines: while one lies
// ahead within the look-ahead, closer round the tube than the clearance,
// roll away from it; and the cooler once, to be seen.
ScriptInput ghost_pilot_script(long frame, const SpeederController& speeder)
{
    ScriptInput input = track_racing_script(frame, speeder);
    if (frame == std::lround((cooler_shown_at - go_time) / record_step))
        input.cooler = true;
    if (ghost_mines == nullptr || !speeder._attached)
        return input;
    const vlx::BezierGroup& curve = *speeder._track_curve._curve;
    const vlx::Vector3 tangent =
        curve.tangent(speeder._track_point.param, unsigned(speeder._track_point.path));
    const vlx::Vector3 offset = speeder._state.position - speeder._track_point.point;
    const TubeFrame frame_here = tube_frame(tangent);
    const float around = ghost_around(offset, frame_here);
    const vlx::Vector3 forward = -speeder._state.axis(2);
    const float reach = mine_look_ahead * std::max(speeder._speed, mine_look_least);
    for (const GhostMine& mine : *ghost_mines) {
        const vlx::Vector3 to_mine = mine.centre - speeder._state.position;
        if (vlx::dot(to_mine, forward) <= 0.0f || vlx::length(to_mine) > reach)
            continue;
        const float apart = ghost_wrapped(around - mine.around);
        if (std::fabs(apart) >= mine_clearance)
            continue;
        // A positive roll moves the speeder along its -x axis; which way
        // round the tube that is depends on where it rides.
        const vlx::Vector3 growing = frame_here.side * std::cos(around) - frame_here.up * std::sin(around);
        const float away = apart >= 0.0f ? 1.0f : -1.0f;
        const float turn = vlx::dot(-speeder._state.axis(0), growing) >= 0.0f ? 1.0f : -1.0f;
        input.roll = mine_roll_rate * away * turn;
        break;
    }
    return input;
}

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
    const std::vector<GhostMine> mines = ghost_find_mines(track);
    const GhostMinesInView in_view(mines);
    HeadlessRaceSettings settings;
    settings.difficulty_class = 0;
    settings.laps = recorded_laps;
    settings.step = static_cast<float>(record_step);
    HeadlessRace race(settings, world.catalogue(), track);
    const ScriptedController& player =
        race.add_racer(default_parts(world.catalogue()), SpeederController::player, ghost_pilot_script);

    std::string bytes;
    const double step = settings.step;
    const long go_frame = std::lround((go_time - countdown_begin) / step);
    const long last_frame = std::lround((tutorial_end + after_end - countdown_begin) / step);
    for (long frame = 0; frame <= last_frame; ++frame) {
        const double time = countdown_begin + double(frame) * step;
        if (frame > go_frame) {
            race.run_frame();
            const char* fault = player._events & speeder_event::contact ? "touched an obstacle"
                                : !player._attached                      ? "left the track"
                                : player._retired                        ? "ended"
                                                                         : nullptr;
            if (fault != nullptr)
                throw std::runtime_error("the recorded run " + std::string(fault) + " at frame time " +
                                         std::to_string(time) + " s: the replay would not ride on");
        }
        if (frame % frames_per_sample == 0)
            put_sample(bytes, static_cast<float>(time), player);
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
