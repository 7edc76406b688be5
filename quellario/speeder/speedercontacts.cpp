// Solid contacts: the track's obstacles and the other speeders.

#include "quellario/speeder/speedercontroller.h"

#include "quellario/speeder/speederparameters.h"
#include "vexlor/object3d.h"

namespace {

// Resolves solid contacts for one speeder, against the track's obstacles and against the other
// racers. bounce_off handles the obstacle hits the collision system reports: it puts back the
// state that prepare_step saved before the step, reflects the speed along the normal and adds
// heat. speeder_contacts runs once per frame and tests each of this speeder's spheres against each
// sphere of every other live racer, using model positions that include the hover wobble. When this
// speeder is closing, it pushes the other through push_speeder unless that one is a network racer.
// When it is not closing, only a network racer pushes it. Every branch that changes a velocity
// then recomputes `_ride_speed` from it.
constexpr float contact_distance = 120.0f;   // two collision radii
// The pusher's heat per unit of relative speed is 0.3 times the full rate that push_speeder
// charges the pushed speeder.
constexpr float pusher_heat_share = 0.3f;

// The world centre of one of a speeder's spheres as its model shows it
// (hover wobble included).
vlx::Vector3 model_sphere(SpeederModel& model, std::size_t sphere)
{
    vlx::Object3D& node = model.node();
    // A stale node is refreshed first, so a push made earlier in the same contact loop shows in
    // the sphere's position.
    if (node.is_stale())
        node.update_transforms();
    return vlx::transform_point(speeder_spheres[sphere].centre, node.world_matrix);
}

void move_model(SpeederModel& model, const vlx::Vector3& by)
{
    vlx::Object3D& node = model.node();
    // The node moves and its transforms are rebuilt at once, so that the next sphere pair tested
    // through model_sphere sees the pushed position.
    node.position += by;
    node.mark_dirty();
    node.update_transforms();
}

}  // namespace

// A full bounce that also detaches from the track; the result is bounce_off's, true only when the
// speeder moved towards the obstacle.
bool SpeederController::hit_obstacle(bool leaving, const vlx::Vector3& normal)
{
    return bounce_off(leaving, normal, true);
}

bool SpeederController::hit_obstacle_gently(bool leaving, const vlx::Vector3& normal)
{
    if (!bounce_off(leaving, normal, false))
        return false;
    // Only forward ride speed is reversed: for example 5000 cm/s becomes -500 cm/s, while speed
    // that is already negative stays as it is.
    if (_ride_speed > 0.0f)
        _ride_speed *= -0.1f;   // rolls back along the track
    return true;
}

bool SpeederController::bounce_off(bool leaving, const vlx::Vector3& normal, bool leave_track)
{
    // An attached speeder's velocity is set from its ride speed, so the normal speed below
    // includes the ride.
    if (_attached)
        _state.velocity = ride_velocity();
    const float a = vlx::dot(normal, _state.velocity);
    if (leaving || a > 0.0f)
        return false;   // only a speed towards the obstacle counts
    // This undoes the step that ran into the obstacle, back to what prepare_step saved. `a` was
    // measured before the restore, so the reflection below uses the speed at contact.
    _state = _previous;
    _ride_speed = _previous_ride_speed;
    if (leave_track)
        detach();
    // For example, with `a` = -1000 the velocity gains 1100 along the normal; a restored normal
    // speed of -1000 ends at +100.
    _state.velocity -= normal * (1.1f * a);   // leaves with a tenth of its normal speed
    _state.position += normal;                 // a centimetre off the obstacle
    if (_speeder.sound_mode() == SpeederModel::sound_mode_full && !_race.options().silence())
        _speeder.play_obstacle_impact();
    _events |= speeder_event::contact;
    // The heat comes from the speed after the bounce.
    _heat += vlx::length(_state.velocity) * _parameters.collision_heat_damage *
             _race.options().difficulty_heat_factor();
    return true;
}

