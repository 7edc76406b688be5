#pragma once
// The catalogue of everything a speeder is built from: every component file
// of the four component folders, every skin image of the two skin folders,
// the shared resources of "Speeders\Shared\shared.vexlor" (the base material
// group, the engine and cooler particle effects, the halo, the light and the
// three prototype 3D sounds) and the prototype explosion.
//
// Built once by the game context, which owns it for the whole run; it is the
// PilotCatalogue instance while it lives. Nothing in it changes after
// construction: speeders copy from it, the shop and the records read it.
// Main thread only.

#include "quellario/speeder/componentkind.h"
#include "quellario/speeder/explosion.h"
#include "quellario/speeder/pilotcatalogue.h"
#include "vexlor/archivelocator.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/sound3d.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class Skin;
class SpeederComponent;

namespace vlx {
class Halo;
class Light;
class MaterialGroup;
class SnowParticleSystem;
}  // namespace vlx

class SpeederResourceDatabase : public PilotCatalogue {
public:
    // The base group's materials a speeder treats specially.
    static constexpr const char* chrome_material = "Material:Chrome-color";
    static constexpr const char* no_chrome_material = "Material:No-chrome-color";
    static constexpr std::size_t placeholder_material = 7;   // the eighth: drawn for placeholder slots
    static constexpr std::size_t base_material_count = 8;    // at least

    // Builds the catalogue from the data directory. Needs the SpeederContext
    // (options) and the engine's class factory. std::runtime_error with the
    // catalogue's messages for a missing shared file, base material group,
    // component kind or skin kind, and (naming the file) for a component with
    // fewer than three models, a base group of fewer than eight materials and
    // a shared file without both engine effects and a halo; a component's,
    // the shared stream's and the explosion's own errors pass through.
    SpeederResourceDatabase();
    SpeederResourceDatabase(const SpeederResourceDatabase&) = delete;
    SpeederResourceDatabase& operator=(const SpeederResourceDatabase&) = delete;
    ~SpeederResourceDatabase() override;

    // Per ComponentKind, in directory order (byte-wise by file name).
    const std::vector<SpeederComponent*>& components(ComponentKind kind) const { return _components[kind]; }
    // Per skin kind (Skin::speeder_skin, Skin::pilot_skin): TGA files first,
    // then DDS files, each in directory order.
    const std::vector<Skin*>& skins(int kind) const { return _skins[std::size_t(kind)]; }

    vlx::MaterialGroup& base_materials() const { return *_base_materials; }
    const vlx::SnowParticleSystem& fast_engine_fx() const { return *_fast_engine_fx; }
    const vlx::SnowParticleSystem& slow_engine_fx() const { return *_slow_engine_fx; }
    const vlx::Halo& halo() const { return *_halo; }
    const std::vector<vlx::SnowParticleSystem*>& cooler_fx() const { return _cooler_fx; }
    // Null when the shared file has none.
    vlx::Light* light() const { return _light; }
    const vlx::SoundObject3D& speed_sound_1() const { return _speed_sound_1; }
    const vlx::SoundObject3D& speed_sound_2() const { return _speed_sound_2; }
    const vlx::SoundObject3D& explosion_sound() const { return _explosion_sound; }
    const Explosion& explosion() const { return _explosion; }
    Explosion& explosion() { return _explosion; }

    // PilotCatalogue
    const SpeederComponent* find_component(int kind, const std::string& model) const override;
    int component_kind(const SpeederComponent& component) const override;
    std::string component_model(const SpeederComponent& component) const override;
    std::size_t skin_count(int list) const override;
    const Skin* skin(int list, std::size_t index) const override;
    std::string skin_name(const Skin& skin) const override;

private:
    void load_components();
    void load_skins(const char* extension);
    void load_shared();
    void check() const;
    void release();

    vlx::ObjectDatabase _objects;          // the shared file's objects; deleted last
    vlx::FileArchiveLocator _locator;      // "Speeders\Shared\": the shared file's images and sounds
    std::array<std::vector<SpeederComponent*>, component_kind_count> _components;  // owned
    std::array<std::vector<Skin*>, 2> _skins;                                     // owned
    vlx::SoundObject3D _speed_sound_1;
    vlx::SoundObject3D _speed_sound_2;
    vlx::SoundObject3D _explosion_sound;
    vlx::MaterialGroup* _base_materials = nullptr;   // the rest point into _objects
    vlx::SnowParticleSystem* _fast_engine_fx = nullptr;
    vlx::SnowParticleSystem* _slow_engine_fx = nullptr;
    vlx::Halo* _halo = nullptr;
    std::vector<vlx::SnowParticleSystem*> _cooler_fx;
    vlx::Light* _light = nullptr;
    Explosion _explosion;
};
