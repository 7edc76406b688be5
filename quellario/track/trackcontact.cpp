#include "quellario/track/trackcontact.h"

#include <cmath>

bool sphere_mesh_contact(const TrackCurve& track, const vlx::Vector3& centre, float radius,
                         std::vector<TrackContact>& contacts, std::int32_t tag,
                         const vlx::SearchResult* search)
{
    const vlx::BezierGroup* curve = track._curve;
    if (!curve || curve->paths.empty())
        return false;
    const float half = track._radius * 0.5f;
    float dist_sq = 0.0f;
    vlx::Vector3 nearest;
    if (search) {
        vlx::SearchResult found;
        curve->track_closest(centre, 2, *search, found);
        dist_sq = found.dist_sq;
        nearest = found.point;
    } else {
        curve->find_closest(centre, &dist_sq, &nearest, nullptr, nullptr, nullptr);
    }
    // A sphere wider than half the tube reaches the wall wherever it is.
    const float reach = half - radius;
    if (reach > 0.0f && reach * reach > dist_sq)
        return false;
    const float dist = std::sqrt(dist_sq);
    TrackContact contact;
    contact.tag = tag;
    // A centre on the curve itself has no direction to the wall; the zero
    // normal keeps the contact finite.
    contact.normal = dist > 0.0f ? (nearest - centre) * (1.0f / dist) : vlx::Vector3{};
    contact.point = nearest - half * contact.normal;
    contact.clearance = half - dist;
    contacts.push_back(contact);
    return true;
}
