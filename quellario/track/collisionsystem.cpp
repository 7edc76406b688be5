#include "quellario/track/collisionsystem.h"

#include "vexlor/assertion.h"
#include "vexlor/fastsqrt.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using vlx::Vector3;

namespace {

constexpr float kTiny = FLT_MIN;   // below this a motion or a denominator counts as zero
constexpr float kHuge = FLT_MAX;

// The table root for the quadratic solutions; it is meaningless at zero and
// for denormals, where the root is zero for our purposes anyway.
float root(float x)
{
    return x >= kTiny ? vlx::fast_sqrt(x) : 0.0f;
}

struct BoxFrame {
    Vector3 centre;
    Vector3 axis[3];
    float extent[3];
};

BoxFrame frame_of(const CollisionBox& box)
{
    return BoxFrame{box.transform.row(3),
                    {box.transform.row(0), box.transform.row(1), box.transform.row(2)},
                    {box.half_extents.x, box.half_extents.y, box.half_extents.z}};
}

// A moving sphere: centre c, motion d over the pass, radius r.
struct Sweep {
    Vector3 c;
    Vector3 d;
    float r;
};

struct Feature {
    float time;
    Vector3 point;
    Vector3 normal;
};

// Entering or leaving a round feature: tau from the quadratic with the given
// mid point and discriminant; fails for a tangent or a time outside the motion.
bool feature_time(float mid, float disc, bool leaving, float& tau)
{
    if (!(disc > 0.0f))
        return false;
    tau = leaving ? mid + root(disc) : mid - root(disc);
    return tau >= 0.0f && tau <= 1.0f;
}

// The sphere against the edge of face axis a that runs along the third axis,
// worked in the plane of axes a and m.
bool edge_contact(const BoxFrame& box, const Sweep& s, int a, int m, float ea, float em, bool leaving, Feature& out)
{
    const Vector3 rel = s.c - box.centre;
    const float va = dot(box.axis[a], s.d);
    const float vm = dot(box.axis[m], s.d);
    const float p = ea - dot(box.axis[a], rel);
    const float q = em - dot(box.axis[m], rel);
    const float speed = va * va + vm * vm;
    if (speed <= kTiny)
        return false;
    const float h = 1.0f / speed;
    const float mid = (va * p + vm * q) * h;
    float tau = 0.0f;
    if (!feature_time(mid, mid * mid - (p * p + q * q - s.r * s.r) * h, leaving, tau))
        return false;
    out.time = tau;
    out.point = s.c + tau * s.d;
    out.normal = vlx::normalized((va * tau - p) * box.axis[a] + (vm * tau - q) * box.axis[m]);
    return true;
}

bool corner_contact(const Vector3& corner, const Sweep& s, bool leaving, Feature& out)
{
    const Vector3 z = corner - s.c;
    const float speed = dot(s.d, s.d);
    if (speed <= kTiny)
        return false;
    const float h = 1.0f / speed;
    const float mid = dot(s.d, z) * h;
    float tau = 0.0f;
    if (!feature_time(mid, mid * mid - (dot(z, z) - s.r * s.r) * h, leaving, tau))
        return false;
    out.time = tau;
    out.point = s.c + tau * s.d;
    out.normal = vlx::normalized(out.point - corner);
    return true;
}

// Whether the sphere touches face f (k: the +axis k side, k + 3: the -axis
// side), one of its edges or one of its corners about slab time t. The
// contact's time is the moment of that feature, always within the motion.
bool feature_test(const BoxFrame& box, const Sweep& s, int f, float t, bool leaving, Feature& out)
{
    static constexpr int others[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    const int a = f % 3;
    const int b = others[a][0];
    const int c = others[a][1];
    const Vector3 x = s.c + t * s.d;
    const float pb = dot(box.axis[b], x - box.centre);
    const float pc = dot(box.axis[c], x - box.centre);
    const float ea = f >= 3 ? -box.extent[a] : box.extent[a];
    const float eb = pb > 0.0f ? box.extent[b] : -box.extent[b];
    const float ec = pc > 0.0f ? box.extent[c] : -box.extent[c];
    const bool within_b = std::fabs(pb) <= box.extent[b];
    const bool within_c = std::fabs(pc) <= box.extent[c];
    if (within_b && within_c) {
        if (!(t >= 0.0f && t <= 1.0f))
            return false;
        out.time = t;
        out.normal = f >= 3 ? -box.axis[a] : box.axis[a];
        out.point = x - s.r * out.normal;
        return true;
    }
    if (within_b)
        return edge_contact(box, s, a, c, ea, ec, leaving, out);
    if (within_c)
        return edge_contact(box, s, a, b, ea, eb, leaving, out);
    const Vector3 corner = box.centre + ea * box.axis[a] + eb * box.axis[b] + ec * box.axis[c];
    return corner_contact(corner, s, leaving, out);
}

// The part [tmin, tmax] of the motion during which the centre lies in the
// box grown by the radius, with the faces it enters (face_in) and leaves
// (face_out) through; face k is the +axis k side, k + 3 the -axis side. An
// axis the motion runs parallel to constrains nothing. False when that part
// misses the motion.
struct Slabs {
    float tmin = -kHuge;
    float tmax = kHuge;
    int face_in = -1;
    int face_out = -1;
};

bool slab_interval(const BoxFrame& box, const Sweep& s, Slabs& out)
{
    const Vector3 w = box.centre - s.c;
    for (int k = 0; k < 3; ++k) {
        const Vector3 n = (s.r + box.extent[k]) * box.axis[k];
        const float g = dot(s.d, n);
        if (std::fabs(g) <= kTiny)
            continue;
        const float j = dot(w, n);
        const float q = dot(n, n);
        const float hi = (j + q) / g;
        const float lo = (j - q) / g;
        const bool forward = hi >= lo;   // moving along +axis k
        const float enter = forward ? lo : hi;
        const float leave = forward ? hi : lo;
        if (enter > out.tmin) {
            out.tmin = enter;
            out.face_in = forward ? k + 3 : k;
        }
        if (leave < out.tmax) {
            out.tmax = leave;
            out.face_out = forward ? k : k + 3;
        }
        if (out.tmax < 0.0f || out.tmin > 1.0f || out.tmin > out.tmax)
            return false;
    }
    return true;
}

}  // namespace

CollisionSystem::CollisionSystem()
{
    _contacts.reserve(kContactReserve);
    _queue.reserve(kContactReserve);
}

void CollisionSystem::check_volume(int volume) const
{
    VLX_ASSERT(volume >= 0 && volume < volume_count(), "volume >= 0 && volume < volume_count()");
}

const VolumeInfo& CollisionSystem::volume(int volume) const
{
    check_volume(volume);
    return _volume_info[volume];
}

const CollisionSphere& CollisionSystem::sphere(int volume) const
{
    check_volume(volume);
    VLX_ASSERT(_volume_info[volume].type == VolumeInfo::SPHERE, "_volume_info[volume].type == SPHERE");
    return _spheres[_volume_info[volume].index];
}

const CollisionBox& CollisionSystem::box(int volume) const
{
    check_volume(volume);
    VLX_ASSERT(_volume_info[volume].type == VolumeInfo::OBB, "_volume_info[volume].type == OBB");
    return _boxes[_volume_info[volume].index];
}

void CollisionSystem::count_owner(PhysicalObject* owner)
{
    if (!owner)
        return;
    for (auto& entry : _owners) {
        if (entry.first == owner) {
            ++entry.second;
            return;
        }
    }
    _owners.emplace_back(owner, 1);
}

int CollisionSystem::add_info(PhysicalObject* owner, std::int32_t tag, std::int32_t type, std::size_t index)
{
    VolumeInfo info;
    info.owner = owner;
    info.tag = tag;
    info.type = type;
    info.index = static_cast<std::int32_t>(index);
    if (type == VolumeInfo::SPHERE)
        info.contacts.reserve(kVolumeContactReserve);
    _volume_info.push_back(std::move(info));
    count_owner(owner);
    return volume_count() - 1;
}

int CollisionSystem::add_sphere(PhysicalObject* owner, const CollisionSphere& sphere, std::int32_t tag)
{
    _spheres.push_back(sphere);
    return add_info(owner, tag, VolumeInfo::SPHERE, _spheres.size() - 1);
}

int CollisionSystem::add_volume(PhysicalObject* owner, const CollisionBox& box, std::int32_t tag)
{
    _boxes.push_back(box);
    for (int k = 0; k < 3; ++k)
        _boxes.back().transform.set_row(k, vlx::normalized(box.transform.row(k)));
    return add_info(owner, tag, VolumeInfo::OBB, _boxes.size() - 1);
}

void CollisionSystem::set_sphere(int volume, const Vector3& target)
{
    check_volume(volume);
    VolumeInfo& info = _volume_info[volume];
    // Reported in the words this check has always had: callers match on them.
    VLX_ASSERT(info.type == VolumeInfo::SPHERE, "_volume_info[index].type == SPHERE");
    info.target = target;
    if (!info.moving) {
        info.moving = true;
        _moving.push_back(volume);
    }
}

void CollisionSystem::set_position(int volume, const Vector3& position)
{
    check_volume(volume);
    const VolumeInfo& info = _volume_info[volume];
    if (info.type == VolumeInfo::SPHERE)
        _spheres[info.index].centre = position;
    else if (info.type == VolumeInfo::OBB)
        _boxes[info.index].transform.set_translation(position);
}

void CollisionSystem::step(float dt)
{
    _contacts.clear();
    _queue.clear();
    for (VolumeInfo& info : _volume_info)
        info.contacts.clear();
    _remaining = dt;
    for (const auto& entry : _owners)
        entry.first->prepare_step(*this, dt);
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        const std::size_t first = _contacts.size();
        find_contacts();
        index_contacts(first);
        if (!resolve())
            break;
    }
}

