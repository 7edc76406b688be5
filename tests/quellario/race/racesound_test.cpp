// What a player hears of a race: single races of SKY TOWN (a track without
// an intro) against three opponents, run through Game::play_race over the
// real OpenAL device, whose mix OpenAL Soft's wave back end writes to a file
// (mono, 22.05 kHz, 16 bit). Each check reads the RMS level of a window of
// the file where the file has a point of the race's frame time (the
// countdown's voices at 15.5, 16.5, 17.5 s, the go at 18.5 s).
//
// The file has its own time line: the device clock, which counts the samples
// mixed so far. What a frame starts or changes is mixed from the clock's
// reading at that moment on, so each frame notes the clock, and frames are
// paced to it rather than to the wall clock. On a loaded machine the mixer
// and the game fall behind the wall clock each in its own way; measured on
// the wall clock, a voice showed up in a window that must be quiet.

#include "../headlessracefixture.h"
#include "quellario/context/context.h"
#include "quellario/drivers/airaceseed.h"
#include "quellario/speeder/speeder.h"
#include "raceinput.h"
#include "vexlor/sounddevice.h"

#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 22050;
constexpr double kStep = 1.0 / 60.0;

// OpenAL Soft reads its configuration once per process, at its first use:
// every race of the program writes the same file, which each device opening
// starts anew.
const std::string& wave_file()
{
    static test::TempDir dir("racesound");
    static const std::string file = [] {
        const std::string out = dir / "race.wav";
        test::write_file(dir / "alsoft.conf", "[general]\nchannels = mono\nfrequency = " + std::to_string(kRate) +
                                                  "\nsample-type = int16\ndither = false\n[wave]\nfile = " + out +
                                                  "\n");
        setenv("ALSOFT_DRIVERS", "wave", 1);
        setenv("ALSOFT_CONF", (dir / "alsoft.conf").c_str(), 1);
        return out;
    }();
    return file;
}

// The headless game with the real OpenAL device in place of the recording one.
class SoundingGame : public test::HeadlessGame {
public:
    using HeadlessGame::HeadlessGame;

    bool init() override
    {
        wave_file();
        HeadlessGame::init();
        _context.set_sound_device(nullptr);
        _sound_device.reset();
        auto device = std::make_unique<vlx::ALDevice>();
        has_output = device->has_output();
        // The device makes its context current; the clock is read through it.
        if (ALCcontext* context = alcGetCurrentContext()) {
            _al_device = alcGetContextsDevice(context);
            if (_al_device && alcIsExtensionPresent(_al_device, "ALC_SOFT_device_clock"))
                _get_clock = reinterpret_cast<LPALCGETINTEGER64VSOFT>(
                    alcGetProcAddress(_al_device, "alcGetInteger64vSOFT"));
        }
        _sound_device = std::move(device);
        _context.set_sound_device(_sound_device.get());
        return true;
    }

    bool has_output = false;

    bool has_clock() const { return _get_clock != nullptr; }

    // Seconds of the file mixed so far: where a voice started now begins in
    // it. 0 without a clock.
    double file_seconds() const
    {
        ALCint64SOFT nanoseconds = 0;
        if (_get_clock)
            _get_clock(_al_device, ALC_DEVICE_CLOCK_SOFT, 1, &nanoseconds);
        return double(nanoseconds) * 1e-9;
    }

private:
    ALCdevice* _al_device = nullptr;
    LPALCGETINTEGER64VSOFT _get_clock = nullptr;
};

// Starts the race, answers the pause menu with an abort.
class AbortingFrontEnd : public test::QuietFrontEnd {
public:
    int update(bool) override { return 3; }
};

