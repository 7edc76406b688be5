/*
 * Builds every sound file of the sample data, with build_sounds running four builders in turn:
 * speeder effects, head-up display beeps and voices, menu clicks and voices, and a small stream of
 * 3D sound objects. Effects are vectors of float samples made by small generators, joined with
 * then and packed by wav_bytes into a RIFF header plus clamped 16-bit samples. Voices go through
 * speak, which runs espeak-ng in a child process and hands its WAV bytes to the same writer. burst
 * draws from vlx::rand in call order, so adding or reordering noisy effects changes the bytes of
 * every later one.
 */
#include "tools/mkdata/oggencoder.h"
#include "tools/mkdata/sampledata.h"
#include "tools/mkdata/speech.h"
#include "tools/mkdata/streamwriter.h"

#include "vexlor/objectdatabase.h"
#include "vexlor/random.h"
#include "vexlor/sound.h"
#include "vexlor/sound3d.h"
#include "vexlor/soundparser.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The game's sounds: effects synthesized here (engine layers, wind, impacts,
// menu clicks, signal beeps), spoken voices synthesized by espeak-ng, one Ogg
// Vorbis file encoded with libvorbisenc, and "samples/sounds.vexlor", a small
// stream of 3D sound objects and a listener. Effects are 22.05 kHz mono
// 16-bit WAV. The noise comes from the engine's generator, so every
// run writes the same bytes (espeak-ng too, for one installed version).

namespace {

// Samples per second; the header and every generator use it, so one second is 22050 samples.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<float>;   // -1 to 1

// Writes the low 16 bits low byte first, as RIFF is little-endian: 0x1234 gives the bytes 0x34,
// 0x12.
void put16(std::string& out, std::uint32_t v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

// Low half, then high half, so all four bytes come out little-endian.
void put32(std::string& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::string wav_bytes(const Samples& samples)
{
    std::string out = "RIFF";
    // The RIFF size counts everything after its own field: 36 more header bytes plus the data, so
    // one second (44100 data bytes) gives 44136.
    put32(out, std::uint32_t(36 + samples.size() * 2));
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);          // PCM
    put16(out, 1);          // mono
    put32(out, kRate);
    // Byte rate: two bytes per mono 16-bit sample, 44100 per second; the next two fields are block
    // alignment and bits per sample.
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, std::uint32_t(samples.size() * 2));
    for (float s : samples) {
        // Clamping before scaling keeps out-of-range sums from wrapping in the int16 cast: 0.5
        // becomes 16384 (0x4000), -1 becomes -32767, stored as 0x8001.
        float clamped = s < -1.0f ? -1.0f : s > 1.0f ? 1.0f : s;
        put16(out, std::uint16_t(std::int16_t(std::lround(clamped * 32767.0f))));
    }
    return out;
}

Samples silence(double seconds)
{
    // The count truncates: 0.05 s is 1102.5 samples, so 1102.
    return Samples(std::size_t(seconds * kRate), 0.0f);
}

// A tone of a few harmonics; a whole number of cycles, so it loops cleanly.
Samples hum(double hertz, int cycles, std::initializer_list<double> harmonics, double level)
{
    // Length is rounded to whole samples: hum(55, 55, ...) is exactly 22050 samples.
    Samples out(std::size_t(std::lround(cycles * kRate / hertz)));
    // Rounding can shift the length, so the frequency is recomputed to make exactly cycles periods
    // fit: 100 Hz for one cycle is 220.5 samples, lround gives 221, and the tone plays at 22050 /
    // 221, about 99.77 Hz.
    double exact = cycles * double(kRate) / double(out.size());   // the frequency that fits
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / kRate, v = 0.0;
        // Weight n goes to harmonic n, so the first weight is the fundamental; every harmonic is a
        // multiple of exact and also ends on a whole cycle.
        int n = 1;
        for (double h : harmonics)
            v += h * std::sin(2.0 * kPi * exact * n++ * t);
        out[i] = float(level * v);
    }
    return out;
}