void CollisionSystem::find_contacts()
{
    for (const std::int32_t mover : _moving) {
        sweep_spheres(mover);
        sweep_boxes(mover);
    }
    for (const std::int32_t mover : _moving)
        _volume_info[mover].moving = false;
}

void CollisionSystem::sweep_spheres(std::int32_t mover)
{
    const VolumeInfo& a = _volume_info[mover];
    const CollisionSphere& sa = _spheres[a.index];
    const Vector3 da = a.target - sa.centre;
    for (std::int32_t other = 0; other < volume_count(); ++other) {
        const VolumeInfo& b = _volume_info[other];
        if (other == mover || b.type != VolumeInfo::SPHERE)
            continue;
        const CollisionSphere& sb = _spheres[b.index];
        const Vector3 db = b.moving ? b.target - sb.centre : Vector3{};
        const Vector3 v = db - da;
        const float vv = dot(v, v);
        if (vv <= kTiny)
            continue;   // no relative motion: no contact, even when they overlap
        const Vector3 w = sb.centre - sa.centre;
        const float reach = sa.radius + sb.radius;
        const float half_b = dot(v, w) / vv;
        const float disc = half_b * half_b - (dot(w, w) - reach * reach) / vv;
        if (disc < 0.0f)
            continue;
        const float s = root(disc);
        const float times[2] = {-half_b - s, s - half_b};
        for (int i = 0; i < 2; ++i) {
            const float t = times[i];
            if (!(t >= 0.0f && t <= 1.0f))
                continue;
            Contact contact;
            contact.mover = mover;
            contact.other = other;
            contact.time = t;
            contact.leaving = i == 1;
            const Vector3 pa = sa.centre + t * da;
            contact.normal = vlx::normalized(pa - (sb.centre + t * db));
            contact.point = pa - sa.radius * contact.normal;
            push_contact(contact);
        }
    }
}

