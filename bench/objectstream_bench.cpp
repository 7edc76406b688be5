// Loading a large object stream through ObjectDatabase, against reading the
// same file into memory: 100,000 engine objects, a tree of scene nodes with
// keyed position controllers and the TMControllers that join them (about
// 20 MB). The load's counter "x_read_into_memory" is the ratio of the two times.
#include "platform/nxqutils.h"
#include "support/privatehome.h"
#include "vexlor/archivelocator.h"
#include "vexlor/controller.h"
#include "vexlor/engineclasses.h"
#include "vexlor/keyedcontrollers.h"
#include "vexlor/object3d.h"
#include "vexlor/objectdatabase.h"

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

// A third each of nodes, keyed controllers and TMControllers, near enough.
constexpr int NODE_COUNT = 33334;
constexpr int ANIMATED_COUNT = 33333;
constexpr int OBJECT_COUNT = NODE_COUNT + 2 * ANIMATED_COUNT;
constexpr int KEYS_PER_CONTROLLER = 12;
const char* const STREAM_NAME = "bench.vexlor";

bool stream_written = false;

// Sets up a private per-user directory and writes the stream into it once.
void prepare_stream()
{
    if (stream_written)
        return;
    stream_written = true;
    test::start_private_home("bench");
    vlx::register_engine_classes();

    // The stream holds the controllers first, so that most references point
    // forwards and wait for their targets, as in the game's animation files.
    std::vector<vlx::PersistentObject*> controllers, nodes;
    std::vector<vlx::Object3D*> tree;
    for (int i = 0; i < NODE_COUNT; ++i) {
        auto* node = new vlx::Object3D();
        node->set_name("node_" + std::to_string(i));
        node->position = {float(i), float(i % 97), float(i % 13)};
        if (i > 0)
            vlx::Object3D::set_parent(node, tree[std::size_t((i - 1) / 2)]);
        tree.push_back(node);
        nodes.push_back(node);
    }
    for (int i = 0; i < ANIMATED_COUNT; ++i) {
        auto* keys = new vlx::BezierPosController();
        for (int k = 0; k < KEYS_PER_CONTROLLER; ++k) {
            vlx::Vector3 value{float(k), float(i), 0.0f};
            keys->track().insert_key(float(k) * 0.5f, vlx::BezierVectorKey{value, {1, 0, 0}, {1, 0, 0}});
        }
        auto* motion = new vlx::TMController();
        motion->set_position_controller(keys);
        motion->set_object(tree[std::size_t(i)]);
        controllers.push_back(motion);
        controllers.push_back(keys);
    }
    vlx::ObjectDatabase database;
    for (vlx::PersistentObject* object : controllers)
        database.append(object);
    for (vlx::PersistentObject* object : nodes)
        database.append(object);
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
