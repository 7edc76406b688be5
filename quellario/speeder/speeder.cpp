/*
 * Builds and runs one speeder node. The constructor copies the catalogue's cooler systems, sounds,
 * pilot and base materials, hangs them under the node and swaps each chrome material for a private
 * copy. install_component, set_skin and set_lighting then fill the four slots and point their
 * models at this speeder's own material groups and lights. Each render updates placements once,
 * picks a detail variant from the camera distance, and walks the children with Renderer, or draws
 * only the explosion while it runs; offscene_update steps undrawn children with Updater. Event
 * sounds go through _sounds and depend on _sound_mode and the silence option.
 */
#include "quellario/speeder/speeder.h"

#include "quellario/base/soundclip.h"
#include "quellario/config/options.h"
#include "quellario/speeder/pilot.h"
#include "quellario/speeder/skin.h"
#include "quellario/speeder/speedercomponent.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "quellario/track/speedercontext.h"
#include "vexlor/assertion.h"
#include "vexlor/camera.h"
#include "vexlor/light.h"
#include "vexlor/model.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <cmath>

namespace {

// Only models 0 to 2 of a component are attached, lit and shown; any later model stays outside the
// speeder's tree.
constexpr std::size_t variant_count = 3;   // the first three models of a component

// A node placed under the speeder takes its place from the speeder at the
// next walk, whatever its copy's source had computed.
void attach(vlx::Object3D* node, vlx::Object3D* speeder)
{
    vlx::Object3D::set_parent(node, speeder);
    node->mark_dirty();
}

// Both the chrome and the no-chrome material count, matched by name; a null slot in the group is
// not chrome.
bool is_chrome(const vlx::Material* material)
{
    return material != nullptr && (material->name() == SpeederResourceDatabase::chrome_material ||
                                   material->name() == SpeederResourceDatabase::no_chrome_material);
}

// The explosion runs while its end time still lies ahead of the timer's elapsed time, compared as
// doubles.
bool is_running(const Explosion& explosion)
{
    return double(explosion.end_time()) > vlx::Timer::instance().elapsed();
}

}  // namespace

// Draws every visible renderable below the speeder; the speeder itself is
// the walk's root and is not drawn again.
class Speeder::Renderer : public vlx::HierarchyVisitor {
public:
    Renderer(Speeder& root, vlx::RenderDevice& device) : _root(root), _device(device) {}

    bool visit(vlx::Object3D* node) override
    {
        // Skipping the root keeps Speeder::render, which started this walk, from being called
        // again through it.
        if (node != &_root)
            if (auto* renderable = dynamic_cast<vlx::RenderableObject3D*>(node); renderable && renderable->visible)
                renderable->render(_device);
        return false;
    }

private:
    Speeder& _root;
    vlx::RenderDevice& _device;
};

// Steps every renderable below the speeder, drawn or not: particle systems
// keep emitting and moving while their variant or slot is not shown.
class Speeder::Updater : public vlx::HierarchyVisitor {
public:
    explicit Updater(Speeder& root) : _root(root) {}

    bool visit(vlx::Object3D* node) override
    {
        // Skipping the root keeps the walk from re-entering Speeder::offscene_update, which
        // started it.
        if (node != &_root)
            if (auto* renderable = dynamic_cast<vlx::RenderableObject3D*>(node))
                renderable->offscene_update();
        return false;
    }

private:
    Speeder& _root;
};

