/*
 * Loads one component file into an object database. place_objects turns every Model and particle
 * system of the exact classes into the game's axes, collects the models and points image parsers
 * at the component's folder. The models are then sorted by name, the first one's user text becomes
 * the properties, and refresh_render_methods picks each batch's method. The copy constructor
 * builds the version a speeder installs: its own copies of the models and effects, float-only
 * properties, and no objects. refresh_render_methods is shared by both kinds; a speeder calls it
 * again after changing groups or textures.
 */
#include "quellario/speeder/speedercomponent.h"

#include "quellario/speeder/componentaxes.h"

#include "vexlor/imageparser.h"
#include "vexlor/material.h"
#include "vexlor/matrix4.h"
#include "vexlor/model.h"
#include "vexlor/snow.h"

#include <algorithm>
#include <stdexcept>

SpeederComponent::SpeederComponent(ComponentKind kind, const std::string& folder, const std::string& file_name)
    : _locator(folder), _kind(kind)
{
    // A temporary locator finds the file; _locator serves the image parsers afterwards.
    std::unique_ptr<vlx::Archive> archive = vlx::FileArchiveLocator(folder).find(file_name);
    if (!archive)
        throw std::runtime_error("SpeederComponent::SpeederComponent - Could not find " + file_name);
    try {
        // Runtime errors are thrown again with the file name added, so a bad stream is reported
        // against its file.
        _objects.load_content(*archive, nullptr);
    } catch (const std::runtime_error& error) {  // range errors too; broken invariants pass
        throw std::runtime_error("SpeederComponent::SpeederComponent - " + file_name + ": " + error.what());
    }
    place_objects();
    place_stream_lights(_objects);
    // Equal names keep their stream order. Example: models named B, A, C become variants A, B, C.
    std::stable_sort(_models.begin(), _models.end(),
                     [](const vlx::Model* a, const vlx::Model* b) { return a->name() < b->name(); });
    // A component without models, or whose first model has empty user text, keeps default
    // properties.
    if (!_models.empty() && !_models.front()->properties.empty())
        _properties = ComponentProperties::parse(_models.front()->properties, _locator.base() + file_name);
    refresh_render_methods();
}

SpeederComponent::SpeederComponent(const SpeederComponent& other)
    : _kind(other._kind), _properties(other._properties.without_strings())
{
    for (const vlx::Model* model : other._models) {
        // _models points into the owned copies in the source's sorted order, so variant indexes
        // match the catalogue component's.
        _owned_models.push_back(std::make_unique<vlx::Model>(*model));
        _models.push_back(_owned_models.back().get());
    }
    for (const vlx::SnowParticleSystem* effect : other._effects) {
        _owned_effects.push_back(std::make_unique<vlx::SnowParticleSystem>(*effect));
        _effects.push_back(_owned_effects.back().get());
    }
}

SpeederComponent::~SpeederComponent() = default;

void SpeederComponent::place_objects()
{
    const vlx::Matrix4 turn = axis_change();
    for (vlx::PersistentObject* object : _objects.objects()) {
        // Exact classes only, as the data was made for.
        const std::uint32_t id = object->class_id();
        if (id == vlx::Model::kClassId) {
            if (auto* model = dynamic_cast<vlx::Model*>(object)) {
                turn_about_origin(*model, turn);
                _models.push_back(model);
            }
        } else if (id == vlx::SnowParticleSystem::kClassId) {
            // Turned with the models, but not one of the component's effects.
            if (auto* effect = dynamic_cast<vlx::SnowParticleSystem*>(object))
                turn_about_origin(*effect, turn);
        } else if (id == vlx::GeneralImageParser::kClassId) {
            if (auto* image = dynamic_cast<vlx::GeneralImageParser*>(object))
                image->set_locator(&_locator);
        }
    }
}

void SpeederComponent::refresh_render_methods()
{
    for (vlx::Model* model : _models) {
        const vlx::MaterialGroup* group = model->material_group;
        if (group == nullptr)
            continue;
        // A batch beyond the shorter of the two lists has no index and is left alone.
        const std::size_t batches = std::min(model->batches.size(), model->material_indices.size());
        for (std::size_t b = 0; b < batches; ++b) {
            const std::int32_t index = model->material_indices[b];
            if (index < 0 || std::size_t(index) >= group->materials.size())
                continue;  // the stream's index is not checked at load
            vlx::Material* material = group->materials[std::size_t(index)];
            if (material == nullptr)
                continue;
            // The cached method is cleared so that the material chooses again from its current
            // settings and texture.
            material->clear_cached_method();
            model->batches[b].method = material->render_method();
        }
    }
}
