#include "vexlor/random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

std::vector<int> draw(int n)
{
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        out.push_back(vlx::rand());
    return out;
}

TEST(Random, KnownSequences)
{
    struct Case {
        unsigned seed;
        std::vector<int> first;
    };
    const Case cases[] = {
        {1, {1804289383, 846930886, 1681692777, 1714636915, 1957747793}},
        {0, {1804289383, 846930886, 1681692777, 1714636915, 1957747793}},  // 0 is taken as 1
    };
    for (const Case& k : cases) {
        vlx::srand(k.seed);
        EXPECT_EQ(draw(5), k.first) << k.seed;
    }
}

TEST(Random, SameNumbersAsTheCLibrary)
{
    // The engine sequence matches the system rand seed for seed, so data
    // built from it matches what the C library would have given. The large
    // seeds exercise the top bit, which the seeding step must treat as unsigned.
    for (unsigned seed : {0u, 1u, 7u, 12345u, 0x7FFFFFFFu, 0x80000000u, 3000000000u, 0xFFFFFFFFu}) {
        vlx::srand(seed);
        ::srand(seed);
        for (int i = 0; i < 5000; ++i) {
            const int expected = ::rand();
            ASSERT_EQ(vlx::rand(), expected) << "seed " << seed << " draw " << i;
        }
    }
}

TEST(Random, SeedingRestartsAndOthersCannotDisturbIt)
{
    vlx::srand(99);
    const std::vector<int> first = draw(50);
    for (int v : first) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, vlx::random_max);
    }

    vlx::srand(99);
    std::vector<int> again;
    for (int i = 0; i < 50; ++i) {
        ::srand(4);  // the C library's generator is a separate one
        (void)::rand();
        again.push_back(vlx::rand());
    }
    EXPECT_EQ(again, first);
}

TEST(Random, UnseededRunsAsSeedOne)
{
    // The threadsafe style runs the statement in a freshly started copy of
    // this program, where no other test has touched the generator.
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_EXIT(
        {
            const int a = vlx::rand();
            const int b = vlx::rand();
            std::_Exit(a == 1804289383 && b == 846930886 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Random, SpreadsOverItsRange)
{
    vlx::srand(5);
    int buckets[8] = {};
    const int n = 80000;
    for (int i = 0; i < n; ++i)
        ++buckets[vlx::rand() / (vlx::random_max / 8 + 1)];
    for (int count : buckets) {
        EXPECT_GT(count, n / 8 - 600);
        EXPECT_LT(count, n / 8 + 600);
    }
}

}  // namespace
