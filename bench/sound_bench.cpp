// Loading and uploading a 10 s WAV sound (44.1 kHz, 16-bit stereo, about
// 1.7 MB) through the sound layer onto a null-backend OpenAL device, against
// reading the same file into memory. The load's counter "x_read_into_memory"
// is the ratio of the two times.
#include "platform/nxqutils.h"
#include "support/privatehome.h"
#include "vexlor/archivelocator.h"
#include "vexlor/sound.h"
#include "vexlor/sounddevice.h"
#include "vexlor/soundparser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr int SECONDS = 10;
// Four bytes per frame, two 16-bit channels: 44100 * 10 * 4 = 1,764,000 data bytes.
constexpr std::uint32_t DATA_BYTES = RATE * SECONDS * 4;
const char* const WAV_NAME = "bench.wav";

// Set at the start of prepare, so its work runs at most once per process, even if the write later
// throws.
bool wav_written = false;

// Low byte first, as WAV fields are little-endian: 0x12345678 is stored as 78 56 34 12.
void put_u32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

// Only the low 16 bits of v are written.
void put_u16(std::vector<unsigned char>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

// A private per-user directory with the tone in it, written once; the null
// OpenAL backend, chosen before the library's first use.
void prepare()
{
    if (wav_written)
        return;
    wav_written = true;
    // The third argument 1 replaces any driver list already in the environment.
    setenv("ALSOFT_DRIVERS", "null", 1);
    test::start_private_home("soundbench");
    vlx::register_sound_parsers();

    std::vector<unsigned char> file{'R', 'I', 'F', 'F'};
    // RIFF size is the file size minus 8: 4 for WAVE, 24 for the fmt chunk, 8 for the data header,
    // giving 36 + DATA_BYTES.
    put_u32(file, 36 + DATA_BYTES);
    for (char c : std::string("WAVEfmt "))
        file.push_back(std::uint8_t(c));
    // fmt chunk of 16 bytes: PCM format 1, 2 channels, the rate, 176400 bytes per second, 4-byte
    // blocks, 16 bits per sample.
    put_u32(file, 16);
    put_u16(file, 1);
    put_u16(file, 2);
    put_u32(file, RATE);
    put_u32(file, RATE * 4);
    put_u16(file, 4);
    put_u16(file, 16);
    for (char c : std::string("data"))
        file.push_back(std::uint8_t(c));
    put_u32(file, DATA_BYTES);
    // A 440 Hz sine at amplitude 12000, the same value on both channels; casting through int16
    // keeps two's-complement bits, so -12000 is written as 0xD120.
    for (int i = 0; i < RATE * SECONDS; ++i) {
        auto v = std::uint16_t(std::int16_t(12000.0 * std::sin(2.0 * M_PI * 440.0 * i / RATE)));
        put_u16(file, v);
        put_u16(file, v);
    }
    vlx::Archive archive(WAV_NAME,
                         new vlx::FileDataStore(WAV_NAME, vlx::FILE_CREATE_OR_OPEN, vlx::FILE_ACCESS_WRITE, 0), 0, 0,
                         true);
    archive.checked_write(file.data(), std::uint32_t(file.size()));
}

std::string wav_path()
{
    return std::string(nxq_user_dir()) + "/" + WAV_NAME;
}

std::vector<char> read_into_memory()
{
    // The buffer takes the file's size first, so a short read or a failed open throws instead of
    // returning partial bytes.
    std::vector<char> bytes(std::filesystem::file_size(wav_path()));
    FILE* file = std::fopen(wav_path().c_str(), "rb");
    if (!file || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        throw std::runtime_error("cannot read " + wav_path());
    std::fclose(file);
    return bytes;
}

// The sound's first voice on the device: find, parse, upload.
void load_and_upload(vlx::ALDevice& device)
{
    // Locator, parser and sound are made afresh on each call, so every iteration repeats the find
    // and the parse.
    vlx::FileArchiveLocator locator;
    vlx::GeneralSoundParser parser(WAV_NAME, &locator);
    vlx::Sound sound(&parser, 0);
    std::unique_ptr<vlx::Sound::PlaybackInterface> voice(device.create_playback(sound));
    // A zero buffer means nothing reached the device; throwing stops a failed upload from being
    // timed as fast.
    if (sound.device_buffer() == 0)
        throw std::runtime_error("the sound was not uploaded");
    benchmark::DoNotOptimize(voice.get());
}

void BM_ReadWavIntoMemory(benchmark::State& state)
{
    prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(read_into_memory().data());
    // Bytes per iteration is the whole file, 44 header bytes plus 1,764,000 data bytes.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(std::filesystem::file_size(wav_path())));
}
BENCHMARK(BM_ReadWavIntoMemory)->Unit(benchmark::kMillisecond);

void BM_LoadAndUploadWav(benchmark::State& state)
{
    prepare();
    // The baseline is the fastest of ten untimed reads; 1e30 lets the first read replace it.
    double read_seconds = 1e30;
    for (int i = 0; i < 10; ++i) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(read_into_memory().data());
        read_seconds = std::min(read_seconds,
                                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    vlx::ALDevice device;
    if (!device.has_output()) {
        state.SkipWithError("no OpenAL device");
        return;
    }
    double load_seconds = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        load_and_upload(device);
        load_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(std::filesystem::file_size(wav_path())));
    // Mean load time divided by the best read time: a 6 ms load against a 2 ms read gives 3.
    state.counters["x_read_into_memory"] = load_seconds / double(state.iterations()) / read_seconds;
}
BENCHMARK(BM_LoadAndUploadWav)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
