/*
 * Simulates the emitter's fixed particle pool and turns the live particles into billboards. The
 * pool's unused slots form a free list threaded through next_free. _live holds the indices of live
 * particles in birth order. offscene_update compacts _live as particles die and pushes the dead
 * onto the free list. It then pops slots from that list for new births. render reads the live
 * particles through the same indices. Time comes from the engine Timer, and randomness comes from
 * vlx::rand, which is reseeded from the step time.
 */
#include "vexlor/snow.h"

#include "vexlor/noise.h"
#include "vexlor/random.h"
#include "vexlor/timer.h"
#include "vexlor/vertexanimation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace vlx {

namespace {

// x x rand() / 2^31: a draw in [0, x).
float draw(float x)
{
    return x * float(vlx::rand()) / 2147483648.0f;
}

float now_seconds()
{
    return float(Timer::instance().elapsed());
}

// Rounds an interpolated 0-to-1 colour component to a byte; out-of-range
// records are clamped rather than wrapped into another colour.
std::uint32_t colour_byte(float c)
{
    const float v = std::nearbyint(c * 255.0f);
    // Also catches NaN and negatives. For example, c = 0.5 gives 127.5, which rounds to 128 under
    // the default ties-to-even mode, and c = 1.2 gives 255.
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255u : std::uint32_t(v);
}

}  // namespace

SnowParticleSystem& SnowParticleSystem::operator=(const SnowParticleSystem& other)
{
    if (&other == this)
        return *this;
    BillboardGroup::assign(other);
    lifetime = other.lifetime;
    emission_rate = other.emission_rate;
    size_scale = other.size_scale;
    emission_width = other.emission_width;
    emission_depth = other.emission_depth;
    velocity_spread = other.velocity_spread;
    mean_z_velocity = other.mean_z_velocity;
    emitter_motion_factor = other.emitter_motion_factor;
    animation = other.animation;
    // The pool, live list and free head must be copied together, because their indices only make
    // sense within the same _particles vector.
    _particles = other._particles;
    _live = other._live;
    _live_count = other._live_count;
    _free_head = other._free_head;
    _last_update_time = other._last_update_time;
    _previous_position = other._previous_position;
    return *this;
}

void SnowParticleSystem::load(Archive& archive, ReferenceMap& references)
{
    BillboardGroup::load(archive, references);
    std::uint32_t count = 0;
    archive.checked_read(&count, sizeof count);
    // Checked here so the error names the archive; set_capacity would otherwise throw
    // std::invalid_argument.
    if (count > kMaxCapacity)
        throw std::runtime_error("SnowParticleSystem::load: capacity " + std::to_string(count) + " in " +
                                 archive.name() + " exceeds " + std::to_string(kMaxCapacity));
    // Read in the order save writes them. emitter_motion_factor is not in the stream and keeps its
    // current value.
    float* parameters[] = {&lifetime, &emission_rate, &size_scale, &emission_width,
                           &emission_depth, &velocity_spread, &mean_z_velocity};
    for (float* p : parameters)
        archive.checked_read(p, sizeof *p);
    read_reference(archive, references, animation);
    set_capacity(count);
}

void SnowParticleSystem::save(Archive& archive, ReferenceMap& references) const
{
    BillboardGroup::save(archive, references);
    const std::uint32_t count = capacity();
    archive.checked_write(&count, sizeof count);
    const float parameters[] = {lifetime, emission_rate, size_scale, emission_width,
                                emission_depth, velocity_spread, mean_z_velocity};
    for (float p : parameters)
        archive.checked_write(&p, sizeof p);
    write_reference(archive, references, animation);
}

void SnowParticleSystem::set_capacity(std::uint32_t count)
{
    if (count > kMaxCapacity)
        throw std::invalid_argument("SnowParticleSystem::set_capacity: more than 16384 particles");
    _particles.assign(count, Particle{});
    _live.assign(count, 0);
    billboards.reserve(count);  // so drawing never grows the list
    free_all();
}

