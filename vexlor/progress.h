#pragma once
// Progress of a long load split into weighted steps, combined into one
// fraction from 0 to 1. A meter of weight w adds w x its fraction while it
// lives and exactly w once it is destroyed, so the progress reaches 1 only
// when every meter added has reached 1 or been destroyed. Main thread only.

#include <vector>

namespace vlx {

class ProgressMeter;

// The front end's loading indicator derives from it and redraws in update.
class ProgressManager {
public:
    ProgressManager() = default;
    virtual ~ProgressManager() = default;
    ProgressManager(const ProgressManager&) = delete;
    ProgressManager& operator=(const ProgressManager&) = delete;

    // Active from here; the sums and progress start at 0, listed meters stay.
    virtual void begin();
    // Inactive; sums and progress 0; the meter list is emptied.
    virtual void end();
    // Lists the meter when active; counts its weight in the total always.
    virtual void add_meter(ProgressMeter* meter);
    // Counts the meter's weight as finished and unlists it.
    virtual void remove_meter(ProgressMeter* meter);
    // When active: (finished + sum of weight x fraction) / total, clamped to
    // [0, 1], with a result that is not a number (nothing at all) as 0.
    virtual void update();
    virtual float progress() const;
    // Between begin and end.
    bool active() const { return _active; }

private:
    std::vector<ProgressMeter*> _meters;  // not owned
    float _progress = 0.0f;
    float _total_weight = 0.0f;
    float _finished_weight = 0.0f;
    bool _active = false;
};

// One step of a load; must not outlive its manager.
class ProgressMeter {
public:
    // Adds itself to the manager; a null manager throws std::runtime_error.
    ProgressMeter(ProgressManager* manager, float weight);
    // Counts as finished in the manager.
    ~ProgressMeter();
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    // Stores the fraction clamped to [0, 1] (not a number: 0) and updates the manager.
    void set(float fraction);

    float fraction() const { return _fraction; }
    float weight() const { return _weight; }

private:
    ProgressManager* _manager;  // never null
    float _fraction = 0.0f;
    float _weight;
};

}  // namespace vlx
