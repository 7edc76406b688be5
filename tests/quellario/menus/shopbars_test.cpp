// The shop's rules without a screen: how long a comparison bar is for a
// value, and how a cash meets a price.

#include "quellario/menus/shopbars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The bar's shortest and longest half-lengths; each expected length lies between them, and the
// midpoint 0.01 + 0.5 × (0.3 − 0.01) = 0.155 is the one used below.
constexpr float min_length = 0.01f;
constexpr float max_length = 0.3f;

// A value's place in its range maps onto [min_length, max_length], and inverse turns this round so
// the bottom of the range gives the longest bar. Values outside are held at the ends. Per the
// cases, an empty or upside-down range gives max_length and NaN gives min_length. For 0.0 in the
// widest floats, the span 6.8e38 is larger than the largest float, yet the middle must still come
// out as 0.155.
TEST(ShopBarLength, FollowsTheRangeHeldAtItsEnds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double value;
        ValueRange range;
        bool inverse;
        double length;
    } cases[] = {
        {"bottom", 100.0, {100.0f, 200.0f}, false, 0.01},
        {"top", 200.0, {100.0f, 200.0f}, false, 0.3},
        {"halfway", 150.0, {100.0f, 200.0f}, false, 0.155},
        {"inverse bottom", 0.002, {0.002f, 0.004f}, true, 0.3},
        {"inverse top", 0.004, {0.002f, 0.004f}, true, 0.01},
        {"inverse halfway", 0.003, {0.002f, 0.004f}, true, 0.155},
        {"below the range", 0.0, {100.0f, 200.0f}, false, 0.01},
        {"above the range", 900.0, {100.0f, 200.0f}, false, 0.3},
        {"inverse below the range", 0.0, {0.002f, 0.004f}, true, 0.3},
        {"inverse above the range", 1.0, {0.002f, 0.004f}, true, 0.01},
        {"empty range", 5.0, {5.0f, 5.0f}, false, 0.3},
        {"empty inverse range", 5.0, {5.0f, 5.0f}, true, 0.3},
        {"empty range, value elsewhere", 0.0, {5.0f, 5.0f}, false, 0.3},
        {"upside-down range", 5.0, {6.0f, 4.0f}, false, 0.3},
        {"not a number", nan, {100.0f, 200.0f}, false, 0.01},
        {"widest floats", 0.0, {-3.4e38f, 3.4e38f}, false, 0.155},
    };
    for (const auto& c : cases) {
        // The ranges are floats and the values are doubles, so 0.002f differs slightly from 0.002;
        // the tolerance absorbs that gap.
        const double length = bar_half_length(c.value, c.range, c.inverse, min_length, max_length);
        EXPECT_NEAR(length, c.length, 1e-6) << c.name;
    }
}

// The price is rounded to whole units before it meets the cash, so 9999.6 asks for 10000 and
// 9999.4 for 9999. The comparison stays in integers: as a float, 29999999 would round to 30000000.
// The cash after paying is cash minus price held inside int32, so INT32_MAX − (−5) stays at
// INT32_MAX, and INT32_MAX − 1e30 gives INT32_MIN.
TEST(ShopCash, ComparesAndPaysInWholeUnits)
{
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t least = std::numeric_limits<std::int32_t>::min();
    const struct {
        const char* name;
        std::int32_t cash;
        float price;
        bool affordable;
        std::int32_t after;  // cash_after_paying, affordable or not
    } cases[] = {
        {"price equals cash", 20000, 20000.0f, true, 0},
        {"one unit short", 19999, 20000.0f, false, -1},
        {"a float would call it equal", 29999999, 30000000.0f, false, -1},
        {"dear and paid exactly", 30000000, 30000000.0f, true, 0},
        {"above 2^24", 16777217, 10000.0f, true, 16767217},
        {"fraction rounds up", 10000, 9999.6f, true, 0},
        {"fraction rounds up, short", 9999, 9999.6f, false, -1},
        {"fraction rounds down", 9999, 9999.4f, true, 0},
        {"negative price saturates", most, -5.0f, true, most},
        {"beyond any cash", most, 1e30f, false, least},
        {"below any cash", least, -1e30f, true, most},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(can_afford(c.cash, c.price), c.affordable) << c.name;
        EXPECT_EQ(cash_after_paying(c.cash, c.price), c.after) << c.name;
    }
}

// Halves round away from zero, and results are held at ±2^32. NaN gives the upper bound, which no
// int32 cash reaches.
TEST(ShopCash, PricesAreRoundedAndHeld)
{
    EXPECT_EQ(whole_price(12000.0f), 12000);
    EXPECT_EQ(whole_price(0.5f), 1);
    EXPECT_EQ(whole_price(-0.5f), -1);
    EXPECT_EQ(whole_price(1e30f), 4294967296LL);
    EXPECT_EQ(whole_price(-1e30f), -4294967296LL);
    EXPECT_EQ(whole_price(std::numeric_limits<float>::quiet_NaN()), 4294967296LL) << "buys nothing";
}

}  // namespace