Speeder::Speeder(const SpeederResourceDatabase& database, int local)
    : _sounds(database, &_speed_sound_1, &_speed_sound_2, local),
      _explosion(database.explosion()),
      _materials(database.base_materials()),
      _fast_engine_fx(database.fast_engine_fx()),
      _slow_engine_fx(database.slow_engine_fx()),
      _engine_halo(database.halo())
{
    // Each speeder gets its own copy of every cooler system, so a burst changes only its own
    // emission rates; the file's rate is kept as the rate at full burst.
    for (const vlx::SnowParticleSystem* source : database.cooler_fx()) {
        _cooler_fx.push_back(std::make_unique<vlx::SnowParticleSystem>(*source));
        _cooler_fx_nodes.push_back(_cooler_fx.back().get());
        // No cooler particles until a burst.
        _cooler_fx_rates.push_back(source->emission_rate);
        _cooler_fx.back()->emission_rate = 0.0f;
    }

    _speed_sound_1 = database.speed_sound_1();
    _speed_sound_2 = database.speed_sound_2();
    _explosion_sound = database.explosion_sound();
    vlx::SoundDevice* sound_device = SoundClip::sound_device();
    // Every sound hangs under the speeder and moves with it; without a sound device the sounds are
    // still attached and listed, just not bound to a device.
    for (vlx::SoundObject3D* sound : {&_speed_sound_1, &_speed_sound_2, &_explosion_sound}) {
        attach(sound, this);
        if (sound_device != nullptr)
            sound->attach(*sound_device, false);
        _controllers.push_back(sound);
    }

    // The pilot is a copy of the context's prototype, so a pilot skin changes only this speeder's
    // figure.
    _pilot = std::make_unique<Pilot>(SpeederContext::instance().pilot());
    attach(_pilot.get(), this);

    attach(&_fast_engine_fx, this);
    attach(&_slow_engine_fx, this);
    attach(&_engine_halo, this);
    for (vlx::SnowParticleSystem* effect : _cooler_fx_nodes)
        attach(effect, this);

    // Both chrome-colour materials are this speeder's own, so each speeder
    // wears its own skin and the catalogue's materials never change.
    for (vlx::Material*& material : _materials.materials) {
        if (!is_chrome(material))
            continue;
        // The loop variable is a reference, so this slot of _materials now points at the copy
        // owned by _own_materials; non-chrome slots keep pointing at catalogue materials.
        _own_materials.push_back(std::make_unique<vlx::Material>(*material));
        material = _own_materials.back().get();
    }
    // The placeholder group has as many entries as the base group, each the placeholder material,
    // so any index a placeholder model carries stays in range; the base group must contain the
    // placeholder_material entry.
    _placeholder_materials.materials.assign(
        _materials.materials.size(), _materials.materials[SpeederResourceDatabase::placeholder_material]);

    // The catalogue's light follows the speeder built last.
    if (vlx::Light* light = database.light())
        attach(light, this);

    // Picks the pilot's batch methods now that its materials are in place; set_skin does this
    // again after a pilot skin.
    refresh_pilot_materials();
}

Speeder::~Speeder()
{
    // The components' models go before the materials they draw through.
    for (auto& component : _components)
        component.reset();
    // By member order alone, _own_materials and the effects would be destroyed before _components
    // and _pilot, which are declared earlier; the explicit resets put the models first.
    _pilot.reset();
}

void Speeder::install_component(const SpeederComponent& component, bool placeholder)
{
    const ComponentKind kind = component.kind();
    _components[kind].reset();
    _components[kind] = std::make_unique<SpeederComponent>(component);
    // select_variant reads this flag to force placeholder_variant for the slot.
    _placeholder[kind] = placeholder;

    SpeederComponent& copy = *_components[kind];
    const std::vector<vlx::Model*>& models = copy.models();
    for (std::size_t i = 0; i < variant_count && i < models.size(); ++i) {
        attach(models[i], this);
        // Hidden until the next select_variant; render calls it every frame while the camera is
        // within hidden_distance, so the models show from the next drawn frame.
        models[i]->visible = false;
        // Placeholder models draw through the group whose every entry is the placeholder material,
        // whatever their indexes.
        models[i]->material_group = placeholder ? &_placeholder_materials : &_materials;
        // Before any set_lighting the models keep the light set they were copied with.
        if (_lighting != nullptr)
            models[i]->light_set = _lighting;
    }
    // A placeholder's effects stay detached and are never drawn.
    if (!placeholder)
        for (vlx::SnowParticleSystem* effect : copy.effects())
            attach(effect, this);

    // Marks the handling dirty so that it is derived again from the new slot's properties.
    _handling.mark_dirty();
    // Methods are picked again because the models now draw through this speeder's groups rather
    // than the catalogue's.
    copy.refresh_render_methods();
}

void Speeder::select_variant(unsigned index)
{
    for (int kind = 0; kind < component_kind_count; ++kind) {
        SpeederComponent* component = _components[std::size_t(kind)].get();
        if (component == nullptr)
            continue;
        const std::vector<vlx::Model*>& models = component->models();
        // Each slot hides the model of the previous index and then shows the new one, leaving one
        // variant visible; a placeholder slot always shows model 2, and an index beyond a slot's
        // models shows nothing there but is still stored.
        if (_variant < models.size())
            models[_variant]->visible = false;
        const unsigned shown = _placeholder[std::size_t(kind)] ? placeholder_variant : index;
        if (shown < models.size())
            models[shown]->visible = true;
    }
    _variant = index;
}

