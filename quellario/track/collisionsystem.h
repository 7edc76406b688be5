#pragma once
// Continuous collision detection for one race: the speeders' moving spheres
// against each other and against the track's fixed spheres and boxes. Each
// step sweeps every moving sphere along its motion, hands the earliest
// contact to the owners and, when one accepts, stops every sphere at that
// moment and lets the accepting owners move again for the time left (at most
// kMaxPasses passes). What a contact means is the owners' business: the
// system passes tags through without reading them.
//
// Owned by the race and destroyed with it; volumes are never removed. Main
// thread only. Square roots come from vlx::fast_sqrt: the engine's table must
// be built (vlx::build_sqrt_table) before the first step.
//
// Memory: all lists are kept from step to step and only emptied, so a steady
// race allocates nothing. The contact list reserves kContactReserve entries
// and each moving sphere kVolumeContactReserve; a step that finds more grows
// the list once and keeps the new size (contacts are never dropped: a dropped
// contact would let a speeder pass through an obstacle).

#include "quellario/track/physicalobject.h"
#include "vexlor/matrix4.h"
#include "vexlor/vector.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct CollisionSphere {
    vlx::Vector3 centre;     // world, cm
    float radius = 0.0f;     // cm
};

struct CollisionBox {
    // Rows 0 to 2: the box's axes in world space (normalised on registration,
    // a zero axis stays zero); row 3: its centre. The fourth column is unread,
    // so a world matrix can be copied in as it is.
    vlx::Matrix4 transform;
    vlx::Vector3 half_extents;   // cm along axes 0, 1 and 2
};

struct VolumeInfo {
    static constexpr std::int32_t SPHERE = 0;
    static constexpr std::int32_t OBB = 1;

    PhysicalObject* owner = nullptr;   // not owned; told of the volume's contacts
    std::int32_t tag = 0;              // the registrant's, handed to the other side
    std::int32_t type = SPHERE;
    std::int32_t index = 0;            // into the sphere or the box array
    vlx::Vector3 target;               // a moving sphere's centre at the end of its motion
    bool moving = false;               // in the moving list
    std::vector<std::int32_t> contacts;   // this step's contacts in which it is the mover
};

struct Contact {
    std::int32_t mover = 0;    // volume index of the moving sphere
    std::int32_t other = 0;    // volume index of the other volume
    float time = 0.0f;         // fraction of the pass's motion, 0 to 1
    bool leaving = false;      // true: they stop touching
    vlx::Vector3 point;
    vlx::Vector3 normal;       // unit, from the other volume towards the mover
    bool ignored = false;      // made obsolete by an accepted contact
};

class CollisionSystem {
public:
    static constexpr int kMaxPasses = 30;
    static constexpr std::size_t kContactReserve = 256;
    static constexpr std::size_t kVolumeContactReserve = 16;

    CollisionSystem();
    CollisionSystem(const CollisionSystem&) = delete;
    CollisionSystem& operator=(const CollisionSystem&) = delete;

    // Register a volume; answer its volume index (0, 1, 2 … in call order,
    // spheres and boxes counted together). The owner outlives the system's
    // use of it; a null owner is never called.
    int add_sphere(PhysicalObject* owner, const CollisionSphere& sphere, std::int32_t tag);
    int add_volume(PhysicalObject* owner, const CollisionBox& box, std::int32_t tag);

    // The sphere moves from where it stands to target during the next search.
    // A volume that is not a sphere throws vlx::AssertionException.
    void set_sphere(int volume, const vlx::Vector3& target);
    // Places a sphere's centre or a box's centre at once, without any contact
    // search; the target and the moving state stay.
    void set_position(int volume, const vlx::Vector3& position);

    // Simulates dt seconds: every owner's prepare_step in registration order,
    // then passes of search and resolve.
    void step(float dt);

    int volume_count() const { return static_cast<int>(_volume_info.size()); }
    const VolumeInfo& volume(int volume) const;
    // Where a sphere volume stands now.
    const CollisionSphere& sphere(int volume) const;
    // A box volume as registered (axes normalised).
    const CollisionBox& box(int volume) const;

private:
    // Enters a volume already stored at index of its own array.
    int add_info(PhysicalObject* owner, std::int32_t tag, std::int32_t type, std::size_t index);
    void check_volume(int volume) const;
    void count_owner(PhysicalObject* owner);
    void find_contacts();
    void sweep_spheres(std::int32_t mover);
    void sweep_boxes(std::int32_t mover);
    void push_contact(const Contact& contact);
    void index_contacts(std::size_t first);
    bool resolve();
    void ignore_contacts_of(const PhysicalObject* owner);
    void advance(float fraction);

    std::vector<VolumeInfo> _volume_info;   // by volume index
    std::vector<std::int32_t> _moving;      // volume indices, each at most once
    std::vector<CollisionSphere> _spheres;
    std::vector<CollisionBox> _boxes;
    std::vector<Contact> _contacts;
    std::vector<std::int32_t> _queue;       // contact indices, a min-heap on Contact::time
    float _remaining = 0.0f;                // seconds of the step not yet simulated
    // Each owner once, with its number of volumes, in registration order, so
    // that runs do not depend on where owners happen to lie in memory.
    std::vector<std::pair<PhysicalObject*, int>> _owners;
};