void SpeederController::speeder_contacts()
{
    const bool silent = _race.options().silence();
    const float heat_factor = _race.options().difficulty_heat_factor();
    for (int index = 0; index < _race.controller_count(); ++index) {
        SpeederController& other = _race.controller(index);
        // This skips itself and destroyed racers, but still tests racers that have finished.
        if (&other == this || other._destroyed)
            continue;
        for (std::size_t i = 0; i < speeder_spheres.size(); ++i) {
            for (std::size_t j = 0; j < speeder_spheres.size(); ++j) {
                // Both centres are recomputed for every pair, because a push inside this loop
                // moves a model.
                const vlx::Vector3 ci = model_sphere(_speeder, i);
                const vlx::Vector3 cj = model_sphere(other._speeder, j);
                const float separation = vlx::length(cj - ci);
                // With separation 100, the overlap is 20 cm, and a push below moves by exactly
                // that much.
                if (separation > contact_distance)
                    continue;
                // `n` points from this speeder's sphere towards the other's.
                const vlx::Vector3 n = vlx::normalized(cj - ci);
                // Both speeders play the impact sound when their sound mode allows. Attached ones
                // take their ride velocity, so the relative velocity includes the ride.
                for (SpeederController* c : {this, &other}) {
                    if (c->_speeder.sound_mode() == SpeederModel::sound_mode_full && !silent)
                        c->_speeder.play_speeder_impact();
                    if (c->_attached)
                        c->_state.velocity = c->ride_velocity();
                }
                const vlx::Vector3 relative = _state.velocity - other._state.velocity;
                const float rel_length = vlx::length(relative);
                // `closing` is the cosine between `n` and the relative velocity, in [-1, 1]. It is
                // 1 when this speeder heads straight at the other. A zero relative speed gives 0,
                // which falls into the non-closing branch.
                const float closing = rel_length > 0.0f ? vlx::dot(n, relative) / rel_length : 0.0f;
                if (closing <= 0.0f) {
                    if (other.kind() != network)
                        continue;
                    // Only a remote racer pushes: it moves on its own machine.
                    if (_race.difficulty_class() != 0 || kind() == computer)
                        detach();
                    const vlx::Vector3 towards = other._state.velocity - _state.velocity;
                    // `closing` is at most 0 here, so the factor is not negative. With equal
                    // masses and `closing` -0.5, this speeder gains half of the other's relative
                    // velocity.
                    _state.velocity += towards * (other._parameters.mass / _parameters.mass * -closing);
                    // `separation - contact_distance` is negative, so the speeder moves back along
                    // `n` by the overlap.
                    _state.position += n * (separation - contact_distance);
                    move_model(_speeder, n * (separation - contact_distance));
                    _heat += vlx::length(towards) * _parameters.collision_heat_damage * heat_factor;
                    // The ride speed is kept consistent with ride_velocity, which is -z times the
                    // ride speed.
                    _ride_speed = -vlx::dot(_state.axis(2), _state.velocity);
                } else {
                    if (other.kind() != network)
                        push_speeder(other, n, separation, closing, relative);
                    // A head-on approach (`closing` 1) cancels the whole relative velocity; a
                    // glancing one cancels less.
                    _state.velocity -= relative * closing;
                    _ride_speed = -vlx::dot(_state.axis(2), _state.velocity);
                    _heat += rel_length * _parameters.collision_heat_damage * heat_factor * pusher_heat_share;
                }
            }
        }
    }
}

// Moves the other speeder forward along `n` by the overlap, and adds the relative velocity scaled
// by the mass ratio and by `c`. For example, a 1000 pusher against a 500 one with `c` 1 gives the
// other twice the relative velocity.
void SpeederController::push_speeder(SpeederController& other, const vlx::Vector3& n, float separation, float c,
                                     const vlx::Vector3& relative)
{
    // The pushed speeder leaves the track in any difficulty class but 0; a computer racer leaves
    // it in every class.
    if (_race.difficulty_class() != 0 || other.kind() == computer)
        other.detach();
    other._state.velocity += relative * (_parameters.mass / other._parameters.mass * c);
    other._state.position += n * (contact_distance - separation);
    move_model(other._speeder, n * (contact_distance - separation));
    other._heat += vlx::length(relative) * other._parameters.collision_heat_damage *
                   _race.options().difficulty_heat_factor();
    other._ride_speed = -vlx::dot(other._state.axis(2), other._state.velocity);
}
