// Loading a large object stream (100,000 objects, each a long name and a
// reference, about 22 MB) through ObjectDatabase, against reading the same
// file into memory. The load's counter "x_read_into_memory" is the ratio of
// the two times.
#include "platform/nxqutils.h"
#include "vexlor/archivelocator.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/objectfactory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int OBJECT_COUNT = 100000;
constexpr std::size_t NAME_LENGTH = 200;
const char* const STREAM_NAME = "bench.vexlor";

// A name and a reference to another object of the stream.
class Linked : public vlx::PersistentObject {
public:
    static constexpr std::uint32_t ID = 0x0BE7C401;
    std::uint32_t class_id() const override { return ID; }
    void load(vlx::Archive& archive, vlx::ReferenceMap& map) override
    {
        PersistentObject::load(archive, map);
        vlx::read_reference(archive, map, link);
    }
    void save(vlx::Archive& archive, vlx::ReferenceMap& map) const override
    {
        PersistentObject::save(archive, map);
        vlx::write_reference(archive, map, link);
    }

    Linked* link = nullptr;
};

std::string home_path;

// Sets up a private per-user directory and writes the stream into it once.
void prepare_stream()
{
    if (!home_path.empty())
        return;
    char home[] = "/tmp/quellarios-bench-XXXXXX";
    if (!mkdtemp(home))
        std::abort();
    home_path = home;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(home_path, ignored);
    });
    setenv("HOME", home, 1);
    setenv("QUELLARIOSDEMO_DATA", home, 1);
    nxq_init("bench", "quellarios_zare", nullptr, "QUELLARIOSDEMO_DATA", nullptr);
    vlx::ObjectFactory::instance().register_class(Linked::ID, vlx::create_object<Linked>);

    vlx::ObjectDatabase database;
    std::vector<Linked*> objects;
    for (int i = 0; i < OBJECT_COUNT; ++i) {
        auto* object = new Linked();
        std::string name = "object_" + std::to_string(i);
        name.resize(NAME_LENGTH, '_');
        object->set_name(name);
        database.append(object);
        objects.push_back(object);
    }
    // Half the references point forwards, half backwards.
    for (int i = 0; i < OBJECT_COUNT; ++i)
        objects[std::size_t(i)]->link = objects[std::size_t((i * 7919 + 1) % OBJECT_COUNT)];
    vlx::Archive archive(STREAM_NAME,
                         new vlx::FileDataStore(STREAM_NAME, vlx::FILE_CREATE_OR_OPEN,
                                                vlx::FILE_ACCESS_WRITE, 0),
                         0, 0, true);
    database.save_content(archive, nullptr);
}

std::string stream_path()
{
    return std::string(nxq_user_dir()) + "/" + STREAM_NAME;
}

std::vector<char> read_into_memory()
{
    std::vector<char> bytes(std::filesystem::file_size(stream_path()));
    FILE* file = std::fopen(stream_path().c_str(), "rb");
    if (!file || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        throw std::runtime_error("cannot read " + stream_path());
    std::fclose(file);
    return bytes;
}

void load_stream()
{
    std::unique_ptr<vlx::Archive> archive = vlx::FileArchiveLocator().find(STREAM_NAME);
    if (!archive)
        throw std::runtime_error("cannot open the stream");
    vlx::ObjectDatabase database;
    database.load_content(*archive, nullptr);
    benchmark::DoNotOptimize(database.objects().data());
}

// The best of a few rounds, so that a cold first read does not flatter the ratio.
double best_seconds_of(void (*work)(), int rounds)
{
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_ReadStreamIntoMemory(benchmark::State& state)
{
    prepare_stream();
    for (auto _ : state)
        benchmark::DoNotOptimize(read_into_memory().data());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(std::filesystem::file_size(stream_path())));
}
BENCHMARK(BM_ReadStreamIntoMemory)->Unit(benchmark::kMillisecond);

void BM_LoadObjectStream(benchmark::State& state)
{
    prepare_stream();
    double read_seconds = best_seconds_of([] { benchmark::DoNotOptimize(read_into_memory().data()); }, 10);
    double load_seconds = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        load_stream();
        load_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(std::filesystem::file_size(stream_path())));
    state.counters["objects"] = OBJECT_COUNT;
    state.counters["x_read_into_memory"] = load_seconds / double(state.iterations()) / read_seconds;
}
BENCHMARK(BM_LoadObjectStream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
