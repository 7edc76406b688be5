#pragma once
// A screen anchor ties one marker object of the interface model to a screen
// position: each update projects the object's world position through the
// current camera of the rendering environment into GUI coordinates and writes
// it into the anchor's pair. The pair is the AnchorTable entry named by the
// object's name from its sixth character on ("MM-X-QUIT" writes entry QUIT);
// a name that is no entry gets a pair of the anchor's own, read only through
// position(). Several anchors may write one entry; the last update wins.
//
// Anchors are made and owned by InterfaceAnimation; the object belongs to the
// model's object database, which outlives them. Main thread only.

#include "quellario/gui/anchortable.h"

namespace vlx {
class Camera;
class Object3D;
}

// A world point (x, y, z) through the camera's view and projection as last
// computed, in GUI units: x as projected, y as -0.75 times the projected y
// (the GUI's y grows downwards). A point behind the camera is divided all
// the same (mirrored); a clip w of exactly 0 is not divided. in_front tells
// whether the clip w was above 0. Allocates nothing.
AnchorPosition project_to_gui(const vlx::Camera& camera, const float* point, bool* in_front = nullptr);

class ScreenAnchor {
public:
    // Binds object (not owned, never null: vlx::AssertionException). A name
    // shorter than five characters has no anchor name and throws
    // std::out_of_range; the front end checks name lengths before binding.
    // A name of exactly five characters gets an own pair.
    explicit ScreenAnchor(vlx::Object3D* object);
    ScreenAnchor(const ScreenAnchor&) = delete;
    ScreenAnchor& operator=(const ScreenAnchor&) = delete;

    // Brings the object's subtree (from its parent, or itself when it has
    // none) up to date and stores its projection: x as projected, y as -0.75
    // times the projected y (the GUI's y grows downwards). A point behind the
    // camera is divided all the same (mirrored); a clip w of exactly 0 is not
    // divided. Uses the camera's view and projection as last computed.
    // Without a RenderingEnvironment: vlx::AssertionException, the pair
    // unchanged; without a current camera the pair is left unchanged too.
    // Allocates nothing.
    void update();

    // The pair as of the last update ((0, 0) for an own pair never updated).
    AnchorPosition position() const { return *_entry; }

    vlx::Object3D* object() const { return _object; }
    // The table entry written, or -1 for an own pair.
    int entry() const { return _owns_entry ? -1 : _table_entry; }

private:
    AnchorPosition* _entry;     // a table position or &_own_entry; never null
    bool _owns_entry;
    int _table_entry = -1;
    AnchorPosition _own_entry;  // used when the name is in no table entry
    vlx::Object3D* _object;     // not owned
};
