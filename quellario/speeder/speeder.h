#pragma once
// One racer's vehicle, seen and heard: a scene-graph node carrying the four
// installed components (each with three detail variants chosen by camera
// distance), the pilot figure, its own copies of the chrome-colour materials
// so that it wears its own skin, engine trails and halo, cooler bursts, an
// explosion and its sounds. It owns the handling block its controller drives
// with. It does not move itself: its controller places it every frame and
// reports attach, detach, booster, cooler and explosion.
//
// Built always in this order: construct, set_skin (speeder skin), set_skin
// (pilot skin), install_component for the four kinds, parameters,
// select_variant(0). Needs the SpeederContext, the Engine and the Timer; the
// catalogue outlives it. Main thread only.

#include "quellario/speeder/componentkind.h"
#include "quellario/speeder/explosion.h"
#include "quellario/speeder/speederparameters.h"
#include "quellario/speeder/speederservices.h"
#include "quellario/speeder/speedersounds.h"
#include "vexlor/halo.h"
#include "vexlor/material.h"
#include "vexlor/object3d.h"
#include "vexlor/snow.h"
#include "vexlor/sound3d.h"

#include <array>
#include <memory>
#include <vector>

class Pilot;
class Skin;
class SpeederComponent;
class SpeederResourceDatabase;

namespace vlx {
class Controller;
class LightSet;
class RenderDevice;
}  // namespace vlx

class Speeder : public vlx::RenderableObject3D, public SpeederModel {
public:
    // Camera distances (cm) at which coarser variants take over; beyond the
    // last the speeder is not drawn at all.
    static constexpr float variant_1_distance = 2000.0f;
    static constexpr float variant_2_distance = 4000.0f;
    static constexpr float hidden_distance = 50000.0f;
    static constexpr unsigned placeholder_variant = 2;

    // local: the local player's speeder, heard through plain clips.
    Speeder(const SpeederResourceDatabase& database, int local);
    Speeder(const Speeder&) = delete;
    Speeder& operator=(const Speeder&) = delete;
    ~Speeder() override;

    // Replaces the slot of the component's kind with a copy of it (the old
    // copy is freed); its variants stay hidden until select_variant. A
    // placeholder draws variant 2 with the placeholder material and none of
    // its effects.
    void install_component(const SpeederComponent& component, bool placeholder);
    void select_variant(unsigned index);
    // A speeder skin goes on this speeder's chrome-colour materials, a pilot
    // skin on its pilot figure; catalogue materials are never changed.
    void set_skin(const Skin& skin);
    // Lights the pilot figure and every variant of the installed components
    // with lights (not owned; must outlive the speeder), and the components
    // installed later too. Without it the figure and a slot replaced
    // afterwards would keep their files' own light sets, placed for a race's
    // +y-up world (the shop's preview hangs in a scene of its own).
    void set_lighting(vlx::LightSet* lights);
    void derive_parameters();

    // Picks the variant by the current camera's distance, then draws the
    // visible renderables below the speeder (or only the running explosion).
    void render(vlx::RenderDevice& device) override;
    void offscene_update() override;

    void update_booster_effect(float timer) override;
    void cooler_burst(float strength) override;
    void play_attach_sound() override;
    void play_detach_sound() override;
    void set_roll_input(float roll) override;
    float roll() const override { return _roll_input; }
    void use_positional_sound() override;

    // SpeederModel
    SpeederParameters& parameters() override;   // writable: opponents halve their thrust in place
    vlx::Object3D& node() override { return *this; }
    int sound_mode() const override { return _sound_mode; }
    void set_detached(bool detached) override { _sounds._detached = detached; }
    void update_engine_sound(float throttle, float speed) override { _sounds.update_engine_sound(throttle, speed); }
    void set_motion(const vlx::Vector3& velocity) override;
    void play_obstacle_impact() override { _sounds.play_obstacle_impact(); }
    void play_speeder_impact() override { _sounds.play_speeder_impact(); }
    void explode() override;
    float engine_rev() const override { return _sounds._engine_load; }
    int gear() const override { return _sounds._gear; }

    const SpeederComponent* component(ComponentKind kind) const { return _components[kind].get(); }
    bool placeholder(ComponentKind kind) const { return _placeholder[kind]; }
    unsigned variant() const { return _variant; }
    bool exploding() const { return _exploding; }
    const Pilot& pilot() const { return *_pilot; }
    const vlx::MaterialGroup& materials() const { return _materials; }
    const vlx::MaterialGroup& placeholder_materials() const { return _placeholder_materials; }
    const Explosion& explosion() const { return _explosion; }
    const std::vector<vlx::SnowParticleSystem*>& cooler_effects() const { return _cooler_fx_nodes; }
    const vlx::Halo& engine_halo() const { return _engine_halo; }
    const vlx::SoundObject3D& speed_sound_1() const { return _speed_sound_1; }
    const vlx::SoundObject3D& speed_sound_2() const { return _speed_sound_2; }
    const vlx::SoundObject3D& explosion_sound() const { return _explosion_sound; }
    const Skin* speeder_skin() const { return _speeder_skin; }
    const Skin* pilot_skin() const { return _pilot_skin; }

    // The race adds these (the positional sounds) to its per-frame work list.
    std::vector<vlx::Controller*> _controllers;
    SpeederSounds _sounds;        // read by the controllers, the race's intro and the HUD
    int _sound_mode = 0;          // 0 silent, 1 positional engine only, 2 full
    float _roll_input = 0.0f;     // written by the player's controller, read by a camera
    bool _invisible = false;      // nothing is drawn (the shop's preview hides it)

private:
    class Renderer;
    class Updater;

    void refresh_pilot_materials();
    void run_cooler_burst();
    bool explosion_running() const;
    bool event_sounds_on() const;

    SpeederHandling _handling;
    std::array<std::unique_ptr<SpeederComponent>, component_kind_count> _components;
    std::array<bool, component_kind_count> _placeholder{};
    std::unique_ptr<Pilot> _pilot;
    Explosion _explosion;
    vlx::MaterialGroup _materials;              // the base group with private chrome materials
    vlx::MaterialGroup _placeholder_materials;  // every entry the placeholder material
    std::vector<std::unique_ptr<vlx::Material>> _own_materials;
    vlx::SoundObject3D _speed_sound_1;
    vlx::SoundObject3D _speed_sound_2;
    vlx::SoundObject3D _explosion_sound;
    vlx::Vector3 _motion;
    unsigned _variant = 0;
    bool _exploding = false;
    vlx::SnowParticleSystem _fast_engine_fx;
    vlx::SnowParticleSystem _slow_engine_fx;
    vlx::Halo _engine_halo;
    std::vector<std::unique_ptr<vlx::SnowParticleSystem>> _cooler_fx;
    std::vector<vlx::SnowParticleSystem*> _cooler_fx_nodes;
    std::vector<float> _cooler_fx_rates;
    float _cooler_intensity = 0.0f;
    float _cooler_strength = 0.0f;
    const Skin* _speeder_skin = nullptr;
    const Skin* _pilot_skin = nullptr;
    vlx::LightSet* _lighting = nullptr;   // set_lighting's set; null: each component keeps its own
};
