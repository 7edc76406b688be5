/*
 * Loads the explosion prototype from its stream, hooks the stream's images to the effect folder,
 * collects its textures and finds the two particle systems by name; clones copy just those two
 * systems and own them. start stamps an end time two seconds ahead and restores the loaded
 * emission rates. render stops emission once less than one second remains and switches the effect
 * off on the first frame past the end. preload_textures uploads the prototype's collected
 * textures, so it does nothing on a clone.
 */
#include "quellario/speeder/explosion.h"

#include "quellario/base/datafolders.h"
#include "quellario/track/speedercontext.h"

#include "vexlor/assertion.h"
#include "vexlor/imageparser.h"
#include "vexlor/renderdevice.h"
#include "vexlor/snow.h"
#include "vexlor/texture.h"
#include "vexlor/timer.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr const char* kFileName = "Explosion.vexlor";

// "FX\Explosion\": the effect's stream and the images it names lie there.
std::string effect_folder()
{
    std::string name = "Explosion";
    vlx::to_file_name(name);
    return std::string(data_folders[folder_fx]) + name + "\\";
}

}  // namespace

Explosion::Explosion() : _locator(effect_folder())
{
    dirty = kAllDirty;
    std::unique_ptr<vlx::Archive> archive = _locator.find(kFileName);
    if (!archive)
        throw std::runtime_error("Explosion::Explosion - Could not find " + _locator.base() + kFileName);
    _objects.load_content(*archive, nullptr);
    // The archive is released once the content is in; the image parsers later find their files
    // through _locator, which lives as long as the explosion.
    archive.reset();

    for (vlx::PersistentObject* object : _objects.objects()) {
        const std::uint32_t id = object->class_id();
        if (id == vlx::GeneralImageParser::kClassId) {
            if (auto* image = dynamic_cast<vlx::GeneralImageParser*>(object))
                image->set_locator(&_locator);
        } else if (object->type_id() == vlx::Texture::kTypeId) {
            if (auto* texture = dynamic_cast<vlx::Texture*>(object))
                _textures.push_back(texture);
        } else if (id == vlx::SnowParticleSystem::kClassId) {
            if (auto* snow = dynamic_cast<vlx::SnowParticleSystem*>(object)) {
                if (snow->name() == "Snow01")
                    _explosion_fx[0] = snow;
                else if (snow->name() == "Snow02")
                    _explosion_fx[1] = snow;
            }
        }
    }
    VLX_ASSERT(_explosion_fx[0] != nullptr, "_explosion_fx[0] != 0");
    VLX_ASSERT(_explosion_fx[1] != nullptr, "_explosion_fx[1] != 0");

    for (std::size_t i = 0; i < _explosion_fx.size(); ++i) {
        // Parenting the systems to this scene makes them follow the explosion; the loaded rates
        // are kept because render zeroes them.
        vlx::Object3D::set_parent(_explosion_fx[i], this);
        _base_rate[i] = _explosion_fx[i]->emission_rate;
    }
}

Explosion::Explosion(const Explosion& prototype) : _locator(effect_folder()), _is_clone(true)
{
    dirty = kAllDirty;
    // Both made before either is handed over, so a failed copy leaks nothing.
    auto first = std::make_unique<vlx::SnowParticleSystem>(*prototype._explosion_fx[0]);
    auto second = std::make_unique<vlx::SnowParticleSystem>(*prototype._explosion_fx[1]);
    _explosion_fx = {first.release(), second.release()};
    for (vlx::SnowParticleSystem* effect : _explosion_fx)
        vlx::Object3D::set_parent(effect, this);
    // The rates come from the prototype's saved values, not from the copied systems, whose rates a
    // running prototype may already have zeroed.
    _base_rate = prototype._base_rate;
}

Explosion::~Explosion()
{
    // The prototype's systems belong to its stream and go with _objects.
    if (_is_clone) {
        for (vlx::SnowParticleSystem* effect : _explosion_fx)
            delete effect;
    }
}

void Explosion::start(const float motion[3])
{
    (void)motion;
    _active = true;
    _end_time = float(vlx::Timer::instance().elapsed() + duration);
    for (std::size_t i = 0; i < _explosion_fx.size(); ++i) {
        _explosion_fx[i]->restart();
        _explosion_fx[i]->emission_rate = _base_rate[i];
    }
}

void Explosion::offscene_update()
{
    for (vlx::SnowParticleSystem* effect : _explosion_fx)
        effect->offscene_update();
}

void Explosion::render(vlx::RenderDevice& device)
{
    if (!_active)
        return;
    const double now = vlx::Timer::instance().elapsed();
    // Example: a start at t=10 gives an end of 12. At 11.5 the remaining 0.5 is under 1.0, so
    // emission stops. At 12.1 the effect turns off without drawing.
    if (double(_end_time) < now) {
        _active = false;
        return;
    }
    // No new particles in the last second; those alive live out their time.
    if (double(_end_time) - now < duration - emitting_time) {
        for (vlx::SnowParticleSystem* effect : _explosion_fx)
            effect->emission_rate = 0.0f;
    }
    for (vlx::SnowParticleSystem* effect : _explosion_fx)
        effect->render(device);
}

void Explosion::preload_textures()
{
    // A clone has no list and so needs no context.
    if (_textures.empty())
        return;
    vlx::RenderDevice* device = SpeederContext::instance().render_device();
    if (device == nullptr)
        return;
    for (vlx::Texture* texture : _textures)
        device->preload_texture(texture);
}
