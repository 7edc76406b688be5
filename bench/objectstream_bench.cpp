// Loading large object streams through ObjectDatabase, against reading the
// same file into memory:
// - flat: 100,000 engine objects, a tree of scene nodes with keyed position
//   controllers and the TMControllers that join them (about 20 MB);
// - deep: 100,000 scene nodes, each the parent of the next;
// - wide: one scene node with 100,000 children.
// Each load's counter "x_read_into_memory" is the ratio of the two times;
// "us_per_object" shows that deep and wide cost what flat costs per node.
// The database is torn down outside the timed part; "teardown_ms" says how
// long that took.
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
constexpr int SHAPE_COUNT = 100000;   // nodes of the deep and the wide stream

enum class Shape { flat, deep, wide };
const char* const STREAM_NAMES[] = {"flat.vexlor", "deep.vexlor", "wide.vexlor"};

const char* stream_name(Shape shape)
{
    return STREAM_NAMES[static_cast<int>(shape)];
}

std::string stream_path(Shape shape)
{
    return std::string(nxq_user_dir()) + "/" + stream_name(shape);
}

vlx::Object3D* new_node(int i)
{
    auto* node = new vlx::Object3D();
    node->set_name("node_" + std::to_string(i));
    node->position = {float(i), float(i % 97), float(i % 13)};
    return node;
}

// The stream holds the controllers first, so that most references point
// forwards and wait for their targets, as in the game's animation files.
void fill_flat(vlx::ObjectDatabase& database)
{
    std::vector<vlx::PersistentObject*> controllers;
    std::vector<vlx::Object3D*> tree;
    for (int i = 0; i < NODE_COUNT; ++i) {
        vlx::Object3D* node = new_node(i);
        if (i > 0)
            vlx::Object3D::set_parent(node, tree[std::size_t((i - 1) / 2)]);
        tree.push_back(node);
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
    for (vlx::PersistentObject* object : controllers)
        database.append(object);
    for (vlx::Object3D* node : tree)
        database.append(node);
}

// Parent links are set directly: a save writes only the parent's id, and
// linking a chain through set_parent checks the whole chain at every step.
void fill_shape(vlx::ObjectDatabase& database, Shape shape)
{
    vlx::Object3D* root = new_node(0);
    database.append(root);
    vlx::Object3D* previous = root;
    for (int i = 1; i < SHAPE_COUNT; ++i) {
        vlx::Object3D* node = new_node(i);
        node->parent = shape == Shape::deep ? previous : root;
        database.append(node);
        previous = node;
    }
}

// Sets up a private per-user directory and writes the three streams once.
void prepare_streams()
{
    static bool written = false;
    if (written)
        return;
    written = true;
    test::start_private_home("bench");
    vlx::register_engine_classes();
    for (Shape shape : {Shape::flat, Shape::deep, Shape::wide}) {
        vlx::ObjectDatabase database;
        if (shape == Shape::flat)
            fill_flat(database);
        else
            fill_shape(database, shape);
        vlx::Archive archive(stream_name(shape),
                             new vlx::FileDataStore(stream_name(shape), vlx::FILE_CREATE_OR_OPEN,
                                                    vlx::FILE_ACCESS_WRITE, 0),
                             0, 0, true);
        database.save_content(archive, nullptr);
        if (shape != Shape::flat) {
            // Unlinked nodes must not keep pointing at each other while dying.
            for (std::size_t i = 0; i < database.size(); ++i)
                static_cast<vlx::Object3D*>(database[i])->parent = nullptr;
        }
    }
}

std::vector<char> read_into_memory(Shape shape)
{
    const std::string path = stream_path(shape);
    std::vector<char> bytes(std::filesystem::file_size(path));
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        throw std::runtime_error("cannot read " + path);
    std::fclose(file);
    return bytes;
}

struct LoadTimes {
    double load;       // seconds
    double teardown;   // seconds the database takes to die
};

LoadTimes load_and_tear_down(Shape shape)
{
    std::unique_ptr<vlx::Archive> archive = vlx::FileArchiveLocator().find(stream_name(shape));
    if (!archive)
        throw std::runtime_error("cannot open the stream");
    auto database = std::make_unique<vlx::ObjectDatabase>();
    const auto start = std::chrono::steady_clock::now();
    database->load_content(*archive, nullptr);
    const auto loaded = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(database->objects().data());
    database.reset();
    const auto gone = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(loaded - start).count(),
            std::chrono::duration<double>(gone - loaded).count()};
}

// The best of a few rounds, so that a cold first read does not flatter the ratio.
double best_read_seconds(Shape shape, int rounds)
{
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(read_into_memory(shape).data());
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_ReadStreamIntoMemory(benchmark::State& state)
{
    prepare_streams();
    const auto shape = static_cast<Shape>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(read_into_memory(shape).data());
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(std::filesystem::file_size(stream_path(shape))));
    state.SetLabel(stream_name(shape));
}
BENCHMARK(BM_ReadStreamIntoMemory)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_LoadObjectStream(benchmark::State& state)
{
    prepare_streams();
    const auto shape = static_cast<Shape>(state.range(0));
    const double read_seconds = best_read_seconds(shape, 10);
    double total = 0.0;
    double teardown = 0.0;
    for (auto _ : state) {
        const LoadTimes times = load_and_tear_down(shape);
        state.SetIterationTime(times.load);
        total += times.load;
        teardown += times.teardown;
    }
    const double per_load = total / double(state.iterations());
    const int objects = shape == Shape::flat ? OBJECT_COUNT : SHAPE_COUNT;
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(std::filesystem::file_size(stream_path(shape))));
    state.SetLabel(stream_name(shape));
    state.counters["objects"] = objects;
    state.counters["us_per_object"] = per_load / objects * 1e6;
    state.counters["x_read_into_memory"] = per_load / read_seconds;
    state.counters["teardown_ms"] = teardown / double(state.iterations()) * 1e3;
}
BENCHMARK(BM_LoadObjectStream)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
