#pragma once
// What a pilot record needs of the speeder catalogue: components looked up by
// kind and model name, and the two skin lists. The game's component database
// implements it and registers as the one instance while it lives (it is built
// before the save file is read and outlives every pilot record); records hold
// pointers to its entries, never copies. Main thread only.
//
// Without an instance, PilotRecord's constructor and PilotRecord::read end the
// process through the singleton's "_instance!=0" assertion.

#include "quellario/speeder/componentkind.h"
#include "vexlor/singleton.h"

#include <cstddef>
#include <string>

class SpeederComponent;  // a catalogue part of the speeder subsystem
class Skin;              // a speeder or pilot skin entry

// Skin lists.
constexpr int speeder_skins = 0;
constexpr int pilot_skins = 1;

class PilotCatalogue : public vlx::Singleton<PilotCatalogue> {
public:
    // The first component of the kind's list whose "model" property equals
    // the name byte for byte; null when none does or the kind is not 0 to 3.
    virtual const SpeederComponent* find_component(int kind, const std::string& model) const = 0;
    // The component's kind (0 to 3) and its "model" property.
    virtual int component_kind(const SpeederComponent& component) const = 0;
    virtual std::string component_model(const SpeederComponent& component) const = 0;

    // The entries of skin list 0 (speeder skins) or 1 (pilot skins) in load
    // order; a list number outside 0 and 1 has no entries.
    virtual std::size_t skin_count(int list) const = 0;
    virtual const Skin* skin(int list, std::size_t index) const = 0;
    virtual std::string skin_name(const Skin& skin) const = 0;

protected:
    PilotCatalogue() = default;
    virtual ~PilotCatalogue() = default;
};
