#pragma once
// The radar: a vertical strip at the left edge of the cockpit view. The
// player's speeder is a pulsing blip in its middle; the other racers (with
// their names), the checkpoints and the start-and-finish point sit above or
// below it by their distance along the player's own z axis, fading out
// towards the ends of the strip. Whatever lies more than about 20000 cm to
// the side or above or below is drawn transparent.
//
// The head-up display embeds it, sets its colours and calls update every
// frame and render in the cockpit view; the race sets _player at its start.
// Sprites and texts are made only when the number of racers or checkpoints
// changes. Main thread only.

#include "quellario/hud/sharedhandle.h"

#include "vexlor/archivelocator.h"
#include "vexlor/frametime.h"
#include "vexlor/imageparser.h"
#include "vexlor/matrix4.h"
#include "vexlor/object3d.h"
#include "vexlor/sprite.h"
#include "vexlor/text.h"
#include "vexlor/texture.h"
#include "vexlor/vector.h"

#include <cstddef>
#include <vector>

class HUDRace;
class SpeederController;

namespace vlx {
class Camera;
class Font;
class RenderDevice;
}  // namespace vlx

class Radar : public vlx::Renderable {
public:
    // race and font are not owned and outlive the radar; player may be null,
    // font may not (vlx::AssertionException). The textures read
    // "radar_blimp", "radar_line", "radar_goal" and "radar_checkpoint" from
    // the HUD's "Textures" folder when the device first needs them.
    Radar(HUDRace* race, SpeederController* player, vlx::Font* font);
    Radar(const Radar&) = delete;
    Radar& operator=(const Radar&) = delete;
    ~Radar();

    // Moves the markers for the player's place; the camera is not read.
    // Nothing without a player or with fewer than two racers.
    void update(vlx::Camera* camera, const vlx::FrameTime& frame);
    // The strip, the goal, the visible checkpoints, the visible blips each
    // followed by its name, and the player's blip on top.
    void render(vlx::RenderDevice& device) override;

    float _pulse = 1.0f;
    float _phase = 0.0f;
    vlx::Sprite _line;
    vlx::Sprite _goal;
    vlx::Sprite _own_blip;
    float _marker_colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float _own_colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float _opponent_colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    HUDRace* _race;                  // not owned
    vlx::FileArchiveLocator _locator;
    SpeederController* _player;      // not owned; set by the race
    vlx::GeneralImageParser _blimp_image;
    vlx::SimpleTexture _blimp_texture;
    vlx::GeneralImageParser _line_image;
    vlx::SimpleTexture _line_texture;
    vlx::GeneralImageParser _goal_image;
    vlx::SimpleTexture _goal_texture;
    vlx::GeneralImageParser _checkpoint_image;
    vlx::SimpleTexture _checkpoint_texture;
    std::vector<SharedHandle<vlx::Sprite>> _checkpoints;
    std::vector<SharedHandle<vlx::Sprite>> _blips;   // one per other racer
    vlx::Font* _font;                                // not owned
    std::vector<SharedHandle<vlx::Text>> _names;     // parallel to _blips

private:
    // New, hidden blips and names for count racers; the old ones released.
    // Should a creation fail, both lists are left empty, so the next update
    // tries again.
    void rebuild_racers(std::size_t count);
    // New, hidden checkpoint sprites for count checkpoints.
    void rebuild_checkpoints(std::size_t count);
    // The other racers still in the race into the slots, in race order, as
    // seen from the player's transform; the slots left over hidden.
    void place_racers(const vlx::Matrix4& player);
};