void Speeder::set_skin(const Skin& skin)
{
    if (skin.kind() == Skin::speeder_skin) {
        _speeder_skin = &skin;
        // Only the private copies are changed: is_chrome matches exactly the entries the
        // constructor replaced.
        for (vlx::Material* material : _materials.materials)
            if (is_chrome(material))
                material->diffuse_texture = skin.texture();
        // Batches hold a render method taken from their material, so every installed component
        // picks them afresh after the texture change.
        for (auto& component : _components)
            if (component)
                component->refresh_render_methods();
    } else {
        _pilot_skin = &skin;
        // Only the first material of the pilot's group takes the skin; a missing group, an empty
        // one or a null first entry leaves the texture as it was, though _pilot_skin is still
        // recorded.
        vlx::MaterialGroup* group = _pilot->material_group;
        if (group != nullptr && !group->materials.empty() && group->materials.front() != nullptr)
            group->materials.front()->diffuse_texture = skin.texture();
        refresh_pilot_materials();
    }
}

void Speeder::set_lighting(vlx::LightSet* lights)
{
    // Kept so that install_component lights slots installed later.
    _lighting = lights;
    _pilot->light_set = lights;
    for (auto& component : _components) {
        if (!component)
            continue;
        const std::vector<vlx::Model*>& models = component->models();
        for (std::size_t i = 0; i < variant_count && i < models.size(); ++i)
            models[i]->light_set = lights;
    }
}

SpeederParameters& Speeder::parameters()
{
    InstalledProperties installed{};
    for (int kind = 0; kind < component_kind_count; ++kind) {
        const SpeederComponent* component = _components[std::size_t(kind)].get();
        // All four slots must be filled, so parameters and any caller of it (update_booster_effect
        // included) come after the four install_component calls.
        VLX_ASSERT(component != nullptr, "_components[kind] != 0");
        installed[std::size_t(kind)] = &component->properties();
    }
    return _handling.parameters(installed);
}

void Speeder::derive_parameters()
{
    // The dirty mark makes the next parameters call derive the block again from the installed
    // properties.
    _handling.mark_dirty();
    parameters();
}

void Speeder::refresh_pilot_materials()
{
    vlx::MaterialGroup* group = _pilot->material_group;
    if (group == nullptr)
        return;
    // Only batches that have a material index are visited; an index outside the group, or naming a
    // null entry, leaves that batch's method as it was.
    for (std::size_t b = 0; b < _pilot->batches.size() && b < _pilot->material_indices.size(); ++b) {
        const std::int32_t index = _pilot->material_indices[b];
        if (index < 0 || std::size_t(index) >= group->materials.size() || group->materials[std::size_t(index)] == nullptr)
            continue;
        vlx::Material* material = group->materials[std::size_t(index)];
        // The cached method is cleared so that the material chooses again with its current
        // texture.
        material->clear_cached_method();
        _pilot->batches[b].method = material->render_method();
    }
}

bool Speeder::explosion_running() const
{
    // _exploding stays true after the end time passes; the time check returns offscene_update to
    // the normal walk, while _invisible still keeps render from drawing.
    return _exploding && is_running(_explosion);
}

bool Speeder::event_sounds_on() const
{
    // Attach, detach, cooler and explosion sounds need full sound mode and the silence option off.
    return _sound_mode == sound_mode_full && !SpeederContext::instance().options()._silence;
}

