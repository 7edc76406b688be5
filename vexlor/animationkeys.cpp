/*
 * Reads, writes and interpolates key tracks. For each key type, a KeyRecord gives its float count
 * after the time and copies its fields to and from a flat float array; put and take advance a
 * cursor so fields land in stream order. load_records and save_records frame those records with
 * the loop flag, the optional range and the count. evaluate turns a track's two surrounding keys
 * into a cubic Bezier value. The public overloads only pick the key type.
 */
#include "vexlor/animationkeys.h"

#include "vexlor/archive.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vlx {

namespace {

// The floats of one key record after its time, in stream order.
template <class V>
struct KeyRecord;

// The cursor is taken by reference, so consecutive calls fill consecutive floats; take works the
// same way.
void put(float*& f, const Vector3& v)
{
    *f++ = v.x;
    *f++ = v.y;
    *f++ = v.z;
}

void put(float*& f, const Quaternion& q)
{
    *f++ = q.x;
    *f++ = q.y;
    *f++ = q.z;
    *f++ = q.w;
}

void take(const float*& f, Vector3& v)
{
    v.x = *f++;
    v.y = *f++;
    v.z = *f++;
}

void take(const float*& f, Quaternion& q)
{
    q.x = *f++;
    q.y = *f++;
    q.z = *f++;
    q.w = *f++;
}

template <>
struct KeyRecord<BezierVectorKey> {
    static constexpr std::size_t kFloats = 9;
    // f is decode's own copy, so take advances it through value, in and out without moving the
    // caller's pointer.
    static void decode(const float* f, BezierVectorKey& k) { take(f, k.value); take(f, k.in); take(f, k.out); }
    static void encode(const BezierVectorKey& k, float* f) { put(f, k.value); put(f, k.in); put(f, k.out); }
};

template <>
struct KeyRecord<BezierScalarKey> {
    static constexpr std::size_t kFloats = 3;
    static void decode(const float* f, BezierScalarKey& k) { k.value = f[0]; k.in = f[1]; k.out = f[2]; }
    static void encode(const BezierScalarKey& k, float* f) { f[0] = k.value; f[1] = k.in; f[2] = k.out; }
};

template <>
struct KeyRecord<QuatKey> {
    static constexpr std::size_t kFloats = 4;
    static void decode(const float* f, QuatKey& k) { take(f, k.value); }
    static void encode(const QuatKey& k, float* f) { put(f, k.value); }
};

template <>
struct KeyRecord<QuatBezKey> {
    static constexpr std::size_t kFloats = 12;
    static void decode(const float* f, QuatBezKey& k) { take(f, k.value); take(f, k.in); take(f, k.out); }
    static void encode(const QuatBezKey& k, float* f) { put(f, k.value); put(f, k.in); put(f, k.out); }
};

[[noreturn]] void bad_track(const Archive& archive, const char* what)
{
    throw std::runtime_error(std::string("KeyTrack::load() ") + what + " in archive '" + archive.name() + "'");
}

template <class V>
void load_records(Archive& archive, KeyTrack<V>& track)
{
    using Record = KeyRecord<V>;
    // These are the bytes per record, time included: a BezierVectorKey is 4 * (1 + 9) = 40 and a
    // QuatBezKey 4 * (1 + 12) = 52.
    constexpr std::size_t kRecordBytes = 4 * (1 + Record::kFloats);

    std::int32_t loop = 0;
    archive.checked_read(&loop, sizeof loop);
    // When the flag is zero, no range is read, and the range comes from the keys' times when they
    // are assigned.
    if (loop != 0) {
        float range[2];
        archive.checked_read(range, sizeof range);
        if (!std::isfinite(range[0]) || !std::isfinite(range[1]))
            bad_track(archive, "Invalid loop range");
        track.set_range(range[0], range[1]);
    }
    track.set_loop(loop != 0);

    std::int32_t count = 0;
    archive.checked_read(&count, sizeof count);
    // The product is taken in 64 bits, so even the largest int32 count times 52 cannot overflow; a
    // count the remaining bytes cannot hold fails before the keys vector is allocated.
    if (count < 0 || std::uint64_t(count) * kRecordBytes > archive.remaining())
        throw std::range_error("KeyTrack::load() Invalid key count in archive '" + archive.name() + "'");

    // Records are read in batches through a buffer on the stack: one read
    // per batch, not per key.
    constexpr std::size_t kBatch = 64;
    typename KeyTrack<V>::Keys keys(static_cast<std::size_t>(count));
    // The batch holds at most 64 records of up to 13 floats, 3328 bytes, filled with raw
    // little-endian floats.
    float batch[kBatch][1 + Record::kFloats];
    for (std::size_t done = 0; done < keys.size();) {
        const std::size_t n = std::min(kBatch, keys.size() - done);
        archive.checked_read(batch, std::uint32_t(n * kRecordBytes));
        for (std::size_t i = 0; i < n; ++i, ++done) {
            // The keys are ordered by time; a NaN would break that order.
            if (!std::isfinite(batch[i][0]))
                bad_track(archive, "Invalid key time");
            keys[done].first = batch[i][0];
            // Only the time is checked; value and tangent floats are taken as they are.
            Record::decode(batch[i] + 1, keys[done].second);
        }
    }
    // Sorting, removal of duplicate times and range widening happen in assign_keys, once every
    // record is read.
    track.assign_keys(std::move(keys));
}

template <class V>
void save_records(Archive& archive, const KeyTrack<V>& track)
{
    using Record = KeyRecord<V>;

    const std::int32_t loop = track.loop() ? 1 : 0;
    archive.checked_write(&loop, sizeof loop);
    if (track.loop()) {
        // start_time and end_time read 0 without a range, so a looping track that has none writes
        // 0 and 0.
        const float range[2] = {track.start_time(), track.end_time()};
        archive.checked_write(range, sizeof range);
    }
    const std::int32_t count = static_cast<std::int32_t>(track.key_count());
    archive.checked_write(&count, sizeof count);
    // Keys are written one record per call, already in ascending time order.
    for (const auto& key : track.keys()) {
        float record[1 + Record::kFloats];
        record[0] = key.first;
        Record::encode(key.second, record + 1);
        archive.checked_write(record, sizeof record);
    }
}

// (1 - u)^2 ((1 - u) p0 + 3u p1) + u^2 (3 (1 - u) p2 + u p3), for floats and vectors.
template <class T>
T bezier(const T& p0, const T& p1, const T& p2, const T& p3, float u)
{
    // These are the Bernstein weights (1-u)^3, 3u(1-u)^2, 3u^2(1-u) and u^3, factored; at u = 0.5
    // they are 1/8, 3/8, 3/8 and 1/8.
    const float v = 1.0f - u;
    return (v * v) * (v * p0 + (3.0f * u) * p1) + (u * u) * ((3.0f * v) * p2 + u * p3);
}

template <class V, class T>
T evaluate(const KeyTrack<V>& track, float t, T zero)
{
    const V* before = nullptr;
    const V* after = nullptr;
    float u = 0.0f;
    float span = 0.0f;
    if (!track.find_keys(t, before, after, &u, &span))
        return zero;
    // Tangents are per second, so a third of the span turns them into control-point offsets. Take
    // keys at 0 s (value 0, out 3) and 2 s (value 6, in 3): h = 2/3, p1 = 2, p2 = 4, and at u =
    // 0.5 the value is 0/8 + 6/8 + 12/8 + 6/8 = 3.
    const float h = span * 0.33333334f;
    const T p1 = before->value + h * before->out;
    const T p2 = after->value - h * after->in;
    // When find_keys gives one key twice with span 0, p1 and p2 equal its value and the result is
    // that value.
    return bezier<T>(before->value, p1, p2, after->value, u);
}

}  // namespace

Vector3 evaluate_bezier(const KeyTrack<BezierVectorKey>& track, float t)
{
    return evaluate(track, t, Vector3{});
}

float evaluate_bezier(const KeyTrack<BezierScalarKey>& track, float t)
{
    return evaluate(track, t, 0.0f);
}

// All four key types share one loader and one saver; only the two Bezier key types have an
// evaluate_bezier.
void load_track(Archive& archive, KeyTrack<BezierVectorKey>& track) { load_records(archive, track); }
void load_track(Archive& archive, KeyTrack<BezierScalarKey>& track) { load_records(archive, track); }
void load_track(Archive& archive, KeyTrack<QuatKey>& track) { load_records(archive, track); }
void load_track(Archive& archive, KeyTrack<QuatBezKey>& track) { load_records(archive, track); }

void save_track(Archive& archive, const KeyTrack<BezierVectorKey>& track) { save_records(archive, track); }
void save_track(Archive& archive, const KeyTrack<BezierScalarKey>& track) { save_records(archive, track); }
void save_track(Archive& archive, const KeyTrack<QuatKey>& track) { save_records(archive, track); }
void save_track(Archive& archive, const KeyTrack<QuatBezKey>& track) { save_records(archive, track); }

}  // namespace vlx
