/*
 * Loads the speeder resources when the database is built: every component file from the four
 * component folders, skins from the speeder and pilot skin folders in two image formats, and the
 * shared object file. Materials, sounds, textures, effects, the halo and the light are picked out
 * of that shared file by class and name. check then refuses a database that lacks any needed
 * piece. The component and skin lists own their entries as raw pointers, and release deletes them
 * both from the destructor and when construction throws. The lookups afterwards only read the
 * lists.
 */
#include "quellario/speeder/speederresourcedatabase.h"

#include "quellario/base/datafolders.h"
#include "quellario/base/gameutilities.h"
#include "quellario/config/options.h"
#include "quellario/speeder/skin.h"
#include "quellario/speeder/speedercomponent.h"
#include "quellario/track/speedercontext.h"
#include "vexlor/halo.h"
#include "vexlor/imageparser.h"
#include "vexlor/light.h"
#include "vexlor/material.h"
#include "vexlor/snow.h"
#include "vexlor/soundparser.h"
#include "vexlor/texture.h"

#include <cstring>
#include <stdexcept>

namespace {

// The index is the ComponentKind value passed to SpeederComponent, so this order must match the
// enumeration's order.
constexpr std::array<DataFolder, component_kind_count> component_folders{
    {folder_bodies, folder_engines, folder_coolers, folder_seats}};
// Index 0 holds speeder skins and index 1 pilot skins, which are the only list numbers that
// skin_count and skin accept.
constexpr std::array<DataFolder, 2> skin_folders{{folder_speeder_skins, folder_pilot_skins}};

constexpr const char* shared_file = "shared.vexlor";
// load_components refuses any component file with fewer models than this.
constexpr std::size_t variants_needed = 3;   // a speeder shows three detail levels

// Emitter-movement shares: how much of the speeder's own motion the
// particles of each effect keep.
constexpr float fast_trail_motion = 0.4f;
constexpr float slow_trail_motion = 0.2f;
constexpr float cooler_motion = 0.9f;

// The folder as the loaders take it: without its trailing backslash.
std::string without_separator(const char* folder)
{
    // Strips exactly one trailing backslash: "bodies\" becomes "bodies", and an empty string stays
    // empty.
    std::string name = folder;
    if (!name.empty() && name.back() == '\\')
        name.pop_back();
    return name;
}

// The suffix is appended straight to the constructor's name, so callers begin it with "()" or " -
// ", for example "...SpeederResourceDatabase() missing skins".
void resource_fail(const std::string& message)
{
    throw std::runtime_error("SpeederResourceDatabase::SpeederResourceDatabase" + message);
}

// Returns true only when the object is of this texture type, so the chained || in load_shared
// stops at the first type that matches.
template <class Texture>
bool limit_levels(vlx::PersistentObject* object, std::int32_t levels)
{
    if (auto* texture = dynamic_cast<Texture*>(object)) {
        texture->max_levels = levels;
        return true;
    }
    return false;
}

}  // namespace

// The locator is built here because load_shared hands its address to the sound and image parsers.
SpeederResourceDatabase::SpeederResourceDatabase() : _locator(data_folders[folder_shared])
{
    // A destructor never runs for a constructor that throws, so this catch frees whatever was
    // loaded before the failure and then rethrows.
    try {
        load_components();
        load_skins("*.tga");
        load_skins("*.dds");
        load_shared();
        check();
    } catch (...) {
        release();
        throw;
    }
}

SpeederResourceDatabase::~SpeederResourceDatabase()
{
    release();
}

void SpeederResourceDatabase::release()
{
    for (auto& list : _components) {
        for (SpeederComponent* component : list)
            delete component;
        list.clear();
    }
    for (auto& list : _skins) {
        for (Skin* skin : list)
            delete skin;
        list.clear();
    }
}

void SpeederResourceDatabase::load_components()
{
    for (int kind = 0; kind < component_kind_count; ++kind) {
        const char* folder = data_folders[component_folders[std::size_t(kind)]];
        std::string pattern = std::string(folder) + "*.vexlor";
        vlx::to_file_name(pattern);
        for (const std::string& name : list_directory(pattern, false)) {
            // The unique_ptr owns the component until its model count is checked, so a component
            // that fails the check is freed instead of leaked.
            auto component = std::make_unique<SpeederComponent>(ComponentKind(kind), without_separator(folder), name);
            // A speeder shows three variants of every component; fewer would
            // leave it reading past the list.
            if (component->models().size() < variants_needed)
                throw std::runtime_error("SpeederResourceDatabase::SpeederResourceDatabase() " + std::string(folder) +
                                         name + " holds fewer than three models");
            // Once it is in the list, release takes over ownership of the component.
            _components[std::size_t(kind)].push_back(component.release());
        }
    }
}

void SpeederResourceDatabase::load_skins(const char* extension)
{
    // Called once per extension, .tga first and then .dds, and both append to the same two lists.
    for (std::size_t kind = 0; kind < skin_folders.size(); ++kind) {
        const char* folder = data_folders[skin_folders[kind]];
        std::string pattern = std::string(folder) + extension;
        vlx::to_file_name(pattern);
        // Drops the four characters of the extension, so the skin is named without it.
        for (const std::string& name : list_directory(pattern, false)) {
            // The listing matched "*.ext", so the name is at least four characters long.
            auto skin = std::make_unique<Skin>(int(kind), without_separator(folder), name.substr(0, name.size() - 4));
            _skins[kind].push_back(skin.release());
        }
    }
}