// The slab interval tells whether the sphere can touch the box at all; the
// feature test then finds the moment it meets the face, edge or corner at
// either end of it.
void CollisionSystem::sweep_boxes(std::int32_t mover)
{
    const VolumeInfo& a = _volume_info[mover];
    const CollisionSphere& sa = _spheres[a.index];
    const Sweep sweep{sa.centre, a.target - sa.centre, sa.radius};
    for (std::int32_t other = 0; other < volume_count(); ++other) {
        if (_volume_info[other].type != VolumeInfo::OBB)
            continue;
        const BoxFrame box = frame_of(_boxes[_volume_info[other].index]);
        Slabs slabs;
        if (!slab_interval(box, sweep, slabs))
            continue;
        Feature feature{};
        for (int side = 0; side < 2; ++side) {
            const bool leaving = side == 1;
            const int face = leaving ? slabs.face_out : slabs.face_in;
            if (face < 0 || !feature_test(box, sweep, face, leaving ? slabs.tmax : slabs.tmin, leaving, feature))
                continue;
            Contact contact;
            contact.mover = mover;
            contact.other = other;
            contact.time = feature.time;
            contact.leaving = leaving;
            contact.point = feature.point;
            contact.normal = feature.normal;
            push_contact(contact);
        }
    }
}

