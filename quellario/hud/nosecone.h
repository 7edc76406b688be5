#pragma once
// The front of the player's own speeder in the cockpit view: a small model
// from "Speeders\Shared\nosecone.vexlor" carried along with the speeder and
// drawn in a scene of its own, with the file's camera when it brings one.
// The head-up display embeds it, moves it every frame and draws it first in
// its cockpit view; the race switches it on and off with the camera. Main
// thread only.

#include "vexlor/archivelocator.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/vector.h"

class SpeederController;
class Track;

namespace vlx {
class Camera;
class Object3D;
class RenderDevice;
}  // namespace vlx

class NoseCone {
public:
    // Loads the model and lends it the track's "LightSet:All Lights".
    // std::runtime_error "Could not find nosecone.vexlor" for a missing file
    // and "No nose cone model found!" for a file without "NOSE_CONE_PARENT";
    // the stream's own errors pass through. Needs the SpeederContext.
    NoseCone(Track& track, const SpeederController* player);
    NoseCone(const NoseCone&) = delete;
    NoseCone& operator=(const NoseCone&) = delete;

    // Places the model at the player's speeder; nothing without a player.
    void update();
    // Draws the model in a scene of its own while enabled: ends the caller's
    // scene and opens a new one afterwards, and leaves the fog on.
    void render(vlx::RenderDevice& device);

    vlx::Object3D* parent() const { return _parent; }
    vlx::Camera* camera() const { return _camera; }
    const vlx::Vector3& offset() const { return _offset; }

    Track* _track;
    const SpeederController* _player;   // set by the race at its start
    bool _enabled = true;

private:
    vlx::Object3D* _parent = nullptr;   // "NOSE_CONE_PARENT", into _database
    vlx::Camera* _camera = nullptr;
    vlx::FileArchiveLocator _locator;   // before the database whose parsers read through it
    vlx::ObjectDatabase _database;
    vlx::Vector3 _offset;
};
