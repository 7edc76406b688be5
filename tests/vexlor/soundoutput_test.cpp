// Real output: OpenAL Soft's wave backend renders what the device plays into
// a file, in a process of its own (the probe), and the file is checked.

#include "soundfixture.h"
#include "support/testsupport.h"
#include "vexlor/soundparser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Levels {
    double left = 0.0;
    double right = 0.0;
};

// RMS of each channel of 16-bit stereo PCM over frames [first, last).
Levels rms(const std::vector<std::int16_t>& pcm, std::size_t first, std::size_t last)
{
    double l = 0.0, r = 0.0;
    last = std::min(last, pcm.size() / 2);
    for (std::size_t i = first; i < last; ++i) {
        l += double(pcm[2 * i]) * pcm[2 * i];
        r += double(pcm[2 * i + 1]) * pcm[2 * i + 1];
    }
    double n = last > first ? double(last - first) : 1.0;
    return Levels{std::sqrt(l / n), std::sqrt(r / n)};
}

TEST(SoundOutput, PlayedToneIsThereAndALeftSourceIsLouderOnTheLeft)
{
    test::TempDir dir("sound");
    const std::string output = dir / "out.wav";
    test::write_file(dir / "alsoft.conf",
                     "[general]\nchannels = stereo\nfrequency = 44100\nsample-type = int16\n"
                     "stereo-mode = speakers\nhrtf = false\n[wave]\nfile = " + output + "\n");
    test::ProcessOptions options;
    options.set_env = {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", dir / "alsoft.conf"}};
    test::ProcessResult run = test::run_process({VEXLOR_SOUND_PROBE}, options);
    ASSERT_TRUE(run.exited) << run.err;
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.out, "output 1 sound 1\n") << run.err;

    // The rendered file goes through the engine's own WAV parser.
    soundtest::Bytes file;
    {
        std::string text = test::read_file(output);
        file.assign(text.begin(), text.end());
    }
    vlx::set_sound_enabled(false);
    auto archive = test::reader(file, "out.wav");
    vlx::WavSoundParser parser(*archive);
    vlx::set_sound_enabled(true);
    vlx::SoundFormat format;
    parser.get_format(format);
    ASSERT_EQ(format.channels, 2);
    ASSERT_EQ(format.bits_per_sample, 16);
    ASSERT_EQ(format.sample_rate, 44100);
    ASSERT_GT(parser.length(), 44100 * 4 * 3 / 2);   // at least 1.5 s were written
    std::vector<std::int16_t> pcm(std::size_t(parser.length()) / 2);
    parser.read(pcm.data(), std::int32_t(pcm.size() * 2), 0);

    Levels centred = rms(pcm, 0, 44100);            // the first second: the plain voice
    Levels left = rms(pcm, 44100, pcm.size() / 2);  // the rest: the 3D voice on the left
    EXPECT_GT(centred.left, 1000.0);
    EXPECT_GT(centred.right, 1000.0);
    EXPECT_GT(left.left, 1000.0);
    EXPECT_GT(left.left, 2.0 * left.right) << "left " << left.left << ", right " << left.right;
}

// No sound output at all must not stop the game: the device runs silent.
TEST(SoundOutput, NoOutputDeviceRunsSilent)
{
    test::ProcessOptions options;
    // The wave backend without an output file cannot open a device.
    options.set_env = {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", "/dev/null"}};
    test::ProcessResult run = test::run_process({VEXLOR_SOUND_PROBE}, options);
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "output 0 sound 0\n") << run.err;
}

}  // namespace
