#pragma once
// A speeder model for races nobody watches or hears: the node the
// controller moves and the handling block, nothing else.

#include "quellario/speeder/speederparameters.h"
#include "quellario/speeder/speederservices.h"
#include "vexlor/object3d.h"

class HeadlessSpeeder : public SpeederModel {
public:
    explicit HeadlessSpeeder(const SpeederParameters& parameters) : _parameters(parameters) {}

    const SpeederParameters& parameters() override { return _parameters; }
    vlx::Object3D& node() override { return _node; }
    int sound_mode() const override { return 0; }
    void set_detached(bool) override {}
    void update_engine_sound(float, float) override {}
    void set_motion(const vlx::Vector3&) override {}
    void update_booster_effect(float) override {}
    void play_attach_sound() override {}
    void play_detach_sound() override {}
    void play_obstacle_impact() override {}
    void play_speeder_impact() override {}
    void explode() override {}

private:
    SpeederParameters _parameters;
    vlx::Object3D _node;
};
