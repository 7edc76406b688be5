#pragma once
// Snow particles: a billboard group that simulates a fixed pool of particles
// and turns the live ones into billboards each frame. The node is the
// emitter: particles are born on a width x depth rectangle in its local x-y
// plane, move in straight lines with random velocities and die after a fixed
// lifetime; optional vertex-animation records make colour, size and texture
// rectangle follow each particle's age.
//
// Each frame the caller runs offscene_update (one simulation step on the
// engine timer) and then render. Nothing is allocated per frame once the
// billboard list has reached its largest size. Needs the Engine, the Timer
// and, to draw, the RenderingEnvironment. Main thread only.

#include "vexlor/billboard.h"
#include "vexlor/vector.h"

#include <cstdint>
#include <vector>

namespace vlx {

class VertexAnimationData;

class SnowParticleSystem : public BillboardGroup {
public:
    static constexpr std::uint32_t kClassId = 0x72DF7C64u;
    // Largest pool a stream may ask for: every particle must fit the 16-bit
    // indices of one billboard draw.
    static constexpr std::uint32_t kMaxCapacity = 16384;

    struct Particle {
        float death_time = 0.0f;   // engine-timer seconds
        Vector3 position;          // world
        Vector3 velocity;          // world units per second
        std::int32_t next_free = 0;
    };

    SnowParticleSystem() = default;
    SnowParticleSystem(const SnowParticleSystem& other) = default;
    // BillboardGroup::assign, then every member (the animation shared).
    SnowParticleSystem& operator=(const SnowParticleSystem& other);

    std::uint32_t class_id() const override { return kClassId; }
    // Payload after the billboard-group payload: capacity (uint32, at most
    // kMaxCapacity, else std::runtime_error), lifetime, emission rate, size
    // scale, emission width, emission depth, velocity spread, mean z velocity
    // (float32 each), vertex-animation reference id (int32, 0 none). Leaves a
    // pool of capacity free particles and none live.
    void load(Archive& archive, ReferenceMap& references) override;
    void save(Archive& archive, ReferenceMap& references) const override;

    // Frees every particle and starts the clock now, at the emitter's
    // current position, so the next step neither spawns a backlog nor drags
    // live particles along a jump the emitter made while idle.
    void restart();
    // One simulation step: age and move the live particles, free the dead
    // ones, spawn those born since the last step.
    void offscene_update() override;
    // Billboards for the live particles, then BillboardGroup::render.
    void render(RenderDevice& device) override;

    // Replaces the pool with capacity free particles (at most kMaxCapacity).
    void set_capacity(std::uint32_t capacity);
    std::uint32_t capacity() const { return std::uint32_t(_particles.size()); }
    std::int32_t live_count() const { return _live_count; }
    // The i-th live particle in birth order (i below live_count).
    const Particle& live_particle(std::int32_t i) const { return _particles[std::size_t(_live[std::size_t(i)])]; }
    float last_update_time() const { return _last_update_time; }

    float lifetime = 1.0f;               // seconds from birth to death
    float emission_rate = 1.0f;          // particles per second; 0 stops emission
    float size_scale = 1.0f;             // multiplies the billboard size
    float emission_width = 1.0f;         // birth rectangle along local x
    float emission_depth = 1.0f;         // birth rectangle along local y
    float velocity_spread = 0.0f;        // half-range of the random velocity per local axis
    float mean_z_velocity = 1.0f;        // centre of the random velocity along local z
    float emitter_motion_factor = 0.0f;  // share of the node's movement live particles follow; not stored
    const VertexAnimationData* animation = nullptr;  // not owned; null for none

private:
    void free_all();
    // Number of particles born between the last step and T; at most the free ones.
    std::int32_t births(float now, float tick, std::int32_t live) const;
    void spawn(float now, float age, const Vector3& emitter_velocity, std::int32_t& live);
    void fill_billboard(Billboard& billboard, const Particle& particle, float now) const;

    std::vector<Particle> _particles;    // the pool; its size is the capacity
    std::vector<std::int32_t> _live;     // indices of live particles in birth order, sized to the capacity
    std::int32_t _live_count = 0;
    std::int32_t _free_head = 0;
    float _last_update_time = 0.0f;
    Vector3 _previous_position;
};

}  // namespace vlx
