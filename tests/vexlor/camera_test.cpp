/*
 * Exercises how Camera turns its world placement and lens fields (fov, aspect, near_plane,
 * far_plane) into the view matrix, projection matrix and frustum, and how Frustum tests spheres
 * and boxes and is moved by a matrix. Derived state is only valid after update_transforms,
 * update_view, update_projection and update_frustum have run in that order, which refresh wraps.
 * Later tests cover aim_object, copying, and the stream format, which stores the lens fields but
 * rebuilds the projection, frustum and dirty bits after loading.
 */
#include "vexlor/camera.h"

#include "scenestream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using vlx::Camera;
using vlx::Frustum;
using vlx::Matrix4;
using vlx::Object3D;
using vlx::Vector3;

namespace {

// The per-frame order every renderer follows.
void refresh(Camera& camera)
{
    // Each stage reads what the stage before it produced, so the calls run in this order. One test
    // below calls update_frustum without update_projection, which shows the frustum does not
    // depend on the projection.
    camera.update_transforms();
    camera.update_view();
    camera.update_projection();
    camera.update_frustum();
}

// Camera-space depth after the projection and the division by w.
float depth_of(const Camera& camera, float view_z)
{
    const Matrix4& p = camera.projection;
    // On the axis, x and y are zero, so only elements 10 and 14 (for z) and 11 and 15 (for w) of
    // the projection matter. The tests pass positive distances, so depth is counted as positive in
    // front of the camera.
    const float z = view_z * p.m[10] + p.m[14];
    const float w = view_z * p.m[11] + p.m[15];
    return z / w;
}

std::vector<Vector3> box_corners(const Vector3& lo, const Vector3& hi)
{
    std::vector<Vector3> corners;
    // Bit 0 of i picks the x side, bit 1 the y side and bit 2 the z side. For example, i = 5
    // (binary 101) gives (hi.x, lo.y, hi.z). The eight values of i give each corner once.
    for (int i = 0; i < 8; ++i)
        corners.push_back(Vector3{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    return corners;
}

}  // namespace

TEST(Camera, DefaultsAndConstruction)
{
    Camera camera;
    EXPECT_FLOAT_EQ(camera.fov, 0.7853982f);
    EXPECT_FLOAT_EQ(camera.reserved, 160.0f);
    EXPECT_FLOAT_EQ(camera.near_plane, 10.0f);
    EXPECT_FLOAT_EQ(camera.far_plane, 1000.0f);
    EXPECT_FLOAT_EQ(camera.aspect, 4.0f / 3.0f);
    // A new camera has every dirty bit set and an all-zero projection, so nothing derived is valid
    // until the first refresh.
    EXPECT_EQ(camera.dirty, 0xFFFFFFFFu);
    EXPECT_EQ(camera.class_id(), 0x46BF31A7u);
    EXPECT_EQ(camera.type_id(), 0x0FFCD100u);
    for (float e : camera.projection.m)
        EXPECT_EQ(e, 0.0f);
}

TEST(Camera, ViewLooksAlongMinusZ)
{
    Camera camera;
    refresh(camera);
    // Identity world: the view is the identity with row 2 negated.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(camera.view.m[i], i == 10 ? -1.0f : Matrix4::identity().m[i]) << i;
    // A point 100 units ahead on -z lands at view z = +100, so view space counts depth as positive
    // in front of the camera.
    const Vector3 ahead = vlx::transform_point(Vector3{0, 0, -100}, camera.view);
    EXPECT_FLOAT_EQ(ahead.z, 100.0f);

    // A moved and turned camera: placed at (5, 0, 0) looking toward +x.
    camera.position = Vector3{5, 0, 0};
    camera.look_at(Vector3{100, 0, 0}, Vector3{0, 1, 0});
    camera.mark_dirty();
    refresh(camera);
    // The point (55, 0, 0) is 50 units in front of an eye at x = 5, so it lies on the view axis at
    // depth 50.
    const Vector3 v = vlx::transform_point(Vector3{55, 0, 0}, camera.view);
    EXPECT_NEAR(v.x, 0.0f, 1e-4f);
    EXPECT_NEAR(v.z, 50.0f, 1e-4f);
    float x = 1, y = 1;
    // The outputs start at 1, so the check at 0 proves project overwrote them.
    camera.project(Vector3{55, 3, 0}, &x, &y);
    EXPECT_NEAR(x, 0.0f, 1e-5f);
    EXPECT_LT(y, 0.0f);   // above the axis is up the screen, y grows downward
    EXPECT_TRUE(camera.frustum.contains_sphere(Vector3{55, 0, 0}, 1));
    // x = -50 is 55 units behind the eye, so even a small sphere there is rejected.
    EXPECT_FALSE(camera.frustum.contains_sphere(Vector3{-50, 0, 0}, 1));
}

TEST(Camera, ProjectionDepthRunsFromZeroAtNearToOneAtFar)
{
    const struct {
        float near_plane, far_plane;
    } cases[] = {{10, 1000}, {0.5f, 20}, {1, 100000}};
    for (const auto& k : cases) {
        Camera camera;
        camera.near_plane = k.near_plane;
        camera.far_plane = k.far_plane;
        camera.update_projection();
        EXPECT_NEAR(depth_of(camera, k.near_plane), 0.0f, 1e-6f);
        EXPECT_NEAR(depth_of(camera, k.far_plane), 1.0f, 1e-5f);
        // For near 10 and far 1000 this is depth 505, which must fall strictly between the two
        // ends.
        const float middle = depth_of(camera, (k.near_plane + k.far_plane) * 0.5f);
        EXPECT_GT(middle, 0.0f);
        EXPECT_LT(middle, 1.0f);
    }
}

TEST(Camera, FieldOfViewIsHorizontal)
{
    for (float aspect : {4.0f / 3.0f, 2.0f}) {
        Camera camera;
        camera.fov = 1.2f;
        camera.aspect = aspect;
        refresh(camera);
        // Half the opening angle is 0.6. A point at x = 100t and depth 100 lies on the right edge
        // and projects to x = 1 for both aspects, so fov sets the horizontal opening.
        const float t = std::tan(0.6f);
        float x = 0, y = 0;
        // A point on the right edge of the horizontal opening.
        camera.project(Vector3{100 * t, 0, -100}, &x, &y);
        EXPECT_NEAR(x, 1.0f, 1e-5f);
        EXPECT_NEAR(y, 0.0f, 1e-5f);
        // The top edge: tan of the vertical half opening is t / aspect.
        camera.project(Vector3{0, 100 * t / aspect, -100}, &x, &y);
        // The top edge comes out at -0.75 for both aspects: the vertical opening shrinks with the
        // aspect, and project maps that edge to -0.75, not -1.
        EXPECT_NEAR(y, -0.75f, 1e-5f);
        camera.project(Vector3{0, 0, -50}, &x, &y);
        EXPECT_NEAR(x, 0.0f, 1e-6f);
        EXPECT_NEAR(y, 0.0f, 1e-6f);
    }
}

TEST(Camera, FrustumVerticalOpeningFollowsTheAspect)
{
    // (aspect, expected vertical tangent factor); a bad aspect keeps 4:3.
    const struct {
        float aspect;
        float vertical;
    } cases[] = {{2.0f, 0.5f}, {4.0f / 3.0f, 0.75f}, {0.5f, 2.0f}, {0.0f, 0.75f}, {-1.0f, 0.75f},
                 {std::nanf(""), 0.75f}};
    for (const auto& k : cases) {
        Camera camera;
        camera.aspect = k.aspect;
        camera.update_transforms();
        camera.update_view();
        camera.update_frustum();
        const float t = std::tan(camera.fov * 0.5f);
        // Spheres of radius 0.1 placed 0.5 inside and 0.5 outside the top and bottom planes, at
        // depth 100, bracket the opening.
        const float top = 100 * k.vertical * t;
        // Just inside and just outside the top and bottom planes at 100 units.
        EXPECT_TRUE(camera.frustum.contains_sphere(Vector3{0, top - 0.5f, -100}, 0.1f)) << k.aspect;
        EXPECT_FALSE(camera.frustum.contains_sphere(Vector3{0, top + 0.5f, -100}, 0.1f)) << k.aspect;
        EXPECT_TRUE(camera.frustum.contains_sphere(Vector3{0, -top + 0.5f, -100}, 0.1f)) << k.aspect;
        EXPECT_FALSE(camera.frustum.contains_sphere(Vector3{0, -top - 0.5f, -100}, 0.1f)) << k.aspect;
    }
}

TEST(Camera, ProjectionAndFrustumAgreeOnTheVerticalOpening)
{
    Camera camera;
    camera.aspect = 2.0f;
    refresh(camera);
    const float t = std::tan(camera.fov * 0.5f);
    // For aspect 2, the y scale is 2 / t. So the top edge height 100t/2, times 2/t, divided by the
    // depth 100, comes to exactly 1.
    EXPECT_FLOAT_EQ(camera.projection.m[5], 2.0f / t);
    // A point on the frustum's top edge projects to the top of clip space.
    const Vector3 top{0, 100 * t / 2.0f, -100};
    const float y = top.y * camera.projection.m[5] / 100.0f;
    EXPECT_NEAR(y, 1.0f, 1e-5f);
    EXPECT_TRUE(camera.frustum.contains_sphere(Vector3{0, top.y - 0.5f, -100}, 0.1f));
    EXPECT_FALSE(camera.frustum.contains_sphere(Vector3{0, top.y + 0.5f, -100}, 0.1f));
}

TEST(Frustum, SphereTest)
{
    Camera camera;
    refresh(camera);
    // The default lens gives near 10, far 1000 and a 4:3 vertical factor of 0.75, which the "below
    // the opening" case uses.
    const float t = std::tan(camera.fov * 0.5f);
    const struct {
        const char* what;
        Vector3 centre;
        float radius;
        bool inside;
    } cases[] = {
        {"ahead", {0, 0, -100}, 1, true},
        {"behind", {0, 0, 100}, 1, false},
        {"before near", {0, 0, -3}, 1, false},
        {"straddles near", {0, 0, -9}, 2, true},
        {"4 beyond far, radius 5", {0, 0, -1004}, 5, true},
        {"6 beyond far, radius 5", {0, 0, -1006}, 5, false},
        {"right of the opening", {200 * t + 10, 0, -200}, 1, false},
        {"straddles the left side", {-200 * t, 0, -200}, 1, true},
        {"below the opening", {0, -200 * 0.75f * t - 10, -200}, 1, false},
    };
    // The spheres straddling the near, far and left planes count as inside: a sphere is rejected
    // only when it lies wholly beyond one plane. For example, centre -9 with radius 2 reaches -11,
    // past the near plane at 10.
    for (const auto& k : cases)
        EXPECT_EQ(camera.frustum.contains_sphere(k.centre, k.radius), k.inside) << k.what;
}

TEST(Frustum, BoxTest)
{
    Camera camera;
    refresh(camera);
    const struct {
        const char* what;
        Vector3 lo, hi;
        bool inside;
    } cases[] = {
        {"inside", {-1, -1, -101}, {1, 1, -99}, true},
        {"behind the camera", {-1, -1, 5}, {1, 1, 7}, false},
        {"straddles the far plane", {-1, -1, -1010}, {1, 1, -990}, true},
        {"corners exactly on the far plane", {-1, -1, -1000}, {1, 1, -1000}, true},
        {"beyond the far plane", {-1, -1, -1020}, {1, 1, -1001}, false},
        {"wholly left", {-500, -1, -101}, {-400, 1, -99}, false},
    };
    for (const auto& k : cases) {
        const std::vector<Vector3> corners = box_corners(k.lo, k.hi);
        // A box whose corners lie exactly on the far plane is accepted, so the box test treats the
        // plane itself as inside.
        EXPECT_EQ(camera.frustum.contains_box(corners.data()), k.inside) << k.what;
    }
    EXPECT_TRUE(camera.frustum.contains_always());
}

TEST(Frustum, TransformMovesPointsAndTurnsNormals)
{
    Frustum f;
    f.set(1, 10, 1, 1);
    Matrix4 m = Matrix4::identity();
    // Rows (0,1,0) and (-1,0,0) make a quarter turn about z that sends x to y. The translation
    // moves everything 7 along z.
    m.set_row(0, Vector3{0, 1, 0});
    m.set_row(1, Vector3{-1, 0, 0});
    m.set_translation(Vector3{0, 0, 7});
    f.transform(m);
    const vlx::FrustumPlane& near_plane = f.planes[Frustum::kNear];
    // The near plane point starts at z = -1, so the translation by 7 places it at 6. The normal is
    // only turned, and a turn about z leaves its z part at -1.
    EXPECT_FLOAT_EQ(near_plane.point.z, 6.0f);
    EXPECT_FLOAT_EQ(near_plane.normal.z, -1.0f);
    const vlx::FrustumPlane& right = f.planes[Frustum::kRight];
    const float s = std::sqrt(0.5f);
    EXPECT_NEAR(right.normal.x, 0.0f, 1e-6f);   // (-s, 0, -s) turned: x goes to y
    EXPECT_NEAR(right.normal.y, -s, 1e-6f);
    EXPECT_NEAR(right.normal.z, -s, 1e-6f);
    // The right plane passes through the apex at the origin, so only the translation moves its
    // point, to z = 7.
    EXPECT_FLOAT_EQ(right.point.z, 7.0f);
}

TEST(Camera, AimObjectLooksFromEyeTowardTarget)
{
    const struct {
        Vector3 eye, target;
    } cases[] = {
        {{0, 0, 10}, {0, 0, 0}},
        {{10, 0, 0}, {0, 0, 0}},
        {{3, 40, -7}, {-20, 5, 30}},
    };
    for (const auto& k : cases) {
        Camera camera;
        vlx::aim_object(camera, k.eye, k.target, 0.0f);
        // aim_object leaves the camera stale, so a refresh is needed before the view, projection
        // or frustum reflect the new aim.
        EXPECT_TRUE(camera.is_stale());
        EXPECT_EQ(camera.position.x, k.eye.x);
        refresh(camera);
        // The turn of 3.14 instead of pi leaves the aim off by 0.0016 radians.
        float x = 1, y = 1;
        camera.project(k.target, &x, &y);
        EXPECT_NEAR(x, 0.0f, 0.01f);
        EXPECT_NEAR(y, 0.0f, 0.01f);
        const Vector3 world = camera.world_matrix.translation();
        EXPECT_NEAR(world.x, k.eye.x, 1e-4f);
        EXPECT_NEAR(world.y, k.eye.y, 1e-4f);
        EXPECT_NEAR(world.z, k.eye.z, 1e-4f);
        // This point lies as far behind the eye as the target lies in front, so the frustum must
        // reject it.
        const Vector3 behind = k.eye + (k.eye - k.target);
        EXPECT_FALSE(camera.frustum.contains_sphere(behind, 0.1f));
    }
}

TEST(Camera, CopyTakesEveryFieldButNoParent)
{
    Object3D parent;
    Camera source;
    source.fov = 1.0f;
    source.reserved = 7.0f;
    source.near_plane = 2.0f;
    source.far_plane = 30.0f;
    source.aspect = 1.5f;
    refresh(source);
    // set_parent adds source to parent's children. The copy does not join the parent, which the
    // final child count of 1 confirms.
    Object3D::set_parent(&source, &parent);
    Camera copy(source);
    EXPECT_EQ(copy.parent, nullptr);
    EXPECT_EQ(copy.fov, 1.0f);
    EXPECT_EQ(copy.reserved, 7.0f);
    EXPECT_EQ(copy.near_plane, 2.0f);
    EXPECT_EQ(copy.far_plane, 30.0f);
    EXPECT_EQ(copy.aspect, 1.5f);
    EXPECT_EQ(copy.projection.m[10], source.projection.m[10]);
    // The copied far plane sits at -30, matching the source's far distance of 30, so the frustum
    // is copied with the lens.
    EXPECT_EQ(copy.frustum.planes[Frustum::kFar].point.z, -30.0f);
    EXPECT_EQ(parent.children.size(), 1u);
}

TEST(CameraStream, LensRoundTripsAndDerivedStateIsNotStored)
{
    // Registering the class id lets load_stream create a Camera for the record.
    vlx::ObjectFactory::instance().register_class(Camera::kClassId, vlx::create_object<Camera>);
    auto* camera = new Camera;
    camera->set_name("chase");
    camera->fov = 1.1f;
    camera->reserved = 42.0f;
    camera->near_plane = 0.25f;
    camera->far_plane = 5000.0f;
    camera->aspect = 1.6f;
    camera->position = Vector3{1, 2, 3};
    refresh(*camera);
    const scenetest::Bytes bytes = scenetest::save_stream({camera});
    // Twenty of these bytes fit the five lens floats at four bytes each. No room is left for the
    // projection, frustum or dirty bits.
    EXPECT_EQ(bytes.size(), 4u + 12 + 6 + 144 + 20);

    vlx::ObjectDatabase database;
    scenetest::load_stream(bytes, database);
    auto* loaded = dynamic_cast<Camera*>(database[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->name(), "chase");
    EXPECT_EQ(loaded->fov, 1.1f);
    EXPECT_EQ(loaded->reserved, 42.0f);
    EXPECT_EQ(loaded->near_plane, 0.25f);
    EXPECT_EQ(loaded->far_plane, 5000.0f);
    EXPECT_EQ(loaded->aspect, 1.6f);
    EXPECT_EQ(loaded->position.z, 3.0f);
    // Derived state is not read back: the projection is zero and every dirty bit is set until the
    // next refresh.
    EXPECT_EQ(loaded->projection.m[0], 0.0f);
    EXPECT_EQ(loaded->dirty, 0xFFFFFFFFu);

    // A payload short of its last lens float fails in the archive.
    scenetest::Bytes cut = bytes;
    // Lowering the payload length by one keeps the stream framing consistent, so the failure comes
    // from reading the last lens float rather than from a truncated record header.
    cut.resize(cut.size() - 1);
    cut[12] -= 1;   // the record's payload length
    vlx::ObjectDatabase bad;
    EXPECT_THROW(scenetest::load_stream(cut, bad), std::runtime_error);
}