// A tone that dies away: clicks, beeps and bells.
Samples blip(double hertz, double seconds, double decay, double level)
{
    Samples out(std::size_t(seconds * kRate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / kRate;
        // With decay 60 the amplitude after 0.06 s is e^-3.6, about 3% of the start.
        out[i] = float(level * std::exp(-decay * t) * std::sin(2.0 * kPi * hertz * t));
    }
    return out;
}

// Noise through a one-pole low-pass, dying away: impacts, bumps, bursts.
Samples burst(double seconds, double decay, double smoothing, double level)
{
    Samples out(std::size_t(seconds * kRate));
    double state = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Maps the generator's 0 to random_max range onto -1 to 1.
        double noise = 2.0 * vlx::rand() / double(vlx::random_max) - 1.0;
        // smoothing 1 passes the noise unchanged; smaller values follow it more slowly and darken
        // it (0.05 for the sonic boom).
        state += (noise - state) * smoothing;
        // A decay of 0 leaves the level constant, as noise_loop needs.
        out[i] = float(level * std::exp(-decay * double(i) / kRate) * state);
    }
    return out;
}

// Steady noise through a one-pole low-pass that loops without a click: no
// envelope, and the loop's start is cross-faded with what follows its end,
// so the last sample runs on into the first as the filter would have.
Samples noise_loop(double seconds, double smoothing, double fade_seconds, double level)
{
    const std::size_t length = std::size_t(seconds * kRate), fade = std::size_t(fade_seconds * kRate);
    // The extra fade_seconds supply what would follow the loop's end; resize makes the run exactly
    // length + fade, since truncating the summed seconds can land one sample off, and keeps
    // run[length + i] in range.
    Samples run = burst(seconds + fade_seconds, 0.0, smoothing, level);
    run.resize(length + fade);
    Samples out(run.begin(), run.begin() + std::ptrdiff_t(length));
    for (std::size_t i = 0; i < fade; ++i) {
        const float w = float(i) / float(fade);
        // At i = 0 the start takes run[length], the sample after the end, so playing on from
        // run[length - 1] into the loop's start continues the filtered stream; the weight reaches
        // the loop's own start by the end of the fade (2205 samples for the wind).
        out[i] = w * run[i] + (1.0f - w) * run[length + i];
    }
    return out;
}

// A sweep from one frequency to another: gear shifts, power-ups.
Samples sweep(double from, double to, double seconds, double level)
{
    Samples out(std::size_t(seconds * kRate));
    double phase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The frequency ramps linearly from from to to across the sweep.
        double f = from + (to - from) * double(i) / double(out.size());
        // Accumulating phase per sample makes the instantaneous frequency f; sin(2π f t) with a
        // ramping f would overshoot the target.
        phase += 2.0 * kPi * f / kRate;
        // A half-sine envelope: zero at both ends, full at the middle, so sweeps start and stop
        // without a click.
        double envelope = std::sin(kPi * double(i) / double(out.size()));
        out[i] = float(level * envelope * std::sin(phase));
    }
    return out;
}

// Takes a by value, appends b and returns the joined run.
Samples then(Samples a, const Samples& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void write_wav(const DataWriter& writer, const std::string& name, const Samples& samples)
{
    writer.write_bytes(name, wav_bytes(samples));
}

}  // namespace

// espeak-ng writes a WAV beside the target (no shell is involved), which then
// goes through the writer like every other file.
void speak(const DataWriter& writer, const std::string& name, const std::string& text)
{
    // A temporary file beside the target, removed once read.
    std::string path = writer.path(name) + ".speaking";
    // The child runs espeak-ng found through PATH with text as one argument, so nothing in it is
    // interpreted; if exec fails, _exit(127) ends the child without running the parent's exit
    // handlers.
    pid_t child = fork();
    if (child == 0) {
        const char* argv[] = {"espeak-ng", "-v", "en", "-s", "150", "-w", path.c_str(), text.c_str(), nullptr};
        execvp(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    int status = 0;
    // Throws when fork or waitpid fails, the child dies by a signal or it exits nonzero, which
    // includes 127 from a failed exec.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw MkdataError("espeak-ng could not speak \"" + text + "\" into " + path +
                          " (is the espeak-ng package installed?)");
    std::ifstream spoken(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(spoken)), std::istreambuf_iterator<char>());
    // Closed before unlink so the read is finished before the file goes.
    spoken.close();
    ::unlink(path.c_str());
    // Fewer than 44 bytes cannot even hold a canonical WAV header.
    if (bytes.size() < 44)
        throw MkdataError("espeak-ng wrote no sound for \"" + text + "\" into " + path);
    writer.write_bytes(name, bytes);
}

