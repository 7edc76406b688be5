/*
 * Tests Timer and Clock against a microsecond counter that the tests move by hand, installed with
 * set_counter_source for each test and removed afterwards. Timer is reachable through instance().
 * It reports ticks, elapsed time and delta as of its last update, and now() counts from a base
 * taken once per process. Clock fills a FrameTime with clock time and delta on each tick. Its time
 * can be paused, resumed, advanced in whole ticks and restarted, and bad advances are ignored.
 */
#include "vexlor/timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using vlx::Clock;
using vlx::FrameTime;
using vlx::Timer;

// The counter the timers read, in microseconds, moved by hand.
std::int64_t fake_counter = 0;

// Hands the timers the current fake value and returns 0 for every read.
int read_fake_counter(std::int64_t* counter)
{
    *counter = fake_counter;
    return 0;
}

class FakeTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_counter = 1'000'000'000'000;  // an arbitrary epoch time
        // TearDown installs nullptr, so later tests do not keep reading this fake counter.
        vlx::set_counter_source(read_fake_counter);
    }
    void TearDown() override { vlx::set_counter_source(nullptr); }

    // Rounds to whole microseconds past the base: at(2.5) sets base + 2,500,000.
    static void at(double seconds) { fake_counter = 1'000'000'000'000 + std::llround(seconds * 1e6); }
};

TEST_F(FakeTime, TimerUpdatesElapsedAndDelta)
{
    at(2.0);
    Timer timer;
    EXPECT_EQ(&Timer::instance(), &timer);
    // One tick per microsecond, matching the fake counter.
    EXPECT_EQ(timer.frequency(), 1000000);
    EXPECT_EQ(timer.elapsed(), 0.0);

    at(2.5);
    // Ticks since construction: 2.5 − 2.0 s = 0.5 s = 500000.
    EXPECT_EQ(timer.update(), 500000);
    EXPECT_DOUBLE_EQ(timer.elapsed(), 0.5);
    EXPECT_DOUBLE_EQ(timer.delta(), 0.5) << "the first delta equals the elapsed time";

    at(3.25);
    EXPECT_EQ(timer.update(), 1250000);
    EXPECT_DOUBLE_EQ(timer.elapsed(), 1.25);
    EXPECT_DOUBLE_EQ(timer.delta(), 0.75);

    // The counter has not moved, so the ticks repeat and the delta drops to zero.
    EXPECT_EQ(timer.update(), 1250000);
    EXPECT_DOUBLE_EQ(timer.delta(), 0.0);
}

// The only test that calls now: its base is taken once per process.
TEST_F(FakeTime, TimerNowCountsFromItsFirstCall)
{
    at(7.0);
    {
        Timer timer;
        at(9.0);
        EXPECT_DOUBLE_EQ(timer.now(), 0.0) << "about 0 on the first call, whenever that is";
        at(10.5);
        timer.update();
        // The base was fixed at 9.0, so at 10.5 now() is 1.5.
        EXPECT_DOUBLE_EQ(timer.now(), 1.5);
    }
    at(12.0);
    Timer later;
    // 12.0 − 9.0 = 3.0, because the base belongs to the process, not to the timer.
    EXPECT_DOUBLE_EQ(later.now(), 3.0) << "a new timer keeps the process's base";
}

TEST_F(FakeTime, ClockRunsFromConstruction)
{
    at(1.0);
    Clock clock;
    FrameTime frame;
    at(1.25);
    clock.tick(frame);
    // Constructed at 1.0 and ticked at 1.25, the clock reads 0.25.
    EXPECT_DOUBLE_EQ(frame.time, 0.25);
    EXPECT_DOUBLE_EQ(frame.delta, 0.25);
    at(2.0);
    clock.tick(frame);
    EXPECT_DOUBLE_EQ(frame.time, 1.0);
    EXPECT_DOUBLE_EQ(frame.delta, 0.75);
}