namespace {

struct LaterContact {
    const std::vector<Contact>* contacts;
    bool operator()(std::int32_t x, std::int32_t y) const { return (*contacts)[x].time > (*contacts)[y].time; }
};

}  // namespace

void CollisionSystem::push_contact(const Contact& contact)
{
    _contacts.push_back(contact);
    _queue.push_back(static_cast<std::int32_t>(_contacts.size() - 1));
    std::push_heap(_queue.begin(), _queue.end(), LaterContact{&_contacts});
}

// Contacts found in earlier passes are already listed with their movers (or
// were ignored and dropped with an acceptor's list), so only this pass's are added.
void CollisionSystem::index_contacts(std::size_t first)
{
    for (std::size_t i = first; i < _contacts.size(); ++i)
        _volume_info[_contacts[i].mover].contacts.push_back(static_cast<std::int32_t>(i));
}

bool CollisionSystem::resolve()
{
    while (!_queue.empty()) {
        std::pop_heap(_queue.begin(), _queue.end(), LaterContact{&_contacts});
        const Contact contact = _contacts[_queue.back()];
        _queue.pop_back();
        if (contact.ignored)
            continue;
        const float t = _remaining * contact.time;
        const VolumeInfo& a = _volume_info[contact.mover];
        const VolumeInfo& b = _volume_info[contact.other];
        PhysicalObject* const owner_a = a.owner;
        PhysicalObject* const owner_b = b.owner;
        const bool accepted_a = owner_a && owner_a->collide(t, a.index, a.tag, b.index, b.tag, contact.leaving,
                                                            contact.point, contact.normal);
        const bool accepted_b = owner_b && owner_b->collide(t, b.index, b.tag, a.index, a.tag, contact.leaving,
                                                            contact.point, contact.normal);
        if (!accepted_a && !accepted_b)
            continue;
        if (accepted_a)
            ignore_contacts_of(owner_a);
        if (accepted_b)
            ignore_contacts_of(owner_b);
        advance(contact.time);
        _moving.clear();
        if (accepted_a)
            owner_a->prepare_step(*this, _remaining);
        // An owner that accepted from both sides integrates its motion once.
        if (accepted_b && !(accepted_a && owner_b == owner_a))
            owner_b->prepare_step(*this, _remaining);
        return true;
    }
    advance(1.0f);
    _moving.clear();
    return false;
}

// An owner that accepted a contact moves anew, so every contact found for any
// of its spheres' old motions is obsolete.
void CollisionSystem::ignore_contacts_of(const PhysicalObject* owner)
{
    for (VolumeInfo& info : _volume_info) {
        if (info.owner != owner)
            continue;
        for (const std::int32_t i : info.contacts)
            _contacts[i].ignored = true;
        info.contacts.clear();
    }
}

void CollisionSystem::advance(float fraction)
{
    for (const std::int32_t volume : _moving) {
        const VolumeInfo& info = _volume_info[volume];
        CollisionSphere& sphere = _spheres[info.index];
        sphere.centre = (1.0f - fraction) * sphere.centre + fraction * info.target;
    }
    _remaining -= fraction * _remaining;
}
