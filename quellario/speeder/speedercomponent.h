#pragma once
// One exchangeable part of a speeder: a body, an engine, a cooler or a seat.
// Its looks are the 3D models of its component file, sorted by name, which
// the speeder shows as its detail variants 0, 1 and 2; its numbers and names
// are the property block in the first model's user text (ComponentProperties).
//
// A catalogue component is loaded from its file once at start-up and never
// changed; it owns the file's objects. A speeder installs a copy, which owns
// copies of the models and effects, shares their materials, producers and
// light sets with the catalogue component (so the catalogue outlives every
// copy) and answers only float properties. Main thread only.

#include "quellario/speeder/componentkind.h"
#include "quellario/speeder/componentproperties.h"
#include "vexlor/archivelocator.h"
#include "vexlor/objectdatabase.h"

#include <memory>
#include <string>
#include <vector>

namespace vlx {
class Model;
class SnowParticleSystem;
}  // namespace vlx

class SpeederComponent {
public:
    // Loads folder + "\" + file_name (extension included) through a
    // FileArchiveLocator: turns its models and particle systems from the
    // file's axes into the game's, points its image parsers at the folder,
    // sorts the models by name, reads the property block and picks every
    // batch's render method. Needs a live Engine.
    // std::runtime_error "SpeederComponent::SpeederComponent - Could not find
    // <file_name>" for a missing file; any other failure of the file (a
    // damaged stream, a bad property block) a std::runtime_error whose text
    // names the file.
    SpeederComponent(ComponentKind kind, const std::string& folder, const std::string& file_name);
    // The copy a speeder installs (see above).
    SpeederComponent(const SpeederComponent& other);
    SpeederComponent& operator=(const SpeederComponent&) = delete;
    ~SpeederComponent();

    ComponentKind kind() const { return _kind; }
    // Ascending by name (byte-wise; equal names keep their stream order).
    const std::vector<vlx::Model*>& models() const { return _models; }
    // Empty in a catalogue component; a copy's own effects.
    const std::vector<vlx::SnowParticleSystem*>& effects() const { return _effects; }
    const ComponentProperties& properties() const { return _properties; }
    const vlx::FileArchiveLocator& locator() const { return _locator; }

    float float_property(const std::string& key) const { return _properties.float_property(key); }
    std::string string_property(const std::string& key) const { return _properties.string_property(key); }

    // Every batch of every model takes the render method of the material its
    // index names in the model's group, chosen afresh; run again after the
    // materials or their textures changed. A batch whose group or material
    // is missing, or whose index lies outside the group, keeps its method.
    void refresh_render_methods();

private:
    void place_objects();

    // Declared before the objects: their image parsers point at it.
    vlx::FileArchiveLocator _locator;
    vlx::ObjectDatabase _objects;       // the file's objects; empty in a copy
    ComponentKind _kind;
    std::vector<vlx::Model*> _models;   // into _objects, or _owned_models in a copy
    std::vector<vlx::SnowParticleSystem*> _effects;
    ComponentProperties _properties;
    std::vector<std::unique_ptr<vlx::Model>> _owned_models;
    std::vector<std::unique_ptr<vlx::SnowParticleSystem>> _owned_effects;
};