// The samples of a 16-bit mono WAV file, -1 to 1; empty when it is none.
std::vector<float> read_wave(const std::string& path, int& rate)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    auto u16 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8;
    };
    std::vector<float> samples;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return samples;
    std::size_t at = 12;
    std::uint32_t channels = 0, bits = 0;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        std::size_t size = u32(at + 4);
        if (id == "fmt " && at + 8 + 16 <= bytes.size()) {
            channels = u16(at + 10);
            rate = int(u32(at + 12));
            bits = u16(at + 22);
        } else if (id == "data") {
            // A file whose writer did not close it has no size yet.
            if (size == 0 || size > bytes.size() - at - 8)
                size = bytes.size() - at - 8;
            if (channels != 1 || bits != 16)
                return samples;
            for (std::size_t i = 0; i + 1 < size; i += 2)
                samples.push_back(float(std::int16_t(u16(at + 8 + i))) / 32768.0f);
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

// One frame as the player's ears had it.
struct Frame {
    double at;                // seconds of the file when the frame was shown
    double frame_time;        // the race's frame time, -1 outside the race
    double nearest_opponent;  // cm from the listener, -1 without opponents
};

struct RaceRecord {
    std::vector<Frame> frames;
    std::vector<float> samples;
    int rate = 0;
    bool had_output = false;

    // Seconds of the file at which the race's frame time first reached t;
    // -1 when it never did.
    double when(double t) const
    {
        for (const Frame& f : frames)
            if (f.frame_time >= t)
                return f.at;
        return -1.0;
    }

    // RMS level in dBFS of the file over the race's frame times [from, to).
    double level(double from, double to) const
    {
        const double begin = when(from), end = when(to);
        if (begin < 0.0)
            return 0.0;   // the race did not get there: louder than any check allows
        return file_level(begin, end);
    }

    // RMS level in dBFS over [begin, end) seconds of the file.
    double file_level(double begin, double end) const
    {
        if (begin < 0.0 || end <= begin)
            return 0.0;
        const std::size_t first = std::size_t(begin * rate);
        const std::size_t last = std::min(samples.size(), std::size_t(end * rate));
        if (last <= first)
            return 0.0;
        double sum = 0.0;
        for (std::size_t i = first; i < last; ++i)
            sum += double(samples[i]) * samples[i];
        const double rms = std::sqrt(sum / double(last - first));
        return rms > 0.0 ? 20.0 * std::log10(rms) : -200.0;
    }

    // Seconds of the file at which a sound first reaches `threshold` (of
    // full scale) in [begin, end); -1 when none does: where the file has
    // the sound's first sample.
    double onset(double begin, double end, float threshold) const
    {
        if (begin < 0.0 || end <= begin)
            return -1.0;
        const std::size_t first = std::size_t(begin * rate);
        const std::size_t last = std::min(samples.size(), std::size_t(end * rate));
        for (std::size_t i = first; i < last; ++i)
            if (std::fabs(samples[i]) >= threshold)
                return double(i) / rate;
        return -1.0;
    }

    // The nearest any opponent came to the listener over [from, to), and the
    // farthest the nearest one was (cm); both infinite without such a frame.
    std::pair<double, double> opponent_range(double from, double to) const
    {
        const double none = std::numeric_limits<double>::infinity();
        double nearest = none, farthest = -none;
        for (const Frame& f : frames)
            if (f.frame_time >= from && f.frame_time < to && f.nearest_opponent >= 0.0) {
                nearest = std::min(nearest, f.nearest_opponent);
                farthest = std::max(farthest, f.nearest_opponent);
            }
        return {nearest, nearest == none ? none : farthest};
    }
};

struct RaceOptions {
    int engine_sound = 2;     // "Engine Sound": 0 none, 1 player only, 2 player and opponents
    bool silence = false;     // "Silence"
    bool thrust = false;      // the player holds thrust from the go
    double end_at = 20.0;     // frame time at which escape ends the race
};

// Frames run in real time on the file's time line from the countdown on;
// loading runs at full speed.
constexpr double kPacedFrom = 15.0;
// A race held up (the machine busy) makes up at most this much of the file's
// time at full speed, then goes on from where the file is: a burst of frames
// would crowd what the race does over a second into a moment of the file.
// Far less than the quiet between a voice and the next window.
constexpr double kMaxCatchUp = 0.05;
// How long the wall clock may wait for the file to reach the next frame
// before the mixer is taken for stopped.
constexpr double kMixerStalled = 30.0;

// The countdown: a voice at each of these frame times, the go the last.
constexpr double kVoices[] = {15.5, 16.5, 17.5, 18.5};
constexpr double kVoiceSeconds = 0.25;   // the sample data's signal voices
// Windows that hold a voice whole, whatever the mixer's period: a little
// before the voice's frame and a little past its end.
constexpr double kLead = 0.05;
constexpr double kTail = 0.1;
// How late the file may have a voice against its frame (the mixer's period),
// in the race's time, and the level that marks its first sample.
constexpr double kLate = 0.3;
constexpr float kVoiceOnset = 0.05f;

// Levels: what "heard" and "quiet" mean here (dBFS RMS).
constexpr double kVoiceHeard = -30.0;
constexpr double kEngineHeard = -35.0;
constexpr double kQuiet = -60.0;

unsigned fixed_seed() { return 33; }

class RaceSound : public test::HeadlessRaceFixture {
protected:
    void SetUp() override
    {
        HeadlessRaceFixture::SetUp();
        set_race_seed_source(fixed_seed);
    }
    void TearDown() override
    {
        set_race_seed_source(nullptr);
        HeadlessRaceFixture::TearDown();
    }

    RaceRecord run_race(const RaceOptions& options)
    {
        RaceRecord record;
        // A race whose device wrote nothing must not read the last one's file.
        std::remove(wave_file().c_str());
        {
            test::RaceInputBackend keys;
            SoundingGame game(keys, kStep, 60L * 60);
            EXPECT_TRUE(game.init());
            EXPECT_TRUE(game.create_input());
            record.had_output = game.has_output;
            Context& context = game.context();
            context._pilots.resize(1);
            context._pilots[0]._name = "TESTER";
            context._options._engine_sound = options.engine_sound;
            context._options._silence = options.silence;
            AbortingFrontEnd front_end;
            context._window->set_gui(&front_end);
            front_end.setup.mode = RaceSetup::single_race;
            front_end.setup.track = 0;
            front_end.setup.laps = 1;
            front_end.setup.opponents = 3;
            front_end.setup.difficulty = 0;

            EXPECT_TRUE(!game.has_output || game.has_clock()) << "OpenAL Soft gives no device clock";
            // Where on the file's time line the next frame may be shown.
            double next_frame_at = -1.0;
            bool mixer_stalled = false;
            game.device().on_present = [&] {
                const Race* race = front_end.race;
                const vlx::FrameTime* frame_time = context._frame_time;
                const double now = race && frame_time ? frame_time->time : -1.0;
                Frame f{game.file_seconds(), now, -1.0};
                if (now >= kPacedFrom && game.has_clock() && !mixer_stalled) {
                    next_frame_at = std::max(next_frame_at, f.at - kMaxCatchUp) + kStep;
                    const Clock::time_point give_up =
                        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(kMixerStalled));
                    while (game.file_seconds() < next_frame_at && !mixer_stalled) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        mixer_stalled = Clock::now() > give_up;
                    }
                    EXPECT_FALSE(mixer_stalled) << "the device clock stood still for " << kMixerStalled << " s";
                }
                if (race) {
                    const vlx::Vector3 ears = race->_camera.world_matrix.translation();
                    for (std::size_t i = 1; i < race->_speeders.size(); ++i) {
                        const vlx::Vector3 p = race->_speeders[i]->world_matrix.translation() - ears;
                        const double d = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
                        if (f.nearest_opponent < 0.0 || d < f.nearest_opponent)
                            f.nearest_opponent = d;
                    }
                }
                record.frames.push_back(f);
                game.input.mouse_mask = std::uint8_t(options.thrust && now >= kVoices[3] ? 1 : 0);
                keys.press(test::key_escape, now >= options.end_at);
            };
            game.play_race(front_end.setup, front_end);
        }
        record.samples = read_wave(wave_file(), record.rate);
        EXPECT_TRUE(record.had_output) << "the wave back end opened no device";
        EXPECT_EQ(record.rate, kRate) << "no readable output in " << wave_file();
        // Every sample the clock counted is in the file; were it not, the
        // clock would not be the file's time line.
        if (!record.frames.empty() && record.rate > 0) {
            EXPECT_GE(double(record.samples.size() + 1) / record.rate, record.frames.back().at)
                << "the file ends before the device clock of the last frame";
        }
        return record;
    }
};