namespace {

struct Spoken {
    const char* file;
    const char* text;
};

// The head-up display's race voices, in voice order.
constexpr Spoken race_voices[] = {
    {"one.wav", "one"},           {"two.wav", "two"},                 {"three.wav", "three"},
    {"go.wav", "go!"},            {"in_the_lead.wav", "in the lead"}, {"checkpoint.wav", "checkpoint"},
    {"final_lap.wav", "final lap"}, {"race_over.wav", "race over"},   {"you_crashed.wav", "you crashed"},
    {"you_came_in.wav", "you came in"}, {"first.wav", "first"},       {"second.wav", "second"},
    {"third.wav", "third"},       {"fourth.wav", "fourth"},           {"fifth.wav", "fifth"},
    {"sixth.wav", "sixth"},       {"seventh.wav", "seventh"},         {"eighth.wav", "eighth"},
    {"nice_move.wav", "nice move"}, {"supersonic.wav", "supersonic"}, {"quellarios.wav", "Quellarios"},
    {"like_a_bullet.wav", "like a bullet"}, {"daredevil.wav", "daredevil"}, {"speedfreak.wav", "speed freak"},
};
// Keeps the table's count tied to the 24 voices the display loads.
static_assert(std::size(race_voices) == 24, "the display loads 24 voices");

// The front end's menu voices (the two animation sounds are clicks).
constexpr Spoken menu_voices[] = {
    {"selectpilot.wav", "select pilot"}, {"singlerace.wav", "single race"}, {"championship.wav", "championship"},
    {"rookie.wav", "rookie"},            {"pro.wav", "pro"},                {"quellario.wav", "Quellario"},
    {"get_ready_to_race.wav", "get ready to race"},
};

void build_speeder_sounds(const DataWriter& writer)
{
    const std::string dir = "speeders/shared/";
    writer.make_dir("speeders/shared");
    // 55 cycles at 55 Hz: one second that loops seamlessly; the 40 Hz roll loop below is also
    // 22050 samples.
    write_wav(writer, dir + "speed_2.wav", hum(55.0, 55, {0.5, 0.25, 0.15, 0.1}, 0.6));
    write_wav(writer, dir + "speed_3.wav", hum(110.0, 110, {0.4, 0.3, 0.2}, 0.5));
    write_wav(writer, dir + "attach.wav", sweep(200.0, 800.0, 0.3, 0.6));
    write_wav(writer, dir + "cooler.wav", burst(0.6, 4.0, 0.6, 0.5));
    write_wav(writer, dir + "booster.wav", then(sweep(150.0, 600.0, 0.4, 0.6), burst(0.8, 3.0, 0.3, 0.6)));
    write_wav(writer, dir + "gear_up.wav", sweep(300.0, 600.0, 0.15, 0.5));
    write_wav(writer, dir + "gear_down.wav", sweep(600.0, 300.0, 0.15, 0.5));
    write_wav(writer, dir + "sonic_boom.wav", burst(1.2, 3.0, 0.05, 1.0));
    write_wav(writer, dir + "wind.wav", noise_loop(1.0, 0.08, 0.1, 0.4));
    write_wav(writer, dir + "roll_loop.wav", hum(40.0, 40, {0.3, 0.2, 0.2, 0.1, 0.1}, 0.5));
    write_wav(writer, dir + "explosion.wav", burst(1.5, 2.5, 0.1, 1.0));
    for (int i = 1; i <= 3; ++i) {
        // Smoothing 0.15, 0.30, 0.45: each later bump is brighter; impacts put a thud at 120, 160
        // or 200 Hz before their noise.
        write_wav(writer, dir + "bump" + std::to_string(i) + ".wav", burst(0.25, 18.0, 0.15 * i, 0.8));
        write_wav(writer, dir + "impact" + std::to_string(i) + ".wav",
                  then(blip(80.0 + 40.0 * i, 0.1, 30.0, 0.8), burst(0.35, 12.0, 0.2 * i, 0.9)));
    }
}

void build_hud_sounds(const DataWriter& writer)
{
    writer.make_dir("hud/textures");
    // Two tones of 3307 samples around a 1102-sample gap.
    write_wav(writer, "hud/textures/overheat_alarm.wav",
              then(then(blip(880.0, 0.15, 2.0, 0.6), silence(0.05)), blip(660.0, 0.15, 2.0, 0.6)));
    write_wav(writer, "hud/textures/count_beep.wav", blip(660.0, 0.2, 12.0, 0.6));
    write_wav(writer, "hud/textures/count_end.wav", blip(1320.0, 0.5, 5.0, 0.6));

    writer.make_dir("hud/sounds/voice");
    writer.make_dir("hud/sounds/pling");
    int index = 0;
    for (const Spoken& voice : race_voices) {
        speak(writer, std::string("hud/sounds/voice/") + voice.file, voice.text);
        // The short signal form of the same voice: a rising pitch per index.
        write_wav(writer, std::string("hud/sounds/pling/") + voice.file,
                  blip(440.0 * std::pow(2.0, index++ / 12.0), 0.25, 10.0, 0.6));
    }

    writer.make_dir("hud/sounds/effects");
    write_wav(writer, "hud/sounds/effects/powerup_booster.wav", sweep(400.0, 1200.0, 0.35, 0.6));
    write_wav(writer, "hud/sounds/effects/powerup_cooler.wav", sweep(1200.0, 400.0, 0.35, 0.6));
    write_wav(writer, "hud/sounds/effects/powerup_mega_booster.wav",
              then(sweep(400.0, 1200.0, 0.3, 0.6), sweep(600.0, 1800.0, 0.3, 0.6)));
    write_wav(writer, "hud/sounds/effects/powerup_mega_cooler.wav",
              then(sweep(1200.0, 400.0, 0.3, 0.6), sweep(1800.0, 600.0, 0.3, 0.6)));
    write_wav(writer, "hud/sounds/effects/despeed.wav", sweep(800.0, 100.0, 0.6, 0.6));
    write_wav(writer, "hud/sounds/effects/flip_score.wav",
              then(blip(1046.5, 0.1, 20.0, 0.5), blip(1568.0, 0.2, 10.0, 0.5)));
}

void build_menu_sounds(const DataWriter& writer)
{
    writer.make_dir("interface/sound");
    write_wav(writer, "interface/sound/menu_in.wav", blip(1800.0, 0.06, 60.0, 0.5));
    write_wav(writer, "interface/sound/menu_out.wav", blip(1200.0, 0.06, 60.0, 0.5));
    for (const Spoken& voice : menu_voices)
        speak(writer, std::string("interface/sound/") + voice.file, voice.text);
}

// Two positional sounds under a root node and a listener: a looping Ogg hum
// and a WAV click, named relative to "samples".
void build_sound_stream(const DataWriter& writer)
{
    writer.make_dir("samples");
    write_wav(writer, "samples/click.wav", blip(1500.0, 0.08, 50.0, 0.6));
    // 220 cycles at 110 Hz: two seconds that loop cleanly.
    writer.write_bytes("samples/hum.ogg", encode_ogg_vorbis(hum(110.0, 220, {0.5, 0.25, 0.1}, 0.6), 1, kRate, 0.4f));

    auto* hum_parser = new vlx::GeneralSoundParser("hum.ogg");
    auto* hum_sound = new vlx::Sound(hum_parser, 0);
    auto* click_parser = new vlx::GeneralSoundParser("click.wav");
    auto* click_sound = new vlx::Sound(click_parser, 0);
    auto* root = new vlx::Object3D();
    root->set_name("Sounds");

    auto* hum_object = new vlx::SoundObject3D();
    hum_object->set_name("Hum");
    hum_object->set_sound(hum_sound);
    hum_object->position = {-500.0f, 0.0f, 100.0f};
    hum_object->parameters.reference_distance = 300.0f;
    hum_object->parameters.max_distance = 20000.0f;
    hum_object->parameters.gain = -6.0f;
    vlx::Object3D::set_parent(hum_object, root);

    auto* click_object = new vlx::SoundObject3D();
    click_object->set_name("Click");
    click_object->set_sound(click_sound);
    click_object->position = {500.0f, 0.0f, 100.0f};
    click_object->parameters.cone_inner_angle = 90;
    click_object->parameters.cone_outer_angle = 180;
    click_object->parameters.reference_distance = 200.0f;
    click_object->parameters.max_distance = 10000.0f;
    click_object->parameters.cone_outer_gain = -12.0f;
    vlx::Object3D::set_parent(click_object, root);

    auto* listener = new vlx::SoundListener3D();
    listener->set_name("Listener");
    vlx::Object3D::set_parent(listener, root);

    // Every object created above goes into the stream, parsers and sounds before the objects that
    // refer to them.
    vlx::ObjectDatabase database;
    for (vlx::PersistentObject* object : std::initializer_list<vlx::PersistentObject*>{
             hum_parser, hum_sound, click_parser, click_sound, root, hum_object, click_object, listener})
        database.append(object);
    write_object_stream(writer, "samples/sounds.vexlor", database);
}

}  // namespace

// Speeder sounds go first because their noise draws come first in the generator's sequence.
void build_sounds(const DataWriter& writer)
{
    build_speeder_sounds(writer);
    build_hud_sounds(writer);
    build_menu_sounds(writer);
    build_sound_stream(writer);
}
