/*
 * Tests how ProgressManager combines ProgressMeter fractions into one progress value: each meter's
 * fraction times its weight, summed and divided by the total weight. A meter joins the manager's
 * list only when created after begin(). begin() restarts the sums, and end() unlists meters and
 * resets progress to 0. Constructing a meter with a null manager throws.
 */
#include "vexlor/progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

using vlx::ProgressManager;
using vlx::ProgressMeter;

TEST(Progress, WeightedMetersCombine)
{
    ProgressManager manager;
    manager.begin();
    auto first = std::make_unique<ProgressMeter>(&manager, 1.0f);
    ProgressMeter second(&manager, 3.0f);
    first->set(1.0f);
    second.set(0.0f);
    // Worked sum: 1 × 1.0 + 3 × 0.0 = 1 over a total weight of 4 gives 0.25.
    EXPECT_FLOAT_EQ(manager.progress(), 0.25f);
    first.reset();  // a finished meter counts its whole weight
    second.set(0.5f);
    // The destroyed first meter adds its full weight 1, and 3 × 0.5 adds 1.5, so 2.5 / 4 = 0.625.
    EXPECT_FLOAT_EQ(manager.progress(), 0.625f);
    second.set(1.0f);
    EXPECT_FLOAT_EQ(manager.progress(), 1.0f);
}

TEST(Progress, FractionsAreClamped)
{
    // NaN is stored as 0, and infinities clamp to the nearer end of [0, 1].
    const std::pair<float, float> cases[] = {
        {1.5f, 1.0f}, {-0.2f, 0.0f}, {0.3f, 0.3f}, {NAN, 0.0f}, {INFINITY, 1.0f}, {-INFINITY, 0.0f}};
    ProgressManager manager;
    manager.begin();
    ProgressMeter meter(&manager, 2.0f);
    for (const auto& [given, stored] : cases) {
        meter.set(given);
        EXPECT_FLOAT_EQ(meter.fraction(), stored) << given;
        // With a single meter, its weight cancels, so overall progress equals its fraction.
        EXPECT_FLOAT_EQ(manager.progress(), stored) << given;
    }
}

TEST(Progress, ZeroTotalWeight)
{
    ProgressManager manager;
    manager.begin();
    manager.update();
    EXPECT_EQ(manager.progress(), 0.0f) << "nothing reported: 0 / 0 is 0";

    ProgressMeter meter(&manager, 2.0f);
    manager.begin();  // the sums start again; the meter stays listed
    meter.set(0.5f);
    EXPECT_EQ(manager.progress(), 1.0f) << "something reported over a total of 0";
}

TEST(Progress, InactiveManagerOnlyCountsWeights)
{
    ProgressManager manager;
    ProgressMeter early(&manager, 1.0f);  // counted in the total, not listed
    early.set(1.0f);
    // The weight is counted, but set() on an unlisted meter never refreshes the progress.
    EXPECT_EQ(manager.progress(), 0.0f) << "no update while inactive";

    manager.begin();
    ProgressMeter listed(&manager, 1.0f);
    listed.set(0.5f);
    EXPECT_FLOAT_EQ(manager.progress(), 0.5f);
    manager.end();
    EXPECT_EQ(manager.progress(), 0.0f);
    manager.begin();
    listed.set(1.0f);  // no longer listed after end: adds nothing
    EXPECT_EQ(manager.progress(), 0.0f);
}

TEST(Progress, MeterNeedsAManager)
{
    try {
        ProgressMeter meter(nullptr, 1.0f);
        FAIL() << "constructed without a manager";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "ProgressMeter Error: Must have ProgressManager");
    }
}

}  // namespace
