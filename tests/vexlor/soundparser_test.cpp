/*
 * Tests the sound parsers on in-memory files with a null-backend OpenAL device open, so that
 * parsed sounds are uploaded into real buffers. The WAV tests cover well-formed files and their
 * buffer formats, files without a header, format or data, and reads that wrap around the data.
 * They also cover the sound-off switch and damaged files, which throw a runtime_error naming the
 * file when parsed directly but leave the general parser silent. Further tests check how file
 * names pick a parser, open, close and reopen, the first registration winning, and Ogg Vorbis
 * decoding, sound-off and damaged streams. open() builds a GeneralSoundParser on the fixture's
 * locator and opens it at once.
 */
#include "vexlor/soundparser.h"

#include "soundfixture.h"
#include "vexlor/sounddevice.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

using namespace soundtest;
using vlx::GeneralSoundParser;
using vlx::SoundFormat;
using vlx::WavSoundParser;

namespace {

// A null-backend OpenAL device, so that buffers are really made.
class SoundParserTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Tests that turn sound off rely on this reset and on the one in TearDown so that the
        // setting does not carry into the next test.
        vlx::set_sound_enabled(true);
        vlx::register_sound_parsers();
        device = std::make_unique<vlx::ALDevice>();
        // An ASSERT in SetUp stops the test if the null device came up without output.
        ASSERT_TRUE(device->has_output());
    }
    void TearDown() override { vlx::set_sound_enabled(true); }

    // A parser over files[name], opened.
    std::unique_ptr<GeneralSoundParser> open(const std::string& name)
    {
        // The locator hands out a fresh archive on each find, so replacing files[name] between
        // opens is seen by the next parser.
        auto parser = std::make_unique<GeneralSoundParser>(name, &files);
        parser->open();
        return parser;
    }

    static ALint buffer_value(unsigned buffer, ALenum what)
    {
        // -1 stays in value if OpenAL writes nothing, and no test expects -1.
        ALint value = -1;
        alGetBufferi(buffer, what, &value);
        return value;
    }

    MemoryLocator files;
    std::unique_ptr<vlx::ALDevice> device;
};

struct WavCase {
    const char* label;
    Bytes file;
    int channels;
    int bits;
    int rate;
    // length is the expected data size in bytes, and buffer_format is the expected OpenAL format
    // constant.
    std::int32_t length;
    int buffer_format;
};

TEST_F(SoundParserTest, WellFormedWavFilesParseAndUpload)
{
    // All cases share these 400 bytes, so the expected length is 400 whatever the channel count or
    // bit depth.
    const Bytes pcm = ramp(400);
    // The 3-channel file is expected to upload as MONO16. Extra chunks, a 5-byte chunk followed by
    // its pad byte, and an 18-byte fmt body are all expected to parse the same way.
    const WavCase cases[] = {
        {"mono 8-bit", wav(1, 8, 11025, pcm), 1, 8, 11025, 400, AL_FORMAT_MONO8},
        {"stereo 16-bit", wav(2, 16, 22050, pcm), 2, 16, 22050, 400, AL_FORMAT_STEREO16},
        {"stereo 8-bit", wav(2, 8, 8000, pcm), 2, 8, 8000, 400, AL_FORMAT_STEREO8},
        {"3 channels play as mono", wav(3, 16, 44100, pcm), 3, 16, 44100, 400, AL_FORMAT_MONO16},
        {"extra chunks before fmt and data",
         riff({chunk("LIST", ramp(6)), chunk("fmt ", fmt_body(1, 16, 44100)), chunk("fact", ramp(4)),
               chunk("data", pcm)}),
         1, 16, 44100, 400, AL_FORMAT_MONO16},
        {"odd chunk followed by its pad byte",
         riff({chunk("junk", ramp(5)), chunk("fmt ", fmt_body(1, 16, 44100)), chunk("data", pcm)}), 1, 16, 44100,
         400, AL_FORMAT_MONO16},
        {"extended fmt chunk", riff({chunk("fmt ", fmt_body(2, 16, 48000, 18)), chunk("data", pcm)}), 2, 16, 48000,
         400, AL_FORMAT_STEREO16},
    };
    for (const WavCase& c : cases) {
        SCOPED_TRACE(c.label);
        files.files["case.wav"] = c.file;
        auto parser = open("case.wav");
        // The cast checks that the .wav name picked the WAV parser and gives access to its
        // WAV-only members.
        auto* wav = dynamic_cast<WavSoundParser*>(parser->parser());
        ASSERT_NE(wav, nullptr);
        SoundFormat format;
        parser->get_format(format);
        EXPECT_EQ(format.channels, c.channels);
        EXPECT_EQ(format.bits_per_sample, c.bits);
        EXPECT_EQ(format.sample_rate, c.rate);
        EXPECT_EQ(parser->length(), c.length);
        EXPECT_EQ(wav->buffer_format(), c.buffer_format);
        ASSERT_NE(parser->device_buffer(), 0u);
        EXPECT_EQ(buffer_value(parser->device_buffer(), AL_FREQUENCY), c.rate);
        // The uploaded buffer carries the file's sample rate and exactly the data chunk's byte
        // count.
        EXPECT_EQ(buffer_value(parser->device_buffer(), AL_SIZE), c.length);
    }
}

