/*
 * Tests 3D sound objects and the 3D listener against a recording device that turns every call into
 * a line of text in one log, with the voices it creates writing to the same log. The tests cover
 * what attaching sends, when refreshes and the pending start happen as frame times add up, and
 * what copying carries over. They also check that sounds, their parsers, sound objects and
 * listeners survive a save, load and re-save byte for byte.
 */
#include "vexlor/sound3d.h"

#include "scenestream.h"
#include "vexlor/objectfactory.h"
#include "vexlor/soundparser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using vlx::FrameTime;
using vlx::Sound;
using vlx::SoundListener3D;
using vlx::SoundObject3D;
using vlx::Vector3;

namespace {

using Log = std::vector<std::string>;

// Formats the name, a space and the value at the stream's default precision, so a bool or integer
// prints as 1 or 30 and 1.69f as 1.69.
std::string text(const char* name, double a)
{
    std::ostringstream out;
    out << name << ' ' << a;
    return out.str();
}

// Joins the three components with commas, as in "position 10,20,30".
std::string text(const char* name, const Vector3& v)
{
    std::ostringstream out;
    out << name << ' ' << v.x << ',' << v.y << ',' << v.z;
    return out.str();
}

// A 3D voice that writes every call into the device's log.
class RecordingVoice : public Sound::PlaybackInterface3D {
public:
    explicit RecordingVoice(Log& log) : _log(log) {}
    // Logging the deletion lets a test count how many voices were destroyed.
    ~RecordingVoice() override { _log.push_back("deleted"); }

    void play(std::int32_t, bool loop) override { _log.push_back(text("play", loop)); }
    void stop() override { _log.push_back("stop"); }
    // The getters return zero or empty values, because the tests look only at what is set.
    std::int32_t length() const override { return 0; }
    bool is_playing() const override { return false; }
    std::int32_t current_offset() const override { return 0; }
    void set_value_a(std::int32_t) override {}
    void set_value_b(std::int32_t) override {}
    void set_volume(float db) override { _log.push_back(text("volume", db)); }
    void set_frequency(std::int32_t) override {}
    void set_pitch(float) override {}
    float get_volume() const override { return 0; }
    std::int32_t get_frequency() const override { return 0; }
    float get_pitch() const override { return 0; }
    void set_3d_enabled(bool on) override { _log.push_back(text("3d", on)); }
    bool is_3d_enabled() const override { return true; }
    void set_cone_inner_angle(std::int32_t d) override { _log.push_back(text("inner", d)); }
    void set_cone_outer_angle(std::int32_t d) override { _log.push_back(text("outer", d)); }
    void set_reference_distance(float d) override { _log.push_back(text("reference", d)); }
    void set_max_distance(float d) override { _log.push_back(text("max", d)); }
    void set_gain(float db) override { _log.push_back(text("gain", db)); }
    void set_cone_outer_gain(float db) override { _log.push_back(text("outer gain", db)); }
    void set_direction(const Vector3& v) override { _log.push_back(text("direction", v)); }
    void set_position(const Vector3& v) override { _log.push_back(text("position", v)); }
    void set_velocity(const Vector3& v) override { _log.push_back(text("velocity", v)); }
    std::int32_t get_cone_inner_angle() const override { return 0; }
    std::int32_t get_cone_outer_angle() const override { return 0; }
    float get_reference_distance() const override { return 0; }
    float get_max_distance() const override { return 0; }
    float get_gain() const override { return 0; }
    float get_cone_outer_gain() const override { return 0; }
    Vector3 get_position() const override { return {}; }
    Vector3 get_direction() const override { return {}; }
    Vector3 get_velocity() const override { return {}; }

private:
    // The log belongs to the device, so the device must outlive every voice; each test declares
    // the device before the sound objects, so those objects and their voices are destroyed first.
    Log& _log;
};

// A sound device that hands out recording voices and logs listener calls.
class RecordingDevice : public vlx::SoundDevice {
public:
    std::int32_t output_mode_count() const override { return 0; }
    void get_output_mode(std::int32_t, std::int32_t*) const override {}
    std::int32_t default_output_mode() const override { return 0; }
    std::int32_t current_output_mode() const override { return 0; }
    void set_output_mode(std::int32_t) override {}
    // text("", i) yields a space and the integer, so a line reads "factor a 1.69 1".
    void set_listener_factor_a(float f, std::int32_t i) override { log.push_back(text("factor a", f) + text("", i)); }
    void set_listener_factor_b(float f, std::int32_t i) override { log.push_back(text("factor b", f) + text("", i)); }
    void set_doppler_factor(float f, std::int32_t i) override { log.push_back(text("doppler", f) + text("", i)); }
    void set_listener_orientation(const vlx::Matrix4& m, std::int32_t) override
    {
        // Only the matrix's third row is logged; after place() that row is 0,0,2.
        log.push_back(text("orientation", m.row(2)));
    }
    void set_listener_position(const Vector3& v, std::int32_t) override { log.push_back(text("listener at", v)); }
    void set_listener_velocity(const Vector3& v, std::int32_t) override { log.push_back(text("listener moves", v)); }
    void update() override {}
    float get_listener_factor_a() const override { return 0; }
    float get_listener_factor_b() const override { return 0; }
    float get_doppler_factor() const override { return 0; }
    vlx::Matrix4 get_listener_orientation() const override { return {}; }
    Vector3 get_listener_position() const override { return {}; }
    Vector3 get_listener_velocity() const override { return {}; }
    // Only 3D playback gets a voice; the other factories return null.
    Sound::PlaybackInterface* create_playback(Sound&) override { return nullptr; }
    Sound::PlaybackInterfacePan* create_pan_playback(Sound&) override { return nullptr; }
    Sound::PlaybackInterface3D* create_3d_playback(Sound&) override
    {
        log.push_back("create");
        // The voice goes to the caller, and its destructor reports when it is deleted.
        return new RecordingVoice(log);
    }

