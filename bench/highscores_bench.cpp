// The high-score browser filling its columns over full tables: the front
// end set up as frontendbench.h describes, the installation's tables with
// every list of every mode, class and track holding ten entries.
//
// BM_HighScoresFill/t: one HighScoresMenu::fill with table t shown (0 the
// all-tracks top speeds, 1 a track's top speeds, 2 its race times, 3 its
// laps), championship, ROOKIE, the third track; in µs. "rows" is the rows
// each fill lists (10 with full tables), "allocations" the heap
// allocations per fill (the columns' texts: a fill is a step of a roll box,
// not a steady frame).
#include "frontendbench.h"
#include "support/allocationcounter.h"

#include "quellario/context/context.h"
#include "quellario/menus/highscoresmenu.h"
#include "quellario/records/highscores.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kShownTrack = 2;

// Ten results per mode, class and track, each better than the last in every
// list, so every per-track list and every all-tracks list ends up full.
void fill_tables(HighScores& tables, const std::vector<std::string>& tracks)
{
    tables.reset();
    for (int mode = 0; mode < HighScores::mode_count; ++mode)
        for (int class_index = 0; class_index < HighScores::class_count; ++class_index)
            for (std::size_t t = 0; t < tracks.size() && t < std::size_t(HighScores::max_track_count); ++t)
                for (int n = 0; n < HighScores::slot_count; ++n) {
                    const std::string name = "PILOT " + std::to_string(t) + "-" + std::to_string(n);
                    const float race_time = 200.0f - float(n) - float(t) * 0.1f;
                    const float best_lap = 60.0f - float(n) * 0.5f;
                    const float top_speed = 5000.0f + float(n) * 100.0f + float(t) * 1000.0f;
                    // False here only means the file was not written (the
                    // private home has no Common folder): the tables keep it.
                    tables.submit(name, tracks[t], mode, class_index, race_time, best_lap, top_speed);
                }
    // The tenth best of every list must be a result now.
    for (int mode = 0; mode < HighScores::mode_count; ++mode)
        for (int class_index = 0; class_index < HighScores::class_count; ++class_index) {
            bool full = tables.all_tracks_entry(mode, class_index, 0).name != "NONE";
            for (std::size_t t = 0; t < tracks.size() && t < std::size_t(HighScores::max_track_count); ++t)
                for (int category = 0; category < HighScores::category_count; ++category)
                    full = full && tables.entry(mode, int(t), class_index, category, 0).name != "NONE";
            if (!full)
                test::abort_bench("the tables are not full");
        }
}

// The front end and the full tables; built once, kept to the end.
class HighScoresBench {
public:
    HighScoresBench()
    {
        fill_tables(HighScores::instance(), front_end.game->context()._track_names);
        menu = dynamic_cast<HighScoresMenu*>(front_end.interface->find_menu(HighScoresMenu::id));
        if (!menu)
            test::abort_bench("no high-score browser");
    }

    // Shows table t of the chosen track, as the roll boxes would.
    void choose(std::uint32_t table)
    {
        menu->table_box().scroll_to(HighScoresMenu::top_speed);
        menu->fill();   // a per-track table, so the track box lists the tracks
        menu->track_box().scroll_to(kShownTrack);
        menu->table_box().scroll_to(table);
        menu->table_box().select(table);
        menu->fill();
    }

    test::FrontEndBench front_end{"highscores_bench"};
    HighScoresMenu* menu = nullptr;
};

HighScoresBench& bench()
{
    static HighScoresBench* instance = new HighScoresBench;   // lives to the end of the process
    return *instance;
}

void BM_HighScoresFill(benchmark::State& state)
{
    HighScoresBench& b = bench();
    const auto table = std::uint32_t(state.range(0));
    b.choose(table);
    long allocations = 0;
    for (auto _ : state) {
        const long before = test::heap_allocations();
        b.menu->fill();
        allocations += test::heap_allocations() - before;
    }
    state.counters["rows"] = double(b.menu->name_list().item_count());
    state.counters["allocations"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    state.SetLabel(b.menu->table_box().item(table));
}
BENCHMARK(BM_HighScoresFill)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
