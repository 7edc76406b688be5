// Laps and checkpoints of a speeder driven round a hand-built track: the
// in-memory oval with a description of its own. Whatever the checkpoints'
// layout (on the start line, just before or after it, none), every forward
// crossing of the line counts one lap, and every checkpoint counts once per
// lap, on the lap on which it was passed.

#include "quellario/track/trackdescription.h"
#include "vexlor/gamefixture.h"

#include "../speeder/speederrig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double lap_length = test::oval_segments;   // path units per lap

class LapCount : public test::GameFixture {
protected:
    // A description of checkpoints at the given path positions, in order.
    void describe(const std::vector<float>& checkpoints)
    {
        std::string text;
        for (float position : checkpoints) {
            char line[48];
            std::snprintf(line, sizeof line, "%.3f checkpoint\r\n", double(position));
            text += line;
        }
        std::filesystem::create_directories(data("tracks/Lap_Oval"));
        test::write_file(data("tracks/Lap_Oval/Lap_Oval.txt"), text);
        description = std::make_unique<TrackDescription>("Lap Oval");
        rig->race.track_.description = description.get();
    }

    // Runs one frame of c at distance s along the race (laps times the lap
    // length plus the path position): its track point is set as the physics
    // step would leave it, then the controller's own update counts.
    void drive_to(test::TestController& c, double s)
    {
        const double laps = std::floor(s / lap_length);
        c._track_point.wraps = -static_cast<std::int32_t>(laps);
        c._track_point.param = static_cast<float>(s - laps * lap_length);
        time += 0.02;
        rig->race.clock = time;
        c.update(vlx::FrameTime{time, 0.02, false});
    }

    std::unique_ptr<test::SpeederRig> rig;
    std::unique_ptr<TrackDescription> description;
    double time = 0.0;
};

struct Layout {
    const char* name;
    std::vector<float> checkpoints;
};

// The ways over the line: far steps that pass the line and the checkpoints
// next to it in one frame, short ones that pass each in its own, and a
// racer that backs over the line and crosses it again.
struct Approach {
    const char* name;
    std::vector<double> near_line;   // distances from the line, driven in order
};

TEST_F(LapCount, EveryCrossingCountsOneLapAndEveryCheckpointOncePerLap)
{
    const Layout layouts[] = {
        {"no checkpoints", {}},
        {"a checkpoint on the line", {0.0f, 4.0f, 8.0f}},
        {"the only checkpoint on the line", {0.0f}},
        {"a checkpoint just before the line", {4.0f, 8.0f, 11.99f}},
        {"a checkpoint just after the line", {0.01f, 4.0f, 8.0f}},
        {"checkpoints on both sides of the line", {0.01f, 6.0f, 11.99f}},
    };
    const Approach approaches[] = {
        {"in one frame", {-0.2, 0.1}},
        {"frame by frame", {-0.2, -0.015, -0.005, 0.0, 0.005, 0.015, 0.1}},
        {"backing over it", {-0.2, 0.1, -0.1, -0.3, 0.05, 0.1}},
    };
    constexpr double start = 0.1;   // the grid, past a checkpoint on the line
    constexpr int laps = 3;   // crossings driven, in a race one lap longer

    for (const Layout& layout : layouts) {
        for (const Approach& approach : approaches) {
            SCOPED_TRACE(std::string(layout.name) + ", " + approach.name);
            rig = std::make_unique<test::SpeederRig>();
            describe(layout.checkpoints);
            test::TestController& c = rig->add();
            c._race_state = SpeederController::racing;
            rig->race.laps = laps + 1;

            // Each lap: 0.3 path units a frame from the line to just before
            // it, then the approach's frames round the line.
            std::vector<int> laps_seen;
            drive_to(c, start);
            for (int lap = 1; lap <= laps; ++lap) {
                const double line = lap * lap_length;
                for (double s = (lap - 1) * lap_length + 0.4; s < line - 0.25; s += 0.3)
                    drive_to(c, s);
                for (double from_line : approach.near_line)
                    drive_to(c, line + from_line);
                laps_seen.push_back(static_cast<int>(c._lap_times.size()));
            }

            EXPECT_EQ(laps_seen, (std::vector<int>{1, 2, 3})) << "laps counted after each crossing";
            EXPECT_EQ(c._best_turn, -laps);
            EXPECT_EQ(c.laps_completed, laps);

            // Every checkpoint passed forwards for the first time on its lap,
            // in the order passed, with the turn count of that lap.
            std::vector<std::pair<double, std::pair<int, int>>> due;
            const double end = laps * lap_length + approach.near_line.back();
            for (int k = 0; k <= laps; ++k)
                for (std::size_t i = 0; i < layout.checkpoints.size(); ++i) {
                    const double at = k * lap_length + double(layout.checkpoints[i]);
                    if (at > start && at <= end)
                        due.push_back({at, {-k, static_cast<int>(i)}});
                }
            std::sort(due.begin(), due.end());
            std::vector<std::pair<int, int>> expected, stored;
            for (const auto& d : due)
                expected.push_back(d.second);
            for (const test::FakeDisplay::LapTime& t : rig->race.display_.lap_times)
                stored.push_back({t.turns, t.checkpoint});
            EXPECT_EQ(stored, expected) << "(turn count, checkpoint) as stored";
            EXPECT_EQ(c._checkpoint_times.size(), expected.size());
        }
    }
}

}  // namespace
