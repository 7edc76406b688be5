#pragma once
// The rider's 3D figure that sits on every speeder. The game context builds
// one prototype from "Pilot\pilot.vexlor" after the catalogue; each speeder
// copies it, so that it can put its own pilot skin into the copy's materials
// without touching the prototype or any other speeder. Main thread only.

#include "vexlor/archivelocator.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"

#include <string>

class Pilot : public vlx::Model {
public:
    // Loads folder (with or without its trailing backslash) + name +
    // ".vexlor": the last model of the stream, turned from the file's axes
    // into the game's as component models are, becomes the figure; the
    // stream's image parsers read from the folder. std::runtime_error
    // "Pilot::Pilot - Could not find model archive" for a missing file; a
    // file without a model, or whose model has no material, is refused with
    // a std::runtime_error naming the file; the stream's own errors pass
    // through.
    Pilot(const std::string& folder, const std::string& name);
    // A speeder's copy: the model part, with a material group and materials
    // of its own (same names and values, same textures).
    Pilot(const Pilot& other);
    Pilot& operator=(const Pilot&) = delete;
    // A copy deletes its own materials and group; the prototype's objects go
    // with its database.
    ~Pilot() override;

    bool is_copy() const { return _objects.size() == 0; }

private:
    vlx::ObjectDatabase _objects;      // the file's objects; empty in a copy
    vlx::FileArchiveLocator _locator;  // the pilot folder; empty in a copy
};
