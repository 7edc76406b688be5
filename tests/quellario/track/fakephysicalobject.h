#pragma once
// A collision participant for tests: its spheres move at fixed velocities,
// it records every step and contact it is told of, and a policy decides which
// contacts it accepts (after accepting, it can stop).

#include "quellario/track/collisionsystem.h"

#include <functional>
#include <vector>

namespace test {

class FakeBody : public PhysicalObject {
public:
    struct Call {
        float time;
        int own_index, own_tag, other_index, other_tag;
        bool leaving;
        vlx::Vector3 point, normal;
    };

    // Registers a sphere that moves at velocity (cm/s); answers its volume.
    int add(CollisionSystem& system, const vlx::Vector3& centre, float radius, int tag,
            const vlx::Vector3& velocity)
    {
        const int volume = system.add_sphere(this, CollisionSphere{centre, radius}, tag);
        volumes.push_back(volume);
        velocities.push_back(velocity);
        return volume;
    }

    void prepare_step(CollisionSystem& system, float dt) override
    {
        prepared.push_back(dt);
        if (journal)
            journal->push_back(this);
        for (std::size_t i = 0; i < volumes.size(); ++i)
            system.set_sphere(volumes[i], system.sphere(volumes[i]).centre + velocities[i] * dt);
    }

    bool collide(float time, std::int32_t own_index, std::int32_t own_tag, std::int32_t other_index,
                 std::int32_t other_tag, bool leaving, const vlx::Vector3& point,
                 const vlx::Vector3& normal) override
    {
        calls.push_back(Call{time, own_index, own_tag, other_index, other_tag, leaving, point, normal});
        const bool accepted = accepts && accepts(calls.back());
        if (accepted && stop_when_accepting)
            velocities.assign(velocities.size(), vlx::Vector3{});
        return accepted;
    }

    std::vector<int> volumes;
    std::vector<vlx::Vector3> velocities;
    std::vector<float> prepared;   // dt of every prepare_step
    std::vector<Call> calls;
    std::function<bool(const Call&)> accepts;   // none: accepts nothing
    std::vector<const FakeBody*>* journal = nullptr;   // shared record of prepare_step order
    bool stop_when_accepting = true;
};

}  // namespace test