void Speeder::render(vlx::RenderDevice& device)
{
    // Cleared every frame and set again below only when the camera is beyond hidden_distance.
    hidden = false;
    const vlx::Camera* camera = vlx::RenderingEnvironment::instance().camera;
    VLX_ASSERT(camera != nullptr, "camera!=0");
    // Once for the frame: the distance below and the walk that draws both
    // read these placements, and nothing in between moves a node.
    update_transforms();
    // Example: a camera 3000 cm away is past 2000 but within 4000, so variant 1 is shown; at 60000
    // cm no variant is picked and the node is hidden.
    const float distance = vlx::length(camera->world_matrix.translation() - world_matrix.translation());
    if (distance < variant_1_distance)
        select_variant(0);
    else if (distance < variant_2_distance)
        select_variant(1);
    else if (distance < hidden_distance)
        select_variant(2);
    else
        hidden = true;   // skipped by every walk until the next render

    // While the explosion runs only it is drawn, and the cooler burst is not advanced.
    if (explosion_running()) {
        _explosion.render(device);
        return;
    }
    // An invisible speeder (the shop's hidden preview, or one whose explosion is over) draws
    // nothing, and its cooler burst stops fading.
    if (_invisible)
        return;
    // The burst advances only on drawn frames, by the timer's frame delta.
    run_cooler_burst();
    Renderer renderer(*this, device);
    accept(renderer);
}

void Speeder::offscene_update()
{
    update_transforms();
    // Here too the explosion replaces the walk, so while it runs the other effects are not
    // stepped.
    if (explosion_running()) {
        _explosion.offscene_update();
        return;
    }
    Updater updater(*this);
    accept(updater);
}

void Speeder::run_cooler_burst()
{
    if (_cooler_intensity <= 0.0f)
        return;
    for (std::size_t i = 0; i < _cooler_fx_nodes.size(); ++i)
        _cooler_fx_nodes[i]->emission_rate = _cooler_intensity * _cooler_fx_rates[i] * _cooler_strength;
    _cooler_intensity -= float(vlx::Timer::instance().delta());
    // Once intensity drops to zero or below, the rates are set to 0 rather than going negative.
    if (_cooler_intensity <= 0.0f)
        for (vlx::SnowParticleSystem* effect : _cooler_fx_nodes)
            effect->emission_rate = 0.0f;
}

void Speeder::set_motion(const vlx::Vector3& velocity)
{
    _motion = velocity;
}

void Speeder::explode()
{
    // The speeder's own nodes stop being drawn at once; render draws only the explosion while it
    // runs.
    _invisible = true;
    // The explosion hangs under the speeder so that it starts from the speeder's placement.
    attach(&_explosion, this);
    // The explosion starts with the speeder's last reported velocity, passed as three floats.
    const float motion[3] = {_motion.x, _motion.y, _motion.z};
    _explosion.start(motion);
    _exploding = true;
    if (event_sounds_on()) {
        // The local player's speeder plays the plain clip through _sounds; any other plays its
        // positional explosion sound, if that sound has a voice.
        if (_sounds._local == 1)
            _sounds.play_explosion();
        else if (vlx::Sound::PlaybackInterface3D* voice = _explosion_sound.voice())
            voice->play(0, false);
    }
    // The sound set is stopped even when event sounds are off.
    _sounds.stop();
}

void Speeder::update_booster_effect(float timer)
{
    // Only a speeder in full sound mode plays the booster.
    if (_sound_mode != sound_mode_full)
        return;
    const bool silence = SpeederContext::instance().options()._silence;
    // Repeats for as long as the booster loads.
    if (timer < parameters().booster_load_time) {
        if (!_sounds.booster_playing() && !silence)
            _sounds.play_booster();
    } else if (_sounds.booster_playing() && !silence) {
        _sounds.stop_booster();
    }
}

void Speeder::cooler_burst(float strength)
{
    if (event_sounds_on())
        _sounds.play_cooler();
    // Intensity 1 restarts the fade in run_cooler_burst; strength scales every system's file rate.
    _cooler_intensity = 1.0f;
    _cooler_strength = strength;
}

void Speeder::play_attach_sound()
{
    if (event_sounds_on())
        _sounds.play_attach();
}

void Speeder::play_detach_sound()
{
    if (event_sounds_on())
        _sounds.play_detach();
}

void Speeder::set_roll_input(float roll)
{
    // The sounds get only the magnitude; the signed value is kept for roll().
    _sounds.set_roll(std::fabs(roll));
    _roll_input = roll;
}

void Speeder::use_positional_sound()
{
    // Only a speeder on plain clips (_local 1) switches; a positional one, or a second call, does
    // nothing.
    if (_sounds._local != 1)
        return;
    // A running set restarts on the positional engine sounds.
    const bool running = _sounds._running;
    if (running)
        _sounds.stop();
    _sounds._local = 0;
    if (running)
        _sounds.start();
}
