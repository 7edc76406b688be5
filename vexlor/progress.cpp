/*
 * Meters report weighted fractions to one manager, which turns them into a single clamped progress
 * value each time a meter's set runs. Constructing a meter adds its weight to the manager's total,
 * and destroying it moves that weight into the finished sum. begin and end bracket a load and
 * reset the sums, and update recomputes only while the manager is active.
 */
#include "vexlor/progress.h"

#include <algorithm>
#include <stdexcept>

namespace vlx {

namespace {

// Clamps to [0, 1]; anything that is not >= 0, not a number included, is 0.
float clamp_fraction(float value)
{
    if (!(value >= 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

}  // namespace

void ProgressManager::begin()
{
    _active = true;
    _progress = 0.0f;
    _total_weight = 0.0f;
    _finished_weight = 0.0f;
}

void ProgressManager::end()
{
    _progress = 0.0f;
    _total_weight = 0.0f;
    _finished_weight = 0.0f;
    _active = false;
    _meters.clear();
}

void ProgressManager::add_meter(ProgressMeter* meter)
{
    if (_active)
        _meters.push_back(meter);
    _total_weight += meter->weight();
}

void ProgressManager::remove_meter(ProgressMeter* meter)
{
    _finished_weight += meter->weight();
    auto found = std::find(_meters.begin(), _meters.end(), meter);
    if (found != _meters.end())
        _meters.erase(found);
}

void ProgressManager::update()
{
    if (!_active)
        return;
    // Example: total 4, a destroyed meter of weight 1 and a live meter of weight 3 at 0.5 give (1
    // + 1.5) / 4 = 0.625.
    float done = _finished_weight;
    for (const ProgressMeter* meter : _meters)
        done += meter->weight() * meter->fraction();
    // A total of 0 gives 0 / 0 (nothing reported, clamped to 0) or x / 0 (1).
    _progress = clamp_fraction(done / _total_weight);
}

float ProgressManager::progress() const
{
    return _progress;
}

ProgressMeter::ProgressMeter(ProgressManager* manager, float weight) : _manager(manager), _weight(weight)
{
    if (!manager)
        throw std::runtime_error("ProgressMeter Error: Must have ProgressManager");
    // Registration comes after the member initializers, so weight() already answers the passed
    // weight.
    _manager->add_meter(this);
}

ProgressMeter::~ProgressMeter()
{
    _manager->remove_meter(this);
}

void ProgressMeter::set(float fraction)
{
    _fraction = clamp_fraction(fraction);
    // Every set recomputes at once, and update is virtual, so a derived manager sees each change.
    _manager->update();
}

}  // namespace vlx
