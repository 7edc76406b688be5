// The sounds mkdata writes: every file the game names parses, and the sample
// stream's 3D sound objects load, attach and play (its hum is the Ogg file).
#include "soundfixture.h"
#include "support/testsupport.h"
#include "tools/mkdata/sampledata.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/objectfactory.h"
#include "vexlor/sound3d.h"
#include "vexlor/soundparser.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Writes the sound data once for the whole suite into a temporary folder, which every test reads
// through the static dir.
class SoundSamples : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // SetUpTestSuite runs before any test, so each test finds build_sounds' output already
        // written.
        dir = new test::TempDir("sounds");
        build_sounds(DataWriter(dir->path()));
    }
    static void TearDownTestSuite()
    {
        delete dir;
        // Reset after deletion, so dir never points at a freed folder.
        dir = nullptr;
    }
    void SetUp() override
    {
        // Each test begins with sound on and the parsers registered, because
        // EveryNamedSoundFileParses turns sound off.
        vlx::set_sound_enabled(true);
        vlx::register_sound_parsers();
    }

    // A locator over the named files of one data folder.
    static void add(soundtest::MemoryLocator& files, const std::string& folder, const std::string& name)
    {
        // Reads folder/name under the temp folder and stores the bytes under the bare name, which
        // is the name the parser is later opened with.
        std::string text = test::read_file(*dir / (folder + "/" + name));
        files.files[name] = soundtest::Bytes(text.begin(), text.end());
    }

    static test::TempDir* dir;
};

test::TempDir* SoundSamples::dir = nullptr;

TEST_F(SoundSamples, EveryNamedSoundFileParses)
{
    // Folder-to-file lists for the sounds the game names; each file gets its own locator and
    // parser.
    const std::map<std::string, std::vector<std::string>> folders{
        {"hud/sounds/voice", {"one.wav", "two.wav", "three.wav", "go.wav", "in_the_lead.wav", "you_came_in.wav",
                              "eighth.wav", "speedfreak.wav"}},
        {"hud/sounds/pling", {"one.wav", "speedfreak.wav"}},
        {"hud/sounds/effects", {"powerup_booster.wav", "flip_score.wav"}},
        {"hud/textures", {"overheat_alarm.wav", "count_beep.wav", "count_end.wav"}},
        {"speeders/shared", {"speed_2.wav", "speed_3.wav", "wind.wav", "explosion.wav", "bump3.wav", "impact1.wav"}},
        {"interface/sound", {"menu_in.wav", "menu_out.wav", "get_ready_to_race.wav", "quellario.wav"}},
    };
    vlx::set_sound_enabled(false);   // parse only; nothing to upload to
    for (const auto& [folder, names] : folders)
        for (const std::string& name : names) {
            // Tags any failure inside this iteration with the file's path.
            SCOPED_TRACE(folder + "/" + name);
            soundtest::MemoryLocator files;
            add(files, folder, name);
            vlx::GeneralSoundParser parser(name, &files);
            parser.open();
            vlx::SoundFormat format;
            parser.get_format(format);
            EXPECT_EQ(format.channels, 1);
            EXPECT_EQ(format.bits_per_sample, 16);
            // The length must exceed 1000, so an empty or nearly empty file fails.
            EXPECT_GT(parser.length(), 1000);
        }
}

TEST_F(SoundSamples, SampleStreamLoadsAndPlays)
{
    // Registers the classes the stream holds, so that loading sounds.vexlor can create each object
    // it names.
    auto& factory = vlx::ObjectFactory::instance();
    factory.register_class(vlx::Object3D::kClassId, vlx::create_object<vlx::Object3D>);
    factory.register_class(vlx::Sound::kClassId, vlx::create_object<vlx::Sound>);
    factory.register_class(vlx::GeneralSoundParser::kClassId, vlx::create_object<vlx::GeneralSoundParser>);
    factory.register_class(vlx::SoundObject3D::kClassId, vlx::create_object<vlx::SoundObject3D>);
    factory.register_class(vlx::SoundListener3D::kClassId, vlx::create_object<vlx::SoundListener3D>);

    soundtest::MemoryLocator files;
    add(files, "samples", "hum.ogg");
    add(files, "samples", "click.wav");
    std::string text = test::read_file(*dir / "samples/sounds.vexlor");
    soundtest::Bytes bytes(text.begin(), text.end());
    vlx::ObjectDatabase stream;
    stream.load_content(*test::reader(bytes), nullptr);

    vlx::ALDevice device;
    ASSERT_TRUE(device.has_output());
    std::map<std::string, vlx::SoundObject3D*> objects;
    vlx::SoundListener3D* listener = nullptr;
    // Gives every loaded parser the in-memory files, so that attaching can read hum.ogg and
    // click.wav.
    for (vlx::PersistentObject* object : stream.objects()) {
        if (auto* parser = dynamic_cast<vlx::GeneralSoundParser*>(object))
            parser->set_locator(&files);
        if (auto* sound = dynamic_cast<vlx::SoundObject3D*>(object))
            objects[sound->name()] = sound;
        if (auto* ears = dynamic_cast<vlx::SoundListener3D*>(object))
            listener = ears;
    }
    // The map is keyed by name, so two objects with the same name would collapse into one entry
    // and fail this count.
    ASSERT_EQ(objects.size(), 2u);
    ASSERT_NE(listener, nullptr);
    listener->attach(&device);
    for (auto& [name, object] : objects) {
        SCOPED_TRACE(name);
        ASSERT_NE(object->sound(), nullptr);
        // Attaches with true, then runs one 0.05 s frame; afterwards the sound must hold a nonzero
        // device buffer and its voice must be playing.
        object->attach(device, true);
        object->update(vlx::FrameTime{0.0, 0.05, false});
        EXPECT_NE(object->sound()->device_buffer(), 0u);
        EXPECT_TRUE(object->voice()->is_playing());
    }
    // The gain, the parent's name and the 22050 Hz rate come from what the stream and hum.ogg
    // hold.
    EXPECT_EQ(objects["Hum"]->parameters.gain, -6.0f);
    EXPECT_EQ(objects["Hum"]->parent->name(), "Sounds");
    vlx::SoundFormat format;
    objects["Hum"]->sound()->get_format(format);
    EXPECT_EQ(format.sample_rate, 22050);
    // Stops both voices before the device goes out of scope.
    for (auto& [name, object] : objects)
        object->voice()->stop();
}

}  // namespace
