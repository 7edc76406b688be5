// Feeds arbitrary bytes to the tutorial ghost as its recording, then replays
// what it accepted over the frame times of a tutorial (from 15 s in steps of
// 1/60 s, with a few jumps of many samples). A refusal must be a
// std::exception; a crash, a hang or a second finish report is a finding.
#include "fuzzsetup.h"
#include "quellario/drivers/ghostspeedercontroller.h"
#include "quellario/speeder/speederrig.h"
#include "vexlor/archive.h"
#include "vexlor/datastore.h"

#include <cstdint>
#include <cstdlib>
#include <exception>

namespace {

// The rig's race with a collision system of each input's own. A race never
// removes a volume (its speeders live as long as it does), so one system for
// the whole run would gain a ghost's spheres per input: ever more memory, and
// libFuzzer's leak check after every input, whose allocations outlive it.
class GhostRace : public test::FakeRace {
public:
    CollisionSystem& collisions() override { return *current; }
    CollisionSystem* current = nullptr;
};

test::SpeederRig* rig = nullptr;
GhostRace* race = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::use_plain_scheduler(argc, argv);
    fuzz::collect_log();
    rig = new test::SpeederRig;   // for the whole run
    race = new GhostRace;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Read in place: the archive is opened for reading, and libFuzzer reports
    // a target that writes to its input.
    vlx::Archive archive("ghost.bin", new vlx::ResourceDataStore(const_cast<uint8_t*>(data), std::uint32_t(size)), 0,
                         std::uint32_t(size), false);
    test::FakeModel model(rig->block);
    race->reported.clear();
    CollisionSystem collisions;
    race->current = &collisions;
    try {
        GhostSpeederController ghost(*race, model, "PLAYER 1", archive);
        vlx::FrameTime frame;
        frame.delta = 1.0 / 60.0;
        for (int i = 0; i < 600; ++i) {
            frame.time = 15.0 + i * frame.delta;
            if (i % 100 == 99)
                frame.time += 1000.0 * (i / 100);   // far ahead, past many samples and loops
            ghost.update(frame);
        }
        if (race->reported.size() > 1)
            std::abort();   // the run finishes once
    } catch (const std::exception&) {
        // A refused recording; anything else escapes and is a finding.
    }
    return 0;
}
