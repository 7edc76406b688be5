#pragma once
// The loaded race track: its object stream at the chosen detail level with
// every named object sorted into its role (power-ups, boxes, obstacles,
// light ramps, grid markers, icon boxes, checkpoint portals, intro cameras,
// fly-bys, animations, zones), the sky box, two zoned scenes (the tube, and
// all other scenery), the fog keys, the description and the checkpoints'
// points on the centre curve.
//
// Built once per race request from the track's name and lives while its
// races are built, run and restarted; the race registers its volumes
// (classify_object), updates its animations and draws it each frame
// (render_frame). The lists are public data for their readers. Needs the
// SpeederContext (options, render device), the Engine and, to draw, the
// RenderingEnvironment. Main thread only.

#include "quellario/track/camerapath.h"
#include "quellario/track/physicalobject.h"
#include "quellario/track/speedertrack.h"
#include "quellario/track/splitscene.h"
#include "quellario/track/trackcurve.h"
#include "quellario/track/trackdescription.h"
#include "quellario/track/trackfog.h"
#include "quellario/track/volumes.h"
#include "vexlor/archivelocator.h"
#include "vexlor/matrix4.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/texture.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class SkyBox;

namespace vlx {
class Camera;
class Controller;
class LightSet;
class Material;
class Model;
class ProgressMeter;
class RenderDevice;
class ScenePartition;
struct RenderAtom;
}  // namespace vlx

class Track : public PhysicalObject, public SpeederTrack {
public:
    // Values of _pass: what render_pass draws.
    static constexpr std::int32_t pass_track = 0;      // the tube with the speeders
    static constexpr std::int32_t pass_scenery = 1;    // sky and scenery
    static constexpr std::int32_t pass_all = 2;        // both, sky first

    // Loads "Tracks\<F>\<F>-low|medium|high.vexlor" (F the file name of the
    // track's name) at the level of detail the options give. Throws
    // std::runtime_error "Track::Track - Could not find <F><suffix>" for a
    // missing stream, "Track::Track - Could not find fog.txt", the
    // description's errors, and (naming the file) for a stream without a
    // usable centre curve; the stream's own errors pass through. meter may
    // be null.
    Track(const std::string& name, vlx::ProgressMeter* meter);
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;
    ~Track();

    // Registers the collision volumes of the power-ups, score gates and
    // obstacles with the race's system (owner: the track) and hides their models.
    void classify_object(CollisionSystem& system);
    // Frees the stream's vertex data once the device holds its own copies.
    void release_vertex_data();
    // Fog and clear colour for the followed speeder's curve position.
    void update_fog(vlx::RenderDevice& device, float position);

    // The checkpoint portal nearest the camera, when it lies in a drawn zone;
    // both scenes clip at its plane.
    void find_closest_checkpoint();
    // Draws what _pass selects (transforms brought up to date first).
    void render_pass(vlx::RenderDevice& device);
    // Whether the portals draw with the portal shader; otherwise they are
    // switched to their see-through fallback.
    bool uses_render_target();
    // The track's part of a race frame, after find_closest_checkpoint and the
    // scenes' offscene_update: the portal view into the render target when a
    // portal is in sight and the shader exists, then the window's view; each
    // rendering as two scenes (sky and scenery, then the tube). Leaves the
    // fog on.
    void render_frame(vlx::RenderDevice& device);

    // SpeederTrack: the zone tests of the speeders and the description.
    const TrackCurve& curve() const override { return _curve; }
    bool in_cooler_zone(const vlx::Vector3& p) const override;
    bool in_booster_zone(const vlx::Vector3& p) const override;
    bool in_slowdown_box(const vlx::Vector3& p) const override;
    bool in_money_zone(const vlx::Vector3& p) const override;
    DescriptionCursor trigger_description(const DescriptionCursor& cursor, DescriptionTarget& racer,
                                          const vlx::FrameTime& frame) override;

    // The number of segments of one lap (the first path's).
    int lap_segments() const;
    // The length of one lap along the centre curve (the first path's), in cm.
    float lap_length() const;
    const std::string& file_name() const { return _file_name; }

    std::vector<FogKey> _fog_keys;
    std::vector<vlx::Camera*> _intro_cameras;
    std::set<CameraPath*, CameraPathLess> _camera_paths;   // owned
    vlx::FileArchiveLocator _media_locator;
    TrackCurve _curve;
    std::vector<vlx::Controller*> _animations;
    std::unique_ptr<TrackDescription> _description;
    vlx::ObjectDatabase _objects;
    std::unique_ptr<SkyBox> _sky_box;
    vlx::SimpleRenderTarget _render_target;
    std::vector<vlx::Model*> _checkpoint_models;
    vlx::Material* _checkpoint_material = nullptr;
    vlx::Model* _closest_checkpoint = nullptr;
    std::vector<vlx::RenderAtom*> _checkpoint_atoms;
    vlx::LightSet* _all_lights = nullptr;
    vlx::Object3D _root;
    std::vector<SphereVolume> _cooler_volumes;
    std::vector<SphereVolume> _booster_volumes;
    std::vector<OBBVolume> _despeed_boxes;
    std::vector<OBBVolume> _money_zones;
    std::vector<char> _money_zone_codes;
    std::vector<vlx::Model*> _obstacles;
    std::vector<vlx::Model*> _b_light_ramps;
    std::vector<vlx::Model*> _c_light_ramps;
    std::vector<vlx::Model*> _suck_boxes;
    std::vector<vlx::Matrix4> _c_icon_boxes;
    std::vector<vlx::Matrix4> _b_icon_boxes;
    std::vector<vlx::Matrix4> _icon_boxes;
    std::vector<vlx::Matrix4> _h_icon_boxes;
    std::vector<vlx::Matrix4> _x_icon_boxes;
    std::vector<vlx::Matrix4> _i_icon_boxes;
    std::vector<vlx::Model*> _speeder_dummies;
    std::vector<vlx::Vector3> _checkpoint_positions;
    SplitScene _track_scene;
    SplitScene _scenery_scene;
    std::vector<std::unique_ptr<vlx::ScenePartition>> _zones;
    std::int32_t _pass = pass_all;

private:
    void load_sky(const std::string& name);
    void sort_object(vlx::PersistentObject* object);
    void sort_model(vlx::Model& model);
    void add_checkpoint_model(vlx::Model& model);
    void split_zone(vlx::ScenePartition& zone);
    void check_curve() const;
    void place_checkpoints();
    CameraPath& camera_path(const std::string& name);
    void set_clip_modes(std::int32_t mode);
    void draw_view(vlx::RenderDevice& device, bool clear);

    std::string _file_name;   // F
};