TEST_F(SoundParserTest, WavWithoutHeaderFormatOrDataIsSilent)
{
    struct {
        const char* label;
        Bytes file;
        // has_format is true only where a fmt chunk exists. Byte 8 is the first letter of "WAVE",
        // after "RIFF" and the 4-byte size.
        bool has_format;
    } cases[] = {
        {"no RIFF header", Bytes{'j', 'u', 'n', 'k', 4, 0, 0, 0, 1, 2, 3, 4}, false},
        {"RIFF of another form", [] { Bytes f = wav(1, 8, 8000, ramp(8)); f[8] = 'A'; return f; }(), false},
        {"no fmt chunk", riff({chunk("data", ramp(8))}), false},
        {"no data chunk", riff({chunk("fmt ", fmt_body(2, 16, 22050))}), true},
        {"empty file", Bytes{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        files.files["quiet.wav"] = c.file;
        auto parser = open("quiet.wav");
        auto* wav = dynamic_cast<WavSoundParser*>(parser->parser());
        ASSERT_NE(wav, nullptr);
        EXPECT_EQ(wav->has_format(), c.has_format);
        EXPECT_EQ(parser->length(), 0);
        EXPECT_EQ(parser->device_buffer(), 0u);
        SoundFormat format;
        // -7 is a sentinel: with no format, get_format leaves channels untouched. With the stereo
        // fmt chunk, channels becomes 2.
        format.channels = -7;
        parser->get_format(format);
        EXPECT_EQ(format.channels, c.has_format ? 2 : -7);
    }
}

// Damaged files: a clear error naming the file, never a read past the bytes
// that are there, and through the general parser a silent sound, not a throw.
TEST_F(SoundParserTest, DamagedWavFilesAreRefusedClearly)
{
    const Bytes pcm = ramp(64);
    Bytes truncated = wav(1, 16, 8000, pcm);
    // Dropping 10 bytes leaves the data chunk stating 64 bytes where only 54 remain.
    truncated.resize(truncated.size() - 10);
    struct {
        const char* label;
        Bytes file;
        // Each case lies about a chunk size or shortens fmt, and message is a fragment the error
        // text must contain besides the file name.
        const char* message;
    } cases[] = {
        {"chunk before fmt runs past the end",
         riff({chunk("LIST", ramp(4), 0x7FFFFFF0), chunk("fmt ", fmt_body(1, 8, 8000)), chunk("data", pcm)}),
         "\"LIST\""},
        {"fmt shorter than 16 bytes", riff({chunk("fmt ", fmt_body(1, 8, 8000, 14)), chunk("data", pcm)}),
         "at least 16"},
        {"data larger than the file", riff({chunk("fmt ", fmt_body(1, 8, 8000)), chunk("data", pcm, 0xFFFFFFF0)}),
         "\"data\""},
        {"truncated data", truncated, "\"data\""},
        {"fmt size runs past the end", riff({chunk("fmt ", fmt_body(1, 8, 8000), 1000)}), "\"fmt \""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        files.files["bad.wav"] = c.file;
        auto archive = files.find("bad.wav");
        try {
            // Built directly, the WAV parser must throw. The general parser below must swallow the
            // same failure.
            WavSoundParser parser(*archive);
            // Reached only if the constructor returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("bad.wav"), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
        std::unique_ptr<GeneralSoundParser> parser;
        ASSERT_NO_THROW(parser = open("bad.wav"));
        // After the failure there is no inner parser, no length and no buffer.
        EXPECT_EQ(parser->parser(), nullptr);
        EXPECT_EQ(parser->length(), 0);
        EXPECT_EQ(parser->device_buffer(), 0u);
    }
}

TEST_F(SoundParserTest, WavReadWrapsAroundTheData)
{
    // The data is 200 bytes, whose values equal their positions.
    files.files["ramp.wav"] = wav(1, 8, 8000, ramp(200));
    auto parser = open("ramp.wav");
    ASSERT_EQ(parser->length(), 200);

    unsigned char out[100];
    // Reading 100 bytes from offset 160 of 200 gives bytes 160 to 199 and then bytes 0 to 59.
    parser->read(out, 100, 160);   // the last 40 bytes, then the first 60
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(out[i], std::uint8_t(i < 40 ? 160 + i : i - 40)) << i;

    unsigned char long_read[450];
    parser->read(long_read, 450, 0);  // longer than the data: wraps twice
    for (int i = 0; i < 450; ++i)
        ASSERT_EQ(long_read[i], std::uint8_t(i % 200)) << i;

    files.files["empty.wav"] = riff({chunk("fmt ", fmt_body(1, 8, 8000))});
    auto empty = open("empty.wav");
    // Filling with 0xAB shows exactly which bytes the read wrote.
    std::memset(out, 0xAB, sizeof out);
    // With no data, the read writes ten zeros and nothing beyond them.
    empty->read(out, 10, 5);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[9], 0);
    EXPECT_EQ(out[10], 0xAB);
}

// "--nosound": length and format are known, but the data chunk is never read.
TEST_F(SoundParserTest, WithSoundOffNoWavDataIsLoaded)
{
    // The data chunk is 4000 bytes.
    Bytes file = wav(2, 16, 22050, ramp(4000));
    files.files["off.wav"] = file;
    vlx::set_sound_enabled(false);
    auto parser = open("off.wav");
    EXPECT_EQ(parser->length(), 4000);
    SoundFormat format;
    parser->get_format(format);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(parser->device_buffer(), 0u);
    // 44 bytes = a 12-byte RIFF header + 8 + 16 for the fmt chunk + the 8-byte data chunk header,
    // so not one data byte was read.
    EXPECT_LE(files.furthest_read, 44u);   // the headers only
}

TEST_F(SoundParserTest, FileNamesChooseTheirParser)
{
    const Bytes tone = wav(1, 8, 8000, ramp(16));
    struct {
        const char* name;
        bool stored;
        bool parsed;
    } cases[] = {
        {"tone.wav", true, true},   {"TONE.WAV", true, true},   {"two.dots.Wav", true, true},
        {"tone.", true, false},     {"tone", true, false},      {"tone.mp3", true, false},
        {"missing.wav", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the files means each case sees only its own file.
        files.files.clear();
        if (c.stored)
            files.files[c.name] = tone;
        std::unique_ptr<GeneralSoundParser> parser;
        ASSERT_NO_THROW(parser = open(c.name));
        EXPECT_EQ(parser->archive() != nullptr, c.stored);
        EXPECT_EQ(parser->parser() != nullptr, c.parsed);
        EXPECT_EQ(parser->length(), c.parsed ? 16 : 0);
    }

    // Without a locator, open() neither throws nor finds an archive, and the length stays 0.
    GeneralSoundParser no_locator("tone.wav", nullptr);
    no_locator.open();
    EXPECT_EQ(no_locator.archive(), nullptr);
    EXPECT_EQ(no_locator.length(), 0);
}

TEST_F(SoundParserTest, ReopenCloseAndTheFirstRegistrationWins)
{
    files.files["tone.wav"] = wav(1, 8, 8000, ramp(16));
    GeneralSoundParser parser("tone.wav", &files);
    parser.reopen();   // closed: nothing happens
    EXPECT_EQ(parser.archive(), nullptr);
    parser.open();
    ASSERT_NE(parser.parser(), nullptr);
    parser.close();
    // close() drops the inner parser and zeroes the length but keeps the archive.
    EXPECT_EQ(parser.parser(), nullptr);
    EXPECT_NE(parser.archive(), nullptr);   // kept until the next open
    EXPECT_EQ(parser.length(), 0);

    auto other = [](vlx::Archive&) -> std::unique_ptr<vlx::SoundProducer> { return nullptr; };
    GeneralSoundParser::register_parser(".wav", other);
    // Registering a second factory for ".wav" leaves WavSoundParser::create in place.
    EXPECT_EQ(GeneralSoundParser::find_parser(".wav"), &WavSoundParser::create);
    // An extension that was never registered has no factory.
    EXPECT_EQ(GeneralSoundParser::find_parser(".mp3"), nullptr);
}

// --- Ogg Vorbis ----------------------------------------------------------

TEST_F(SoundParserTest, OggSoundDecodesIntoAPlayableBuffer)
{
    // A 0.5-second stereo tone at 22050 Hz.
    files.files["tone.ogg"] = ogg_tone(2, 22050, 0.5, 440.0);
    auto parser = open("tone.ogg");
    ASSERT_NE(dynamic_cast<vlx::OggSoundParser*>(parser->parser()), nullptr);
    SoundFormat format;
    parser->get_format(format);
    EXPECT_EQ(format.format_tag, 1);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.sample_rate, 22050);
    // 11025 frames x 2 channels x 2 bytes = 44100 bytes of 16-bit PCM. format_tag 1 is PCM.
    EXPECT_EQ(parser->length(), 11025 * 2 * 2);
    ASSERT_NE(parser->device_buffer(), 0u);
    // The buffer holds the whole decoded length.
    EXPECT_EQ(buffer_value(parser->device_buffer(), AL_SIZE), parser->length());
    EXPECT_EQ(buffer_value(parser->device_buffer(), AL_CHANNELS), 2);

    // The stream starts over for read: a loud tone, not silence.
    std::vector<std::int16_t> pcm(4000);
    parser->read(pcm.data(), std::int32_t(pcm.size() * 2), 0);
    int loud = 0;
    for (std::int16_t v : pcm)
        loud += std::abs(v) > 8000;
    EXPECT_GT(loud, 500);

    // Reading far beyond the end starts over instead of looping for ever.
    std::vector<char> more(std::size_t(parser->length()) * 3);
    // One read of three times the length must return; there is nothing else to check.
    parser->read(more.data(), std::int32_t(more.size()), 0);
}

TEST_F(SoundParserTest, OggWithSoundOffKnowsItsLengthButMakesNoBuffer)
{
    files.files["tone.ogg"] = ogg_tone(1, 8000, 0.25, 300.0);
    vlx::set_sound_enabled(false);
    auto parser = open("tone.ogg");
    ASSERT_NE(parser->parser(), nullptr);
    // 0.25 s at 8000 Hz is 2000 mono frames of 2 bytes each.
    EXPECT_EQ(parser->length(), 2000 * 2);
    EXPECT_EQ(parser->device_buffer(), 0u);
}

TEST_F(SoundParserTest, DamagedOggStreamsAreSilent)
{
    Bytes good = ogg_tone(1, 8000, 0.25, 300.0);
    // The first 60 bytes fall in the stream headers, while two thirds of the file cuts into the
    // audio.
    Bytes cut_headers(good.begin(), good.begin() + 60);
    Bytes cut_audio(good.begin(), good.begin() + std::ptrdiff_t(good.size() * 2 / 3));
    Bytes scrambled = good;
    // Every seventh byte from offset 200 on is flipped.
    for (std::size_t i = 200; i < scrambled.size(); i += 7)
        scrambled[i] ^= 0x5A;
    struct {
        const char* label;
        Bytes file;
    } cases[] = {
        {"empty", Bytes{}}, {"not Ogg", wav(1, 8, 8000, ramp(64))}, {"cut in the headers", cut_headers},
        {"cut in the audio", cut_audio}, {"scrambled", scrambled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        files.files["bad.ogg"] = c.file;
        std::unique_ptr<GeneralSoundParser> parser;
        ASSERT_NO_THROW(parser = open("bad.ogg"));
        if (parser->parser()) {   // a cut or damaged stream may still decode in part
            std::vector<char> pcm(1000);
            parser->read(pcm.data(), 1000, 0);
        }
    }
    files.files["bad.ogg"] = cut_headers;
    // A stream cut in its headers never yields a parser.
    EXPECT_EQ(open("bad.ogg")->parser(), nullptr);
}

}  // namespace