void SnowParticleSystem::free_all()
{
    // Each slot points to the next one. The last slot points one past the end, which spawn reads
    // as an empty list. For example, capacity 3 gives next_free values 1, 2, 3 with head 0, and
    // capacity 0 leaves head 0 equal to the size.
    for (std::size_t i = 0; i < _particles.size(); ++i)
        _particles[i].next_free = std::int32_t(i + 1);
    _live_count = 0;
    _free_head = 0;
}

void SnowParticleSystem::restart()
{
    // Transforms are updated before the translation is read, so _previous_position is current.
    _last_update_time = now_seconds();
    free_all();
    if (is_stale())
        update_transforms();
    _previous_position = world_matrix.translation();
}

void SnowParticleSystem::offscene_update()
{
    if (is_stale())
        update_transforms();
    const float now = now_seconds();
    const Vector3 position = world_matrix.translation();
    // Only a strictly later time runs a step, which keeps dt positive for the division below.
    // Otherwise only the time and position are recorded.
    if (_last_update_time < now) {
        const float dt = now - _last_update_time;
        const Vector3 moved = position - _previous_position;
        const Vector3 emitter_velocity = moved * (1.0f / dt);

        std::int32_t live = 0;
        // Compacts _live in place. Survivors are written back at live, which never passes i, so
        // birth order is kept.
        for (std::int32_t i = 0; i < _live_count; ++i) {
            const std::int32_t index = _live[std::size_t(i)];
            Particle& p = _particles[std::size_t(index)];
            if (now >= p.death_time) {
                p.next_free = _free_head;
                _free_head = index;
                continue;
            }
            // A factor of 0 leaves particles in world space; a factor of 1 drags them along fully
            // with the emitter.
            p.position += p.velocity * dt + moved * emitter_motion_factor;
            _live[std::size_t(live++)] = index;
        }

        if (emission_rate != 0.0f) {
            const float period = 1.0f / emission_rate;
            // The last update time is rounded down to a multiple of the period. For example, rate
            // 4 gives period 0.25, so a last time of 10.3 gives tick 10.25.
            const float tick = _last_update_time - std::fmod(_last_update_time, period);
            const std::int32_t k = births(now, tick, live);
            if (k > 0) {
                // The seed depends only on now, so the same step time always draws the same
                // births.
                const auto g = std::int64_t(std::nearbyint(std::fmod(double(now) * 4800.0, 2147483647.0)));
                vlx::srand(unsigned(noise_permutation(int(g & 0xFF))) << 24 |
                           unsigned(noise_permutation(int((g >> 8) & 0xFF))) << 16 |
                           unsigned(noise_permutation(int((g >> 16) & 0xFF))) << 8 |
                           unsigned(noise_permutation(int((g >> 24) & 15))));
                // Birth j happens at tick + j·period. Continuing the example with now = 11.0, the
                // births fall at 10.5 and 10.75, giving ages 0.5 and 0.25.
                for (std::int32_t j = 1; j <= k; ++j)
                    spawn(now, now - (tick + float(j) * period), emitter_velocity, live);
            }
        }
        // Written once, after both the compaction and the spawns have moved live.
        _live_count = live;
    }
    _last_update_time = now;
    _previous_position = position;
}

// round(r (T - F) - 0.5), ties to even, capped by the free particles. A rate
// or time that gives no finite count (negative, NaN, infinite) spawns nothing.
std::int32_t SnowParticleSystem::births(float now, float tick, std::int32_t live) const
{
    // Worked example: 4 × (11.0 − 10.25) − 0.5 = 2.5, which rounds to 2. The birth at 11.0 itself
    // is left for the next step.
    const float k = std::nearbyint(emission_rate * (now - tick) - 0.5f);
    const std::int32_t room = std::int32_t(_particles.size()) - live;
    if (!(k > 0.0f))
        return 0;
    return k >= float(room) ? room : std::int32_t(k);
}

