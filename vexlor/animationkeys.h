#pragma once
// Animation keys: the KeyTrack every keyed controller keeps, the key records,
// their stream layout and the cubic Bezier interpolation.
//
// Track layout in a stream (little-endian):
//   int32 loop flag (0 = no loop), then only when it is non-zero float range
//   start and float range end; int32 key count n; n key records, each a float
//   time followed by the key's floats:
//     BezierVectorKey  value xyz, in tangent xyz, out tangent xyz   40 bytes
//     QuatKey          quaternion xyzw                              20 bytes
//     QuatBezKey       quaternion, in control, out control (xyzw)   52 bytes
//     BezierScalarKey  value, in tangent, out tangent               16 bytes

#include "vexlor/quaternion.h"
#include "vexlor/vector.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace vlx {

class Archive;

// Tangents are in value units per second.
struct BezierVectorKey {
    Vector3 value;
    Vector3 in;
    Vector3 out;
};

struct BezierScalarKey {
    float value = 0.0f;
    float in = 0.0f;
    float out = 0.0f;
};

struct QuatKey {
    Quaternion value;
};

// The control quaternions are absolute orientations, not tangents.
struct QuatBezKey {
    Quaternion value;
    Quaternion in;   // used when the key ends a segment
    Quaternion out;  // used when the key starts a segment
};

// Keys ordered by time (unique times) and the range they span, optionally
// looping. Owns its keys. Lookups allocate nothing.
template <class V>
class KeyTrack {
public:
    // Ascending by time, one key per time: a flat array, so lookups and
    // in-order loads touch no tree nodes.
    using Keys = std::vector<std::pair<float, V>>;

    // Adds a key, or replaces the value of the key at exactly that time, and
    // widens the range to include it (a range is never narrowed here). A key
    // later than every other is appended in constant time.
    void insert_key(float time, const V& value);
    // Replaces the keys with keys given in any order, as if each were
    // inserted in turn: sorted by time, of two at one time the later one
    // kept, the range widened to include them all.
    void assign_keys(Keys keys);
    void set_range(float start, float end);
    void set_loop(bool loop) { _loop = loop; }

    // The two keys around time t, the local parameter u (0 to 1) between them
    // and the span in seconds. False when the track holds no key. Before the
    // first key (and after the last without loop) both are that key, u 0 and
    // span 0. A looping track wraps a time outside its range onto it and
    // interpolates from the last key to the first after the last key. A
    // looping range of length 0 cannot wrap anything and behaves as a clamped
    // track.
    bool find_keys(float t, const V*& before, const V*& after, float* u = nullptr,
                   float* span = nullptr) const;

    // The range, 0 to 0 while the track has none.
    float start_time() const { return _has_range ? _start_time : 0.0f; }
    float end_time() const { return _has_range ? _end_time : 0.0f; }
    bool has_range() const { return _has_range; }
    bool loop() const { return _loop; }

    std::size_t key_count() const { return _keys.size(); }
    bool empty() const { return _keys.empty(); }
    // The i-th key in ascending time order (i below key_count()).
    typename Keys::const_reference key_at(std::size_t i) const { return _keys[i]; }
    const Keys& keys() const { return _keys; }

private:
    // The first key not earlier than t.
    typename Keys::const_iterator first_not_before(float t) const
    {
        return std::lower_bound(_keys.begin(), _keys.end(), t,
                                [](const typename Keys::value_type& key, float time) { return key.first < time; });
    }

    float _start_time = 0.0f;
    float _end_time = 0.0f;
    bool _has_range = false;
    bool _loop = false;
    Keys _keys;
};

template <class V>
void KeyTrack<V>::insert_key(float time, const V& value)
{
    if (_keys.empty() || _keys.back().first < time) {
        _keys.emplace_back(time, value);
    } else {
        auto k = _keys.begin() + (first_not_before(time) - _keys.cbegin());
        if (k->first == time)
            k->second = value;
        else
            _keys.emplace(k, time, value);
    }
    if (!_has_range) {
        _start_time = time;
        _end_time = time;
        _has_range = true;
    }
    if (time < _start_time)
        _start_time = time;
    if (time > _end_time)
        _end_time = time;
}

