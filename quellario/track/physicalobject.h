#pragma once
// A participant of the collision system: whatever owns collision volumes
// (the speeder controllers, the track). The system calls it on the main
// thread, inside CollisionSystem::step only; it never deletes an owner.

#include "vexlor/vector.h"

#include <cstdint>

class CollisionSystem;

class PhysicalObject {
public:
    // Integrates the owner's motion over dt seconds and announces where its
    // spheres end up with CollisionSystem::set_sphere. Called once per step
    // before any contact is reported, and again with the time left after
    // this owner accepted a contact.
    virtual void prepare_step(CollisionSystem& system, float dt)
    {
        (void)system;
        (void)dt;
    }

    // One contact of one of the owner's volumes: time in seconds since the
    // start of the current pass, the volumes' array indices and tags, whether
    // they stop (true) or start touching, the contact point and the normal
    // (pointing from the other volume towards the moving sphere). Answer true
    // when the owner changed its motion: that splits the step.
    virtual bool collide(float time, std::int32_t own_index, std::int32_t own_tag, std::int32_t other_index,
                         std::int32_t other_tag, bool leaving, const vlx::Vector3& point, const vlx::Vector3& normal)
    {
        (void)time, (void)own_index, (void)own_tag, (void)other_index, (void)other_tag;
        (void)leaving, (void)point, (void)normal;
        return false;
    }

protected:
    ~PhysicalObject() = default;
};
