#pragma once
// A small speeder catalogue for pilot-record tests, fuzz targets and
// benchmarks. Its entries are test structs handed out as the opaque
// SpeederComponent and Skin pointers the records keep; only the catalogue
// itself looks inside them.

#include "quellario/speeder/pilotcatalogue.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace test {

class FakeCatalogue : public PilotCatalogue {
public:
    struct Part {
        int kind;
        std::string model;
    };
    struct SkinEntry {
        std::string name;
    };

    // Kind lists in load order; "TWIN" exists as a body and as an engine.
    FakeCatalogue()
    {
        for (auto [kind, model] : std::vector<std::pair<int, const char*>>{
                 {component_body, "SLIPSTREAM"}, {component_body, "BACKPIPE"}, {component_body, "TWIN"},
                 {component_engine, "OX II"}, {component_engine, "OX III"}, {component_engine, "TWIN"},
                 {component_cooler, "N2V20"}, {component_cooler, "FROST"}, {component_seat, "STEADYSTEEL"},
                 {component_seat, "STEADYSTEEL"}})
            _parts.push_back(Part{kind, model});
        _skins[speeder_skins] = {{"CHROME"}, {"FLAME"}};
        _skins[pilot_skins] = {{"ACE"}, {"STAR"}};
    }

    const SpeederComponent* part(int kind, const std::string& model, int nth = 0) const
    {
        for (const Part& p : _parts)
            if (p.kind == kind && p.model == model && nth-- == 0)
                return as_component(p);
        return nullptr;
    }
    const Skin* skin_of(int list, int index) const { return as_skin(_skins[list].at(index)); }

    const SpeederComponent* find_component(int kind, const std::string& model) const override
    {
        return part(kind, model);
    }
    int component_kind(const SpeederComponent& component) const override { return of(component).kind; }
    std::string component_model(const SpeederComponent& component) const override { return of(component).model; }
    std::size_t skin_count(int list) const override
    {
        return list == 0 || list == 1 ? _skins[list].size() : 0;
    }
    const Skin* skin(int list, std::size_t index) const override { return as_skin(_skins[list].at(index)); }
    std::string skin_name(const Skin& skin) const override { return reinterpret_cast<const SkinEntry&>(skin).name; }

    std::deque<Part> _parts;  // a deque keeps entries in place as it grows
    std::vector<SkinEntry> _skins[2];

private:
    static const SpeederComponent* as_component(const Part& p) { return reinterpret_cast<const SpeederComponent*>(&p); }
    static const Skin* as_skin(const SkinEntry& s) { return reinterpret_cast<const Skin*>(&s); }
    static const Part& of(const SpeederComponent& c) { return reinterpret_cast<const Part&>(c); }
};

}  // namespace test