void SnowParticleSystem::spawn(float now, float age, const Vector3& emitter_velocity, std::int32_t& live)
{
    // With births capped at the free count, this is reached only when the free list is already
    // empty.
    if (_free_head < 0 || std::size_t(_free_head) >= _particles.size())
        return;  // no free particle: the birth is dropped
    const std::int32_t index = _free_head;
    Particle& p = _particles[std::size_t(index)];
    _free_head = p.next_free;
    // Appended at the end of the list, which keeps birth order.
    _live[std::size_t(live++)] = index;

    p.death_time = now + lifetime;
    const float s = velocity_spread;
    // vx and vy fall in [−s, s), vz in [mean − s, mean + s), and the birth point in [−w/2, w/2) ×
    // [−d/2, d/2).
    const float vx = draw(2.0f * s) - s;
    const float vy = draw(2.0f * s) - s;
    const float vz = (mean_z_velocity - s) + draw(2.0f * s);
    const float x = -emission_width / 2.0f + draw(emission_width);
    const float y = -emission_depth / 2.0f + draw(emission_depth);
    p.position = transform_point(Vector3{x, y, 0.0f}, world_matrix);
    p.velocity = transform_direction(Vector3{vx, vy, vz}, world_matrix);
    // The birth spot lay behind the emitter's current place by emitter_velocity·age, and the
    // particle has since moved by velocity·age.
    p.position += (p.velocity - emitter_velocity) * age;
}

void SnowParticleSystem::render(RenderDevice& device)
{
    const float now = now_seconds();
    // Stays within the reserve made by set_capacity, so no reallocation happens here.
    billboards.resize(std::size_t(_live_count));
    for (std::int32_t i = 0; i < _live_count; ++i)
        fill_billboard(billboards[std::size_t(i)], live_particle(i), now);
    BillboardGroup::render(device);
}

// The age fraction is clamped to [0, 1] (a draw may come later than the step
// that would have freed the particle, and a lifetime of 0 has no fraction),
// so the record indices always stay inside the table.
void SnowParticleSystem::fill_billboard(Billboard& b, const Particle& particle, float now) const
{
    b.x = particle.position.x;
    b.y = particle.position.y;
    b.z = particle.position.z;
    const std::size_t n = animation ? animation->frames.size() : 0;
    // Without animation frames, the billboard covers the whole texture at size_scale in opaque
    // white.
    if (n == 0) {
        b.ua = 0.0f;
        b.va = 0.0f;
        b.ub = 1.0f;
        b.vb = 1.0f;
        b.size = size_scale;
        b.colour = 0xFFFFFFFFu;
        return;
    }
    // The fraction is age over lifetime. For example, lifetime 2 with death at 12 and now 11.5
    // gives a = 0.75.
    float a = (lifetime - (particle.death_time - now)) / lifetime;
    a = a > 0.0f ? std::min(a, 1.0f) : 0.0f;  // also NaN
    const float h = float(n - 1) * a;
    // With n = 5 and a = 0.75, h = 3, so i0 = 3, i1 = 4 and f = 0. At a = 1, both i0 and i1 are 4.
    const std::size_t i0 = std::min(std::size_t(h), n - 1);
    const std::size_t i1 = i0 + 1 < n ? i0 + 1 : i0;
    const float f = h - float(i0);
    // The texture rectangle steps through n equal age slices without blending. In the example,
    // 0.75 × 5 = 3.75 picks frame 3.
    const std::size_t t = std::min(std::size_t(a * float(n)), n - 1);

    const VertexAnimationData::Frame& r0 = animation->frames[i0];
    const VertexAnimationData::Frame& r1 = animation->frames[i1];
    const VertexAnimationData::Frame& rect = animation->frames[t];
    b.ua = rect.u;
    b.va = rect.v;
    b.ub = rect.u + rect.width;
    b.vb = rect.v + rect.height;
    b.size = (r0.size + f * (r1.size - r0.size)) * size_scale;
    std::uint32_t packed = 0;
    for (int c = 0; c < 4; ++c)
        packed |= colour_byte(r0.color[c] + f * (r1.color[c] - r0.color[c])) << (8 * c);
    b.colour = packed;
}

}  // namespace vlx