template <class V>
void KeyTrack<V>::assign_keys(Keys keys)
{
    const auto earlier = [](const auto& a, const auto& b) { return a.first < b.first; };
    // Usually already in order; the sort is stable, so the later of two
    // keys at one time stays behind the earlier one.
    if (!std::is_sorted(keys.begin(), keys.end(), earlier))
        std::stable_sort(keys.begin(), keys.end(), earlier);
    // Keep the last of each run of equal times.
    auto kept = keys.begin();
    for (auto k = keys.begin(); k != keys.end(); ++k) {
        if (kept != keys.begin() && std::prev(kept)->first == k->first)
            *std::prev(kept) = std::move(*k);
        else
            *kept++ = std::move(*k);
    }
    keys.erase(kept, keys.end());
    _keys = std::move(keys);
    if (_keys.empty())
        return;
    const float first = _keys.front().first;
    const float last = _keys.back().first;
    _start_time = _has_range ? std::min(_start_time, first) : first;
    _end_time = _has_range ? std::max(_end_time, last) : last;
    _has_range = true;
}

template <class V>
void KeyTrack<V>::set_range(float start, float end)
{
    _start_time = start;
    _end_time = end;
    _has_range = true;
}

template <class V>
bool KeyTrack<V>::find_keys(float t, const V*& before, const V*& after, float* u, float* span) const
{
    if (_keys.empty())
        return false;

    // Without a positive length the remainder is undefined: no wrapping.
    const float length = _end_time - _start_time;
    const bool wraps = _loop && length > 0.0f;
    const auto first = _keys.begin();
    if (wraps && (t < _start_time || t > _end_time))
        t = first->first + std::fmod(t - first->first, length);

    float upper_time = 0.0f;
    auto k = first_not_before(t);
    typename Keys::const_iterator previous;
    if (k == _keys.end()) {
        previous = std::prev(k);
        if (!wraps) {
            before = after = &previous->second;
            if (u) *u = 0.0f;
            if (span) *span = 0.0f;
            return true;
        }
        after = &first->second;
        upper_time = first->first + length;
    } else {
        if (k == first) {
            before = after = &first->second;
            if (u) *u = 0.0f;
            if (span) *span = 0.0f;
            return true;
        }
        previous = std::prev(k);
        after = &k->second;
        upper_time = k->first;
    }
    before = &previous->second;
    // A range set apart from the keys may leave the wrapped segment no width.
    const float width = std::fmax(upper_time - previous->first, 0.0f);
    if (u) *u = width > 0.0f ? (t - previous->first) / width : 0.0f;
    if (span) *span = width;
    return true;
}

// The cubic Bezier value of the track at t (componentwise for vectors), with
// control points value, value + span/3 * out tangent, next value - span/3 *
// in tangent, next value. Zero when the track holds no key.
Vector3 evaluate_bezier(const KeyTrack<BezierVectorKey>& track, float t);
float evaluate_bezier(const KeyTrack<BezierScalarKey>& track, float t);

// Reads a track's payload into an empty track. A key count that is negative
// or larger than the records left in the archive is a std::range_error; a
// non-finite key time or range end a std::runtime_error. Two records with the
// same time leave the later one.
void load_track(Archive& archive, KeyTrack<BezierVectorKey>& track);
void load_track(Archive& archive, KeyTrack<BezierScalarKey>& track);
void load_track(Archive& archive, KeyTrack<QuatKey>& track);
void load_track(Archive& archive, KeyTrack<QuatBezKey>& track);

// Writes the loop flag as 0 or 1, the range when looping, the count and the
// keys in ascending time order.
void save_track(Archive& archive, const KeyTrack<BezierVectorKey>& track);
void save_track(Archive& archive, const KeyTrack<BezierScalarKey>& track);
void save_track(Archive& archive, const KeyTrack<QuatKey>& track);
void save_track(Archive& archive, const KeyTrack<QuatBezKey>& track);

}  // namespace vlx
