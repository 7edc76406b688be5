#pragma once
// CameraMan: directs the race camera. It owns the current race camera (a
// CameraController kind chosen by camera type) and the race's head-up
// display. Every frame it updates the display, lets the camera place the
// camera object and, with "Game Options.Shake Camera" on, shakes the camera
// by a small random turn that grows with the followed speeder's speed. It
// draws the display. The race and the tutorial script switch kinds by type
// through set_camera; a switch keeps the followed controller. The tutorial
// script shows its texts through show_text.
//
// Camera types: 0 inactive (the camera freezes, the display neither
// updates nor draws), 1 inside, 2 near chase, 3 far chase, 4 spinning,
// 5 waiting for the start, 6 arcade finish, 7 finish.
//
// The race builds one per race start with type 1 and no followed
// controller, sets the followed controller through _camera before the
// first frame, and lists the camera man both as a controller and as a
// renderable. The race, the camera object and the font outlive it. Needs
// the SpeederContext (the shake option, the display). Main thread only;
// only set_camera allocates.

#include "quellario/hud/hud.h"
#include "quellario/race/cameracontroller.h"
#include "quellario/track/cameraswitch.h"
#include "quellario/track/textboard.h"
#include "vexlor/controller.h"
#include "vexlor/object3d.h"

#include <cstdint>
#include <memory>

class HUDRace;
class SpeederController;

namespace vlx {
class BezierPath;
class Camera;
class Font;
class RenderDevice;
}  // namespace vlx

class CameraMan : public vlx::Controller, public vlx::Renderable, public CameraSwitch, public TextBoard {
public:
    // Builds the display over race, font and followed, then the first camera
    // by type (1 to 6; 2 and 3 get the track's guide curve; type 1 hides the
    // followed speeder). Any other type builds no camera. The display's view
    // mode is left at its start, 0. The display's errors pass through.
    CameraMan(HUDRace& race, vlx::Camera& camera, vlx::Font& font, std::int32_t type,
              SpeederController* followed);
    CameraMan(const CameraMan&) = delete;
    CameraMan& operator=(const CameraMan&) = delete;
    // The display goes first, then the camera (the members' order).
    ~CameraMan() override;

    // Nothing while the type is 0; otherwise the display, the camera and
    // the shake, in that order.
    void update(const vlx::FrameTime& frame) override;
    // The display, while the type is not 0 and the display is visible.
    void render(vlx::RenderDevice& device) override;
    // Builds a fresh camera of type 1 to 7 for the same camera object and
    // followed controller (also for the current type: its motion restarts),
    // sets the followed speeder's hidden flag and the display's view mode
    // as the type asks, and stores the type. Other values are only stored.
    void set_camera(int type) override;
    // Appends text to the message list of the display's player, which the
    // display shows until seconds of the engine timer have passed; nothing
    // before the race gave the display its player.
    void show_text(const std::string& text, float seconds) override;

    HUDRace* _race;                              // not owned
    std::unique_ptr<CameraController> _camera;   // null only when built with a type outside 1 to 6
    std::int32_t _type;
    HUD _hud;                                    // destroyed before _camera

private:
    // A camera of type 1 to 7 (null for others), with the guide curve for 2 and 3.
    std::unique_ptr<CameraController> build(int type, vlx::Camera& camera, SpeederController* followed) const;
    // The first path of the track's centre curve; null when the track has none.
    const vlx::BezierPath* guide_curve() const;
    // The shake of one frame: always six draws of vlx::rand.
    void shake();

    // What set_camera builds from while there is no camera yet.
    vlx::Camera* _camera_object;         // not owned
    SpeederController* _first_followed;  // not owned; may be null
};