// With the engines off by an option, what remains of the start is the
// countdown: each voice heard, the gaps between them and the race after
// the go quiet, though every racer, the player too, is under way.
TEST_F(RaceSound, CountdownIsHeardAndTheOptionsSilenceTheEngines)
{
    struct Case {
        const char* name;
        int engine_sound;
        bool silence;
    };
    const Case cases[] = {{"Silence", 2, true}, {"Engine Sound 0", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaceOptions options;
        options.engine_sound = c.engine_sound;
        options.silence = c.silence;
        options.thrust = true;
        options.end_at = 20.5;
        const RaceRecord race = run_race(options);

        // Each voice where the file has it: before the race is kLate past its
        // frame, heard, and quiet after it until the next voice (or 0.9 s
        // after the go).
        double onsets[std::size(kVoices)];
        for (std::size_t i = 0; i < std::size(kVoices); ++i) {
            onsets[i] = race.onset(race.when(kVoices[i] - kLead), race.when(kVoices[i] + kLate), kVoiceOnset);
            ASSERT_GE(onsets[i], 0.0) << "no voice within " << kLate << " s of " << kVoices[i];
        }
        for (std::size_t i = 0; i < std::size(kVoices); ++i) {
            const double voice = kVoices[i], at = onsets[i];
            std::printf("%s: voice at %.1f s begins %.3f s after its frame\n", c.name, voice, at - race.when(voice));
            EXPECT_GT(race.file_level(at, at + kVoiceSeconds), kVoiceHeard) << "voice at " << voice;
            const double gap_end = i + 1 < std::size(kVoices) ? onsets[i + 1] - kLead : at + 0.9;
            EXPECT_LT(race.file_level(at + kVoiceSeconds + kTail, gap_end), kQuiet) << "after the voice at " << voice;
        }
        // From 19 s of the race on, and never before the go has ended where
        // the file has it.
        const double off = std::max(race.when(19.0), onsets[3] + kVoiceSeconds + kTail);
        const double engines = race.file_level(off, race.when(20.4));
        EXPECT_LT(engines, kQuiet) << "the engines while every racer speeds off";
        std::printf("%s: voices %.1f %.1f %.1f %.1f dBFS, after the go %.1f dBFS\n", c.name,
                    race.file_level(onsets[0], onsets[0] + kVoiceSeconds),
                    race.file_level(onsets[1], onsets[1] + kVoiceSeconds),
                    race.file_level(onsets[2], onsets[2] + kVoiceSeconds),
                    race.file_level(onsets[3], onsets[3] + kVoiceSeconds), engines);
    }
}

// "PLAYER ONLY": the player's own engine, alone: heard idling on the grid,
// its revs and its level up once it thrusts, and still there at speed.
TEST_F(RaceSound, PlayersEngineRisesWithThrust)
{
    RaceOptions options;
    options.engine_sound = 1;
    options.thrust = true;
    options.end_at = 22.0;
    const RaceRecord race = run_race(options);

    const double idle = race.level(15.9, 16.4);
    const double thrusting = race.level(19.0, 20.0);
    const double at_speed = race.level(21.3, 21.9);
    EXPECT_GT(idle, -45.0) << "idling on the grid";
    EXPECT_GT(thrusting, kEngineHeard) << "thrusting off the grid";
    EXPECT_GT(at_speed, kEngineHeard) << "thrusting at speed";
    EXPECT_GT(thrusting, idle + 4.0) << "revs up against idle";
    std::printf("player's engine: idle %.1f, thrusting %.1f, at speed %.1f dBFS\n", idle, thrusting, at_speed);
}

// All engines on, the player idling on the grid while the opponents leave
// it: alongside they are heard well above the player's own idle, and gone
// far ahead they have faded away.
TEST_F(RaceSound, AnOpponentCloseIsLouderThanOneFarAway)
{
    RaceOptions options;
    options.end_at = 23.0;
    const RaceRecord race = run_race(options);

    // Between two countdown voices, and a second at the end.
    const double close = race.level(15.9, 16.4);
    const double far = race.level(22.0, 22.9);
    const auto [close_nearest, close_farthest] = race.opponent_range(15.9, 16.4);
    const auto [far_nearest, far_farthest] = race.opponent_range(22.0, 22.9);
    ASSERT_LT(close_farthest, 500.0) << "an opponent within 5 m";
    ASSERT_GT(far_nearest, 5000.0) << "every opponent beyond 50 m";
    EXPECT_GT(close, kEngineHeard) << "opponents alongside";
    EXPECT_GT(close, far + 6.0) << "alongside against far ahead";
    std::printf("opponents %.0f to %.0f cm away: %.1f dBFS; %.0f to %.0f cm: %.1f dBFS\n", close_nearest,
                close_farthest, close, far_nearest, far_farthest, far);
}

}  // namespace