    Log log;
};

// A sound object placed at (10, 20, 30) facing along (0, 0, 2).
void place(vlx::Object3D& node)
{
    node.world_matrix = vlx::Matrix4::identity();
    // Scaling the z axis by 2 makes the direction and orientation lines read 0,0,2, which the
    // identity's unit axis would not.
    node.world_matrix(2, 2) = 2.0f;
    node.world_matrix.set_translation(Vector3{10, 20, 30});
}

SoundObject3D::Parameters some_parameters()
{
    SoundObject3D::Parameters p;
    p.cone_inner_angle = 30;
    p.cone_outer_angle = 90;
    p.reference_distance = 150.0f;
    p.max_distance = 5000.0f;
    p.gain = -6.0f;
    p.cone_outer_gain = -12.0f;
    return p;
}

TEST(SoundObject3D, AttachAppliesParametersAndStartsAtTheFirstRefresh)
{
    Sound sound;
    RecordingDevice device;
    SoundObject3D object;
    object.parameters = some_parameters();
    object.set_sound(&sound);
    place(object);
    // With true, attaching creates the voice, sends every parameter at once and leaves a start
    // pending.
    object.attach(device, true);
    EXPECT_EQ(device.log, (Log{"create", "3d 1", "inner 30", "reference 150", "gain -6", "outer 90", "max 5000",
                               "outer gain -12"}));
    device.log.clear();

    // 0.03 s is below the 40 ms refresh interval, so nothing is sent yet.
    object.update(FrameTime{0.0, 0.03, false});
    EXPECT_TRUE(device.log.empty());   // not yet refreshed, not yet playing
    // This frame brings the total to 0.06 s, so the voice gets its position, velocity and
    // direction, then the pending start plays it with looping on.
    object.update(FrameTime{0.0, 0.03, false});
    EXPECT_EQ(device.log, (Log{"position 10,20,30", "velocity 0,0,0", "direction 0,0,2", "play 1"}));
    device.log.clear();
    // Later refreshes resend only the placement; the start is not repeated.
    object.update(FrameTime{0.0, 0.05, false});
    EXPECT_EQ(device.log, (Log{"position 10,20,30", "velocity 0,0,0", "direction 0,0,2"}));   // started once
}

TEST(SoundObject3D, RefreshesAtMostEveryFortyMilliseconds)
{
    struct {
        double delta;
        int frames;
        int refreshes;
    } cases[] = {{0.03, 10, 5}, {0.05, 10, 10}, {0.04, 6, 6}, {0.01, 12, 3}, {0.0, 5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        Sound sound;
        RecordingDevice device;
        SoundObject3D object;
        object.set_sound(&sound);
        // Attaching with false creates the voice but leaves no start pending.
        object.attach(device, false);
        SoundListener3D listener;
        listener.attach(&device);
        device.log.clear();
        for (int i = 0; i < c.frames; ++i) {
            object.update(FrameTime{0.0, c.delta, false});
            listener.update(FrameTime{0.0, c.delta, false});
        }
        int objects = 0, listeners = 0;
        for (const std::string& line : device.log) {
            // rfind at position 0 tests for a prefix; object and listener lines have different
            // prefixes, so each counter sees one kind of refresh.
            objects += line.rfind("position", 0) == 0;
            listeners += line.rfind("listener at", 0) == 0;
        }
        EXPECT_EQ(objects, c.refreshes);
        EXPECT_EQ(listeners, c.refreshes);
    }
}

TEST(SoundObject3D, WithoutSoundOrVoiceNothingHappens)
{
    RecordingDevice device;
    SoundObject3D object;
    // No sound is set, so attaching creates no voice and updates have nothing to send.
    object.attach(device, true);
    object.update(FrameTime{0.0, 1.0, false});
    EXPECT_TRUE(device.log.empty());
    EXPECT_EQ(object.voice(), nullptr);
}

TEST(SoundObject3D, CopyHasNoVoiceUntilAttached)
{
    Sound sound;
    RecordingDevice device;
    {
        SoundObject3D original;
        original.set_name("SpeedSound1");
        original.parameters = some_parameters();
        original.set_sound(&sound);
        place(original);
        original.attach(device, true);

        SoundObject3D copy;
        // Assignment copies the name, sound and parameters but not the voice, so the copy stays
        // silent until it is attached itself.
        copy = original;
        EXPECT_EQ(copy.name(), "SpeedSound1");
        EXPECT_EQ(copy.sound(), &sound);
        EXPECT_EQ(copy.parameters.max_distance, 5000.0f);
        EXPECT_EQ(copy.voice(), nullptr);
        device.log.clear();
        copy.update(FrameTime{0.0, 1.0, false});
        EXPECT_TRUE(device.log.empty());
        copy.attach(device, false);
        copy.update(FrameTime{0.0, 1.0, false});
        // The 1 s frame passes the interval, so the copy refreshes, but attaching with false
        // queued no play.
        EXPECT_EQ(device.log.back(), "direction 0,0,2");   // refreshed, but no pending start
    }
    // The voices of the original and the copy are both deleted as the objects leave the block.
    EXPECT_EQ(std::count(device.log.begin(), device.log.end(), "deleted"), 2);
}

TEST(SoundListener3D, AttachSetsFactorsAndNullDetaches)
{
    RecordingDevice device;
    SoundListener3D listener;
    place(listener);
    listener.update(FrameTime{0.0, 1.0, false});   // not attached: nothing
    // Attaching null leaves the listener detached, so updates still send nothing.
    listener.attach(nullptr);
    listener.update(FrameTime{0.0, 1.0, false});
    EXPECT_TRUE(device.log.empty());

    listener.attach(&device);
    // Each attach resends the three factors, so attaching twice logs them twice.
    listener.attach(&device);
    const Log factors{"factor a 1.69 1", "factor b 0.01 1", "doppler 3 1"};
    Log twice = factors;
    twice.insert(twice.end(), factors.begin(), factors.end());
    EXPECT_EQ(device.log, twice);
    device.log.clear();
    // A 0.04 s frame reaches the interval exactly and sends the listener's position, velocity and
    // orientation.
    listener.update(FrameTime{0.0, 0.04, false});
    EXPECT_EQ(device.log, (Log{"listener at 10,20,30", "listener moves 0,0,0", "orientation 0,0,2"}));
}

TEST(SoundStreams, SoundObjectsListenersAndSoundsRoundTrip)
{
    auto& factory = vlx::ObjectFactory::instance();
    factory.register_class(Sound::kClassId, vlx::create_object<Sound>);
    factory.register_class(vlx::GeneralSoundParser::kClassId, vlx::create_object<vlx::GeneralSoundParser>);
    factory.register_class(SoundObject3D::kClassId, vlx::create_object<SoundObject3D>);
    // The factory must know every class in the stream before the stream is loaded.
    factory.register_class(SoundListener3D::kClassId, vlx::create_object<SoundListener3D>);

    auto* parser = new vlx::GeneralSoundParser("wind.wav");
    auto* sound = new Sound(parser, 2);
    auto* object = new SoundObject3D;
    object->set_name("Wind");
    object->parameters = some_parameters();
    object->set_sound(sound);
    auto* silent = new Sound;
    auto* listener = new SoundListener3D;
    listener->reserved[0] = 7;
    listener->reserved[2] = 9;
    // The five objects are saved in this order, with references from the sound to its parser and
    // from the object to the sound.
    scenetest::Bytes bytes = scenetest::save_stream({parser, sound, object, silent, listener});

    vlx::ObjectDatabase loaded;
    scenetest::load_stream(bytes, loaded);
    // Loading keeps the save order, so each object is found by its index.
    ASSERT_EQ(loaded.size(), 5u);
    auto* parser2 = dynamic_cast<vlx::GeneralSoundParser*>(loaded[0]);
    auto* sound2 = dynamic_cast<Sound*>(loaded[1]);
    auto* object2 = dynamic_cast<SoundObject3D*>(loaded[2]);
    auto* silent2 = dynamic_cast<Sound*>(loaded[3]);
    auto* listener2 = dynamic_cast<SoundListener3D*>(loaded[4]);
    ASSERT_TRUE(parser2 && sound2 && object2 && silent2 && listener2);
    EXPECT_EQ(parser2->file_name(), "wind.wav");
    EXPECT_EQ(sound2->producer(), parser2);
    EXPECT_EQ(sound2->mode(), 2);
    EXPECT_EQ(object2->name(), "Wind");
    EXPECT_EQ(object2->sound(), sound2);
    EXPECT_EQ(object2->parameters.cone_outer_angle, 90);
    EXPECT_EQ(object2->parameters.cone_outer_gain, -12.0f);
    // A sound saved without a parser loads with a null producer.
    EXPECT_EQ(silent2->producer(), nullptr);
    EXPECT_EQ(listener2->reserved[0], 7u);
    EXPECT_EQ(listener2->reserved[2], 9u);

    scenetest::Bytes again;
    loaded.save_content(*test::writer(again), nullptr);
    // Saving the loaded objects again must reproduce the original bytes exactly.
    EXPECT_EQ(again, bytes);
}

}  // namespace
