#pragma once
// The computer opponent's behaviour: one current state at a time, run once
// per frame by its controller, which then asks for the successor and
// replaces a state that is over. Every state steers through the
// controller's primitives (aispeedercontroller.h).
//
// Contract: next answers a new state exactly when done is true; the caller
// owns it. The objects a state points at belong to the track or the race
// and outlive it. Main thread only.

#include "quellario/drivers/aispeedercontroller.h"
#include "vexlor/frametime.h"
#include "vexlor/vector.h"

#include <cstdint>
#include <memory>

class AISpeederController::State {
public:
    explicit State(AISpeederController& controller) : _controller(&controller) {}
    virtual ~State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    virtual void update(const vlx::FrameTime&) {}
    // Called by the controller's destructor on the state it leaves behind.
    virtual void abandon() {}
    virtual bool done() const { return false; }
    virtual std::unique_ptr<State> next() { return nullptr; }

protected:
    AISpeederController* _controller;   // not owned
};

class AISpeederController::WaitForRaceToBegin : public State {
public:
    using State::State;
    bool done() const override;
    std::unique_ptr<State> next() override;
};

// Asks the base to attach and steers towards the track until it has.
class AISpeederController::Attach : public State {
public:
    explicit Attach(AISpeederController& controller);
    void update(const vlx::FrameTime& frame) override;
    bool done() const override { return _done != 0; }
    std::unique_ptr<State> next() override;

private:
    std::uint8_t _done = 0;
};

// Rides along the track and picks the best target when attention allows.
class AISpeederController::RaceAttached : public State {
public:
    using State::State;
    void update(const vlx::FrameTime& frame) override;
    bool done() const override;
    std::unique_ptr<State> next() override;

    // Nothing sets it: an opponent never boosts.
    std::uint8_t _boost = 0;
    vlx::Object3D* _powerup = nullptr;
    vlx::Object3D* _obstacle = nullptr;
    vlx::Object3D* _speeder = nullptr;
};

// Boosts until a bend, a low thrust level or the straight's end.
class AISpeederController::BoostTillEndOfStraight : public State {
public:
    explicit BoostTillEndOfStraight(AISpeederController& controller);
    void update(const vlx::FrameTime& frame) override;
    bool done() const override { return _done != 0; }
    std::unique_ptr<State> next() override;

private:
    std::uint8_t _done = 0;
    float _release_distance_sq = 0.0f;   // cm^2
};

// Rolls away from an obstacle in its lane until it lies behind.
class AISpeederController::AvoidObstacle : public State {
public:
    AvoidObstacle(AISpeederController& controller, vlx::Object3D& obstacle);
    void update(const vlx::FrameTime& frame) override;
    bool done() const override;
    std::unique_ptr<State> next() override;

private:
    vlx::Object3D* _obstacle;
    vlx::Vector3 _direction;   // from the tube's axis towards the obstacle, unit or zero
    std::uint8_t _side = 0;
    std::uint8_t _done = 0;
};

// Rolls away from another speeder until it lies behind or far away.
class AISpeederController::AvoidSpeeder : public State {
public:
    AvoidSpeeder(AISpeederController& controller, vlx::Object3D& speeder);
    void update(const vlx::FrameTime& frame) override;
    bool done() const override;
    std::unique_ptr<State> next() override;

private:
    vlx::Object3D* _speeder;   // the other speeder's node
    vlx::Vector3 _direction;
    std::uint8_t _side = 0;
    std::uint8_t _done = 0;
};

// Rolls onto a power-up's side of the tube until it is passed.
class AISpeederController::TakePowerup : public State {
public:
    TakePowerup(AISpeederController& controller, vlx::Object3D& powerup);
    void update(const vlx::FrameTime& frame) override;
    bool done() const override;
    std::unique_ptr<State> next() override;

private:
    vlx::Object3D* _powerup;
    std::uint8_t _done = 0;
};
