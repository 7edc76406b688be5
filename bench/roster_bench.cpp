// Saving and loading the save file with a roster of 100 pilots, each with a
// few bought components and a saved championship: the whole file replaced
// through a temporary file, and read back through a bounded archive with
// every field checked.
#include "platform/nxqutils.h"
#include "quellario/records/fakecatalogue.h"
#include "quellario/records/savefile.h"
#include "support/privatehome.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Sets both the roster size and the check on the loaded size, and scales the items-processed rate,
// so a change here moves all three.
constexpr int PILOT_COUNT = 100;

test::FakeCatalogue& catalogue()
{
    static test::FakeCatalogue instance;
    return instance;
}

// Pilot n gets name PILOTn, cash 1000*n (pilot 42 has 42000), n races, three bought parts with the
// engine equipped, and a league record whose sixth field cycles through n % 7 (pilot 9 gets 2).
std::vector<PilotRecord> make_roster()
{
    std::vector<PilotRecord> pilots;
    for (int n = 0; n < PILOT_COUNT; ++n) {
        PilotRecord pilot;
        pilot._name = "PILOT" + std::to_string(n);
        pilot._cash = 1000 * n;
        pilot._races = n;
        pilot.add_component(catalogue().part(component_body, "TWIN"));
        pilot.add_component(catalogue().part(component_engine, "OX III"));
        pilot.add_component(catalogue().part(component_cooler, "FROST"));
        pilot.equip(catalogue().part(component_engine, "OX III"));
        pilot.league() = LeagueRecord{1, 0, 1, 0, 3, n % 7, 6, 3, 0};
        // Called after the record is filled, so the saved championship carries these values.
        pilot.save_league();
        pilots.push_back(pilot);
    }
    return pilots;
}

// Both benchmarks call this; the flag makes the second call return at once.
void prepare()
{
    static bool done = false;
    if (done)
        return;
    test::start_private_home("bench");
    // The Savegames folder is made before any save writes into it.
    std::filesystem::create_directories(std::string(nxq_user_dir()) + "/Savegames");
    // Builds the catalogue here, so no timed iteration pays for its construction.
    catalogue();
    done = true;
}

void BM_SaveRoster(benchmark::State& state)
{
    prepare();
    // Built once outside the loop; every iteration writes the same 100 pilots.
    std::vector<PilotRecord> pilots = make_roster();
    for (auto _ : state)
        if (!save_roster(pilots))
            state.SkipWithError("save failed");
    state.SetItemsProcessed(state.iterations() * PILOT_COUNT);
}
BENCHMARK(BM_SaveRoster)->Unit(benchmark::kMicrosecond);

void BM_LoadRoster(benchmark::State& state)
{
    prepare();
    // Writes the file the loop reads; without it the first load would have nothing to read.
    if (!save_roster(make_roster())) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        std::vector<PilotRecord> pilots;
        std::int32_t current = 0;
        // A load counts only when it reports loaded and returns all 100 pilots; current is filled
        // but not checked.
        if (load_roster(pilots, current) != RosterLoad::loaded || pilots.size() != PILOT_COUNT)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(pilots.data());
    }
    state.SetItemsProcessed(state.iterations() * PILOT_COUNT);
}
BENCHMARK(BM_LoadRoster)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