TEST_F(FakeTime, PausedClockStandsStillAndResumesWhereItStopped)
{
    at(0.0);
    Clock clock;
    FrameTime frame;
    at(5.0);
    clock.tick(frame);
    // Paused right after the tick at 5.0, so later ticks hold at 5.0 with a delta of zero.
    clock.pause();
    for (double t : {5.0, 6.0, 8.0}) {
        at(t);
        clock.tick(frame);
        EXPECT_DOUBLE_EQ(frame.time, 5.0) << "at " << t;
        EXPECT_DOUBLE_EQ(frame.delta, 0.0) << "at " << t;
    }
    clock.resume();
    at(8.5);
    clock.tick(frame);
    // Resumed at 8.0 and ticked at 8.5, the clock reads 5.5; the three paused seconds are not
    // counted.
    EXPECT_DOUBLE_EQ(frame.time, 5.5);
    EXPECT_DOUBLE_EQ(frame.delta, 0.5);

    clock.resume();  // not paused: nothing changes
    at(9.0);
    clock.tick(frame);
    EXPECT_DOUBLE_EQ(frame.time, 6.0);
}

TEST_F(FakeTime, SecondPauseMovesThePauseToTheLaterMoment)
{
    at(0.0);
    Clock clock;
    FrameTime frame;
    at(5.0);
    clock.pause();
    at(6.0);
    // The second pause replaces the first, so at 7.0 the clock reads 6.0, not 5.0.
    clock.pause();
    at(7.0);
    clock.tick(frame);
    EXPECT_DOUBLE_EQ(frame.time, 6.0);
    clock.resume();
    at(7.5);
    clock.tick(frame);
    EXPECT_DOUBLE_EQ(frame.time, 6.5) << "the second before the second pause is lost";
}

TEST_F(FakeTime, AdvanceMovesClockTimeInWholeTicks)
{
    at(0.0);
    Clock clock;
    FrameTime frame;
    at(1.0);
    clock.tick(frame);
    clock.advance(2.5);
    at(2.0);
    clock.tick(frame);
    // Clock time 2.0 plus the 2.5 advance gives 4.5; the delta from the previous tick at 1.0 is
    // 3.5.
    EXPECT_DOUBLE_EQ(frame.time, 4.5);
    EXPECT_DOUBLE_EQ(frame.delta, 3.5) << "the jump is part of the delta";

    clock.advance(-1.0);
    clock.tick(frame);
    // A negative advance moves the time back and shows up as a negative delta.
    EXPECT_DOUBLE_EQ(frame.time, 3.5);
    EXPECT_DOUBLE_EQ(frame.delta, -1.0);

    clock.advance(0.0000019);  // 1.9 ticks: truncated to 1
    clock.tick(frame);
    EXPECT_DOUBLE_EQ(frame.time, 3.500001);
    clock.advance(-0.0000019);  // toward zero: -1
    clock.tick(frame);
    EXPECT_DOUBLE_EQ(frame.time, 3.5);

    // NaN, infinity and magnitudes far beyond the tick range all leave the time at 3.5.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300, -1e300}) {
        clock.advance(bad);
        clock.tick(frame);
        EXPECT_DOUBLE_EQ(frame.time, 3.5) << bad << " is ignored";
    }
}

TEST_F(FakeTime, RestartTakesTheClockTimeWithoutAdvancing)
{
    at(0.0);
    Clock clock;
    FrameTime frame{100.0, 0.5, true};  // stale values from elsewhere
    at(3.0);
    clock.tick(frame);
    EXPECT_DOUBLE_EQ(frame.time, 3.0);
    EXPECT_DOUBLE_EQ(frame.delta, 0.0);
    // A restart frame reports the clock time with a delta of zero and clears its restart flag.
    EXPECT_FALSE(frame.restart);

    clock.pause();
    at(4.0);
    frame.restart = true;
    clock.tick(frame);
    EXPECT_DOUBLE_EQ(frame.time, 3.0) << "a paused clock keeps the pause time";
    EXPECT_DOUBLE_EQ(frame.delta, 0.0);
    EXPECT_FALSE(frame.restart);
}

}  // namespace
