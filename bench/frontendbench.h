#pragma once
// The front end between races as its benchmarks build it: the sample data in
// a private home, SDL's dummy video driver, the game's devices with a render
// device that only counts the atoms queued, silent sound and headless time
// (every present is one frame of 1/60 s), and the real Interface over them.
// Also the two figures every steady front-end screen gives: the time of a
// frame and the heap allocations it makes. The benchmarks link the
// allocation counter (tests/support) beside this.

#include "quellario/gui/interface.h"
#include "quellario/gui/menu.h"
#include "quellario/headlessgame.h"   // tests/quellario
#include "quellario/input/fakeinput.h"
#include "vexlor/renderingenvironment.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdint>
#include <memory>

namespace test {

constexpr double kFrontEndFrameSeconds = 1.0 / 60.0;

// The recording device without its per-atom snapshots and its list of
// clears: what the front end queues is only counted.
class CountingDevice : public SteppingDevice {
public:
    CountingDevice() : SteppingDevice(kFrontEndFrameSeconds, LONG_MAX) {}
    void render(vlx::RenderAtom*) override { ++atoms; }
    void render_indexed(vlx::RenderAtom*) override { ++atoms; }
    void clear(std::uint32_t) override {}

    long atoms = 0;
};

// The headless game with the counting device in place of the recording one.
class BenchGame : public HeadlessGame {
public:
    explicit BenchGame(FakeInputBackend& backend) : HeadlessGame(backend, kFrontEndFrameSeconds) {}

    bool init() override;

    CountingDevice& counting_device() { return static_cast<CountingDevice&>(*_render_device); }
};

// Built once per benchmark program and kept to its end: SDL's video and the
// game's singletons outlive any one benchmark. Setting up aborts the program
// with a message on stderr, as a benchmark has no other way to fail.
class FrontEndBench {
public:
    // Everything up to a new Interface that has not begun its run, with one
    // pilot in the roster; `home` names the private home.
    explicit FrontEndBench(const char* home);

    // Begins the Interface's run and plays it until idle on its first screen.
    void start();
    // Plays one frame, then frames until the switch machine and the
    // animations are idle.
    void settle();
    bool settled() const;
    // Aborts with `what` unless screen `id` is shown.
    void expect_screen(MenuId id, const char* what) const;

    void begin_frame();   // the timer step
    void work();          // Interface::update and Interface::render
    void end_frame();     // the present, which advances headless time
    void step();

    CountingDevice& device() { return game->counting_device(); }

    vlx::RenderingEnvironment environment;
    FakeInputBackend input;
    std::unique_ptr<BenchGame> game;
    std::unique_ptr<Interface> interface;
};

// Prints `what` and ends the program.
[[noreturn]] void abort_bench(const char* what);

// One steady frame's work per iteration, in µs of manual time; the timer
// step and the present are outside the figure.
void measure_steady_frame(benchmark::State& state, FrontEndBench& bench);
// The same frame's heap allocations: "allocations" per frame on average
// (target 0), "allocating_frames" in all, and the "atoms" queued per frame.
void count_steady_frame_allocations(benchmark::State& state, FrontEndBench& bench);

}  // namespace test
