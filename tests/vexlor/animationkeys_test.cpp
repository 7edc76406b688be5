#include "animfixture.h"

#include "vexlor/animationkeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vlx;
using animtest::Bytes;

namespace {

// Scalar keys whose value names them, so a lookup shows which keys it found.
KeyTrack<BezierScalarKey> track_of(std::initializer_list<float> times)
{
    KeyTrack<BezierScalarKey> track;
    for (float t : times)
        track.insert_key(t, BezierScalarKey{t * 10.0f, 0.0f, 0.0f});
    return track;
}

struct Lookup {
    float t;
    float before;  // value of the key found before
    float after;
    float u;
    float span;
};

void expect_lookups(const KeyTrack<BezierScalarKey>& track, std::initializer_list<Lookup> cases)
{
    for (const Lookup& c : cases) {
        SCOPED_TRACE(testing::Message() << "t = " << c.t);
        const BezierScalarKey* before = nullptr;
        const BezierScalarKey* after = nullptr;
        float u = -1.0f;
        float span = -1.0f;
        ASSERT_TRUE(track.find_keys(c.t, before, after, &u, &span));
        EXPECT_FLOAT_EQ(before->value, c.before);
        EXPECT_FLOAT_EQ(after->value, c.after);
        EXPECT_FLOAT_EQ(u, c.u);
        EXPECT_FLOAT_EQ(span, c.span);
    }
}

TEST(KeyTrack, FindKeysClampsOutsideAndInterpolatesBetween)
{
    const auto track = track_of({1.0f, 2.0f, 4.0f});
    expect_lookups(track, {
        {0.0f, 10, 10, 0, 0},      // before the first key
        {1.0f, 10, 10, 0, 0},      // at the first key
        {1.5f, 10, 20, 0.5f, 1},   // between
        {2.0f, 10, 20, 1.0f, 1},   // at an inner key: the end of the segment before it
        {3.0f, 20, 40, 0.5f, 2},
        {4.0f, 20, 40, 1.0f, 2},   // at the last key
        {9.0f, 40, 40, 0, 0},      // after the last key
    });
}

TEST(KeyTrack, SingleKeyWithoutLoopAnswersEverywhere)
{
    const auto track = track_of({2.0f});
    expect_lookups(track, {{-5.0f, 20, 20, 0, 0}, {2.0f, 20, 20, 0, 0}, {100.0f, 20, 20, 0, 0}});
}

TEST(KeyTrack, LoopingWrapsOnlyOutsideTheRange)
{
    auto track = track_of({0.0f, 1.0f});
    track.set_range(0.0f, 2.0f);
    track.set_loop(true);
    expect_lookups(track, {
        {2.5f, 0, 10, 0.5f, 1},    // wraps to 0.5
        {1.5f, 10, 0, 0.5f, 1},    // inside: from the last key to the first moved to 2.0
        {2.0f, 10, 0, 1.0f, 1},    // the range end is the first key again
        {-0.5f, 0, 0, 0, 0},       // wraps to -0.5, still before the first key
        {6.25f, 0, 10, 0.25f, 1},  // several loops on
    });
}

TEST(KeyTrack, DegenerateLoopRangesClampInsteadOfDividingByZero)
{
    // The range has no length to take a remainder by; every time lands on a key.
    auto track = track_of({3.0f});
    track.set_range(3.0f, 3.0f);
    track.set_loop(true);
    expect_lookups(track, {{0.0f, 30, 30, 0, 0}, {3.0f, 30, 30, 0, 0}, {8.0f, 30, 30, 0, 0}});
    EXPECT_FALSE(std::isnan(evaluate_bezier(track, 8.0f)));

    // A range narrowed to a point after the keys went in: clamped, not wrapped.
    auto narrowed = track_of({0.0f, 4.0f});
    narrowed.set_range(2.0f, 2.0f);
    narrowed.set_loop(true);
    expect_lookups(narrowed, {{-1.0f, 0, 0, 0, 0}, {3.0f, 0, 40, 0.75f, 4}, {6.0f, 40, 40, 0, 0}});

    // A range set apart from the keys leaves the wrapped segment no width.
    auto apart = track_of({0.0f, 1.0f});
    apart.set_range(5.0f, 5.5f);
    apart.set_loop(true);
    expect_lookups(apart, {{5.25f, 10, 0, 0, 0}});
}

TEST(KeyTrack, EmptyTrackFailsLookupAndHasNoRange)
{
    KeyTrack<BezierScalarKey> track;
    const BezierScalarKey* before = nullptr;
    const BezierScalarKey* after = nullptr;
    EXPECT_FALSE(track.find_keys(1.0f, before, after));
    EXPECT_FLOAT_EQ(evaluate_bezier(track, 1.0f), 0.0f);
    EXPECT_FALSE(track.has_range());
    EXPECT_FLOAT_EQ(track.start_time(), 0.0f);
    EXPECT_FLOAT_EQ(track.end_time(), 0.0f);
}

TEST(KeyTrack, InsertReplacesEqualTimesAndWidensTheRange)
{
    KeyTrack<BezierScalarKey> track;
    track.set_range(1.0f, 5.0f);
    track.insert_key(3.0f, BezierScalarKey{1, 0, 0});
    track.insert_key(0.0f, BezierScalarKey{2, 0, 0});
    track.insert_key(3.0f, BezierScalarKey{7, 0, 0});
    EXPECT_FLOAT_EQ(track.start_time(), 0.0f);
    EXPECT_FLOAT_EQ(track.end_time(), 5.0f) << "a range is never narrowed by keys";
    ASSERT_EQ(track.key_count(), 2u);
    EXPECT_FLOAT_EQ(track.key_at(1).first, 3.0f);
    EXPECT_FLOAT_EQ(track.key_at(1).second.value, 7.0f);
}

TEST(EvaluateBezier, MatchesHandComputedValues)
{
    // Keys at 1 s (value 0) and 3 s (value 10) with flat tangents.
    KeyTrack<BezierScalarKey> flat;
    flat.insert_key(1.0f, BezierScalarKey{0, 0, 0});
    flat.insert_key(3.0f, BezierScalarKey{10, 0, 0});

    // Keys at 0 s and 3 s, both value 0, leaving with slope 3 and arriving
    // with slope 3: control points 0, 3, -3, 0 (h = 1 s).
    KeyTrack<BezierScalarKey> wave;
    wave.insert_key(0.0f, BezierScalarKey{0, 0, 3});
    wave.insert_key(3.0f, BezierScalarKey{0, 3, 0});

    struct Case {
        const KeyTrack<BezierScalarKey>* track;
        float t;
        float value;
    };
    const Case cases[] = {
        {&flat, 0.5f, 0.0f},  {&flat, 2.0f, 5.0f},  {&flat, 3.0f, 10.0f}, {&flat, 7.0f, 10.0f},
        {&flat, 1.5f, 1.5625f},            // u = 1/4: 10 * u^2 (3 - 2u)
        {&wave, 1.0f, 2.0f / 3.0f},        // u = 1/3: (4/9) 3 + (1/9)(-6)
        {&wave, 1.5f, 0.0f},               // symmetric about the middle
        {&wave, 2.0f, -2.0f / 3.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(evaluate_bezier(*c.track, c.t), c.value, 1e-5f) << "t = " << c.t;
}

TEST(EvaluateBezier, VectorKeysInterpolateEachComponent)
{
    KeyTrack<BezierVectorKey> track;
    track.insert_key(0.0f, BezierVectorKey{{0, 0, 0}, {}, {0, 3, 0}});
    track.insert_key(3.0f, BezierVectorKey{{10, 0, -4}, {0, 3, 0}, {}});
    EXPECT_TRUE(mathexpect::near(evaluate_bezier(track, 1.5f), Vector3{5.0f, 0.0f, -2.0f}));
    EXPECT_TRUE(mathexpect::near(evaluate_bezier(track, 1.0f), Vector3{10.0f * 7.0f / 27.0f, 2.0f / 3.0f,
                                                                       -4.0f * 7.0f / 27.0f}));
}

// Loads a payload into a track through an archive over exactly those bytes.
template <class V>
void load_bytes(std::vector<unsigned char> bytes, KeyTrack<V>& track)
{
    load_track(*test::reader(bytes, "keys"), track);
}

TEST(KeyTrackStream, LoopRangeIsWidenedByKeysAndDuplicateTimesKeepTheLaterRecord)
{
    KeyTrack<BezierScalarKey> track;
    load_bytes(Bytes()
                   .i32(5).floats({1.0f, 5.0f})  // any non-zero flag loops
                   .i32(3)
                   .floats({0.0f, 1, 0, 0})
                   .floats({3.0f, 2, 0, 0})
                   .floats({3.0f, 9, 0, 0})
                   .data,
               track);
    EXPECT_TRUE(track.loop());
    EXPECT_FLOAT_EQ(track.start_time(), 0.0f);
    EXPECT_FLOAT_EQ(track.end_time(), 5.0f);
    ASSERT_EQ(track.key_count(), 2u);
    EXPECT_FLOAT_EQ(track.key_at(1).second.value, 9.0f);

    std::vector<unsigned char> saved;
    save_track(*test::writer(saved), track);
    EXPECT_EQ(saved, Bytes().i32(1).floats({0.0f, 5.0f}).i32(2).floats({0, 1, 0, 0}).floats({3, 9, 0, 0}).data);
}

// Records out of time order are sorted; among equal times the later record
// wins wherever it stands. A long reversed track must not cost a shift of the
// whole array per key.
TEST(KeyTrackStream, RecordsInAnyOrderLoadSorted)
{
    KeyTrack<BezierScalarKey> track;
    load_bytes(Bytes()
                   .i32(0)
                   .i32(5)
                   .floats({4.0f, 40, 0, 0})
                   .floats({1.0f, 10, 0, 0})
                   .floats({4.0f, 41, 0, 0})
                   .floats({2.0f, 20, 0, 0})
                   .floats({1.0f, 11, 0, 0})
                   .data,
               track);
    ASSERT_EQ(track.key_count(), 3u);
    const float times[] = {1.0f, 2.0f, 4.0f};
    const float values[] = {11.0f, 20.0f, 41.0f};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(track.key_at(i).first, times[i]);
        EXPECT_FLOAT_EQ(track.key_at(i).second.value, values[i]);
    }
    EXPECT_FLOAT_EQ(track.start_time(), 1.0f);
    EXPECT_FLOAT_EQ(track.end_time(), 4.0f);

    constexpr int kReversed = 200000;
    Bytes reversed;
    reversed.i32(0).i32(kReversed);
    for (int i = kReversed - 1; i >= 0; --i)
        reversed.floats({float(i), float(i), 0, 0});
    KeyTrack<BezierScalarKey> long_track;
    load_bytes(reversed.data, long_track);
    ASSERT_EQ(long_track.key_count(), std::size_t(kReversed));
    EXPECT_FLOAT_EQ(long_track.key_at(kReversed - 1).second.value, float(kReversed - 1));
}

TEST(KeyTrackStream, BadCountsAndTimesAreClearErrors)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        bool range_error;  // else runtime_error
    };
    const Case cases[] = {
        {"negative count", Bytes().i32(0).i32(-1).data, true},
        {"count beyond the bytes", Bytes().i32(0).i32(2).floats({0, 1, 2, 3}).data, true},
        {"huge count", Bytes().i32(0).i32(0x7FFFFFFF).data, true},
        {"missing count", Bytes().i32(0).data, true},
        {"missing loop range", Bytes().i32(1).f32(0).data, true},
        {"NaN key time", Bytes().i32(0).i32(1).floats({nan, 1, 2, 3}).data, false},
        {"infinite range", Bytes().i32(1).floats({0, inf}).i32(0).data, false},
    };
    for (const Case& c : cases) {
        KeyTrack<BezierScalarKey> track;
        if (c.range_error)
            EXPECT_THROW(load_bytes(c.bytes, track), std::range_error) << c.what;
        else
            EXPECT_THROW(load_bytes(c.bytes, track), std::runtime_error) << c.what;
    }
}

}  // namespace
