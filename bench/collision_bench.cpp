// One collision step of a race: 8 speeders of three spheres each driving
// round a ring in four lanes, against 24 zone spheres (never solid), 6 sphere
// obstacles and 6 box obstacles. A speeder bounces back off an obstacle, so
// steps with accepted contacts, several passes and speeder-speeder contacts
// all occur. Counters: the steady step's heap allocations (a replaced
// operator new; must be 0 once the race has run a few seconds) and the
// contacts reported per step.
#include "support/allocationcounter.h"

#include "quellario/track/collisionsystem.h"
#include "vexlor/fastsqrt.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

namespace {

constexpr float kRing = 20000.0f;          // cm
constexpr float kLane = 150.0f;            // cm between lanes
constexpr float kSpeed = 8000.0f;          // cm/s along the ring
constexpr float kStep = 1.0f / 60.0f;
constexpr std::int32_t kZoneTag = 0x0F7C30DE;
constexpr std::int32_t kObstacleTag = 0x26B25D69;
constexpr std::int32_t kBoxTag = 0x5A181446;
constexpr std::array<float, 3> kOffsets{99.0f, -12.0f, -123.0f};   // along the heading, cm

vlx::Vector3 on_ring(float radius, float angle)
{
    return vlx::Vector3{radius * std::cos(angle), 0.0f, radius * std::sin(angle)};
}

// Drives round the ring in its lane; turns back when it hits an obstacle.
class RingSpeeder : public PhysicalObject {
public:
    void join(CollisionSystem& system, int lane, float angle)
    {
        _radius = kRing + kLane * float(lane);
        _angle = angle;
        for (std::size_t k = 0; k < kOffsets.size(); ++k)
            _volumes[k] = system.add_sphere(this, CollisionSphere{sphere_at(_angle, k), 60.0f}, int(k));
    }

    void prepare_step(CollisionSystem& system, float dt) override
    {
        // Start from where the spheres really stand: a contact may have stopped them.
        const vlx::Vector3 now = system.sphere(_volumes[0]).centre;
        _angle = std::atan2(now.z, now.x) - kOffsets[0] / _radius;
        _angle += _direction * kSpeed * dt / _radius;
        for (std::size_t k = 0; k < kOffsets.size(); ++k)
            system.set_sphere(_volumes[k], sphere_at(_angle, k));
    }

    bool collide(float, std::int32_t, std::int32_t, std::int32_t, std::int32_t other_tag, bool leaving,
                 const vlx::Vector3&, const vlx::Vector3&) override
    {
        ++contacts;
        if (leaving || (other_tag != kObstacleTag && other_tag != kBoxTag))
            return false;
        _direction = -_direction;
        return true;
    }

    long contacts = 0;

private:
    vlx::Vector3 sphere_at(float angle, std::size_t k) const
    {
        return on_ring(_radius, angle + kOffsets[k] / _radius);
    }

    float _radius = kRing;
    float _angle = 0.0f;
    float _direction = 1.0f;
    std::array<int, 3> _volumes{};
};

class Scenery : public PhysicalObject {};

void build_scenery(CollisionSystem& system, Scenery& track)
{
    for (int i = 0; i < 24; ++i)
        system.add_sphere(&track, CollisionSphere{on_ring(kRing + kLane * float(i % 4), 0.26f * float(i)), 300.0f},
                          kZoneTag);
    for (int i = 0; i < 6; ++i) {
        const float angle = 0.5f + 1.05f * float(i);
        system.add_sphere(&track, CollisionSphere{on_ring(kRing + kLane * float(i % 4), angle), 80.0f}, kObstacleTag);
        const float box_angle = angle + 0.5f;
        CollisionBox box;
        box.transform = vlx::Matrix4::identity();
        box.transform.set_row(0, on_ring(1.0f, box_angle));           // radial
        box.transform.set_row(2, on_ring(1.0f, box_angle + 1.5707964f));   // along the ring
        box.transform.set_translation(on_ring(kRing + kLane * float((i + 1) % 4), box_angle));
        box.half_extents = {100.0f, 100.0f, 40.0f};
        system.add_volume(&track, box, kBoxTag);
    }
}

void BM_CollisionStep(benchmark::State& state)
{
    vlx::build_sqrt_table();
    CollisionSystem system;
    Scenery track;
    std::array<RingSpeeder, 8> speeders;
    build_scenery(system, track);
    for (int i = 0; i < 8; ++i)
        speeders[i].join(system, i % 4, 0.7f * float(i));
    for (int i = 0; i < 600; ++i)   // ten seconds of racing: storage reaches its working size
        system.step(kStep);

    long steps = 0;
    long contacts_before = 0;
    for (const RingSpeeder& s : speeders)
        contacts_before += s.contacts;
    const long before = test::heap_allocations();
    if (before == 0) {
        state.SkipWithError("the replaced operator new is not in use");   // the set-up above allocates
        return;
    }
    for (auto _ : state) {
        system.step(kStep);
        ++steps;
    }
    const long made = test::heap_allocations() - before;
    long contacts = -contacts_before;
    for (const RingSpeeder& s : speeders)
        contacts += s.contacts;
    state.counters["allocations_per_step"] = steps ? double(made) / double(steps) : 0.0;
    state.counters["contacts_per_step"] = steps ? double(contacts) / double(steps) : 0.0;
    state.counters["volumes"] = system.volume_count();
    if (made != 0)
        state.SkipWithError("a steady step allocated");
}
BENCHMARK(BM_CollisionStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