void SpeederResourceDatabase::load_shared()
{
    // find returns null when the file is absent, and that case is turned into a construction
    // failure here.
    std::unique_ptr<vlx::Archive> archive = vlx::FileArchiveLocator(data_folders[folder_shared]).find(shared_file);
    if (!archive)
        resource_fail(" - Could not find shared.vexlor");
    _objects.load_content(*archive, nullptr);

    // Textures get a max_levels of 0 when the mip-mapping option is set and 1 otherwise.
    const std::int32_t levels = SpeederContext::instance().options()._mip_mapping ? 0 : 1;
    // When a name or class appears more than once, the last match wins for the single members;
    // every cooler_fx effect is kept.
    for (vlx::PersistentObject* object : _objects.objects()) {
        const std::uint32_t id = object->class_id();
        if (id == vlx::MaterialGroup::kClassId) {
            if (auto* group = dynamic_cast<vlx::MaterialGroup*>(object))
                _base_materials = group;
        } else if (id == vlx::GeneralSoundParser::kClassId) {
            if (auto* parser = dynamic_cast<vlx::GeneralSoundParser*>(object))
                parser->set_locator(&_locator);
        } else if (object->type_id() == vlx::Texture::kTypeId) {
            // A texture that is neither simple nor cubic keeps its own level limit.
            limit_levels<vlx::SimpleTexture>(object, levels) || limit_levels<vlx::CubicTexture>(object, levels);
        } else if (id == vlx::GeneralImageParser::kClassId) {
            if (auto* parser = dynamic_cast<vlx::GeneralImageParser*>(object))
                parser->set_locator(&_locator);
        } else if (id == vlx::SoundObject3D::kClassId) {
            auto* sound = dynamic_cast<vlx::SoundObject3D*>(object);
            if (sound == nullptr)
                continue;
            // These sounds are copied into the database, while the effects, halo and light below
            // are kept as pointers into _objects.
            if (sound->name() == "SpeedSound1")
                _speed_sound_1 = *sound;
            else if (sound->name() == "SpeedSound2")
                _speed_sound_2 = *sound;
            else if (sound->name() == "ExplosionSound")
                _explosion_sound = *sound;
        } else if (id == vlx::SnowParticleSystem::kClassId) {
            auto* effect = dynamic_cast<vlx::SnowParticleSystem*>(object);
            if (effect == nullptr)
                continue;
            if (effect->name() == "fast_enginefx") {
                _fast_engine_fx = effect;
                effect->emitter_motion_factor = fast_trail_motion;
            } else if (effect->name() == "slow_enginefx") {
                _slow_engine_fx = effect;
                effect->emitter_motion_factor = slow_trail_motion;
            } else if (effect->name().compare(0, 9, "cooler_fx") == 0) {
                _cooler_fx.push_back(effect);
                effect->emitter_motion_factor = cooler_motion;
            }
        } else if (id == vlx::Halo::kClassId) {
            if (auto* halo = dynamic_cast<vlx::Halo*>(object))
                _halo = halo;
        } else if (id == vlx::Light::kClassId) {
            if (auto* light = dynamic_cast<vlx::Light*>(object))
                _light = light;
        }
    }
}

// Runs last in the constructor, after every load step has finished.
void SpeederResourceDatabase::check() const
{
    if (_base_materials == nullptr)
        resource_fail("() missing base material");
    // Every component kind and both skin lists must hold at least one entry.
    for (const auto& list : _components)
        if (list.empty())
            resource_fail("() missing components");
    for (const auto& list : _skins)
        if (list.empty())
            resource_fail("() missing skins");
    // Every speeder copies these; without them no speeder could be built,
    // so say so now, naming the file, rather than fail in the first race.
    const std::string file = std::string(data_folders[folder_shared]) + shared_file;
    // This test dereferences _base_materials, so it must come after the null check above.
    if (_base_materials->materials.size() < base_material_count)
        resource_fail("() " + file + " has a base material group of fewer than eight materials");
    if (_fast_engine_fx == nullptr || _slow_engine_fx == nullptr || _halo == nullptr)
        resource_fail("() " + file + " lacks fast_enginefx, slow_enginefx or a halo");
}

// Does a linear search and returns the first component of that kind whose "model" property equals
// the given string; it returns null for an unknown kind or model.
const SpeederComponent* SpeederResourceDatabase::find_component(int kind, const std::string& model) const
{
    if (kind < 0 || kind >= component_kind_count)
        return nullptr;
    for (const SpeederComponent* component : _components[std::size_t(kind)])
        if (component->string_property("model") == model)
            return component;
    return nullptr;
}

int SpeederResourceDatabase::component_kind(const SpeederComponent& component) const
{
    return component.kind();
}

std::string SpeederResourceDatabase::component_model(const SpeederComponent& component) const
{
    return component.string_property("model");
}

std::size_t SpeederResourceDatabase::skin_count(int list) const
{
    // Any list number other than 0 or 1 counts as empty instead of indexing out of range.
    return list == 0 || list == 1 ? _skins[std::size_t(list)].size() : 0;
}

const Skin* SpeederResourceDatabase::skin(int list, std::size_t index) const
{
    if (list != 0 && list != 1)
        return nullptr;
    const auto& skins = _skins[std::size_t(list)];
    // An index past the end of the list gives null.
    return index < skins.size() ? skins[index] : nullptr;
}

std::string SpeederResourceDatabase::skin_name(const Skin& skin) const
{
    return skin.name();
}
