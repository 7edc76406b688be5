// The device's render-target switch on Mesa's pixel buffers: drawing goes
// into the target with the target's whole area as viewport, viewport calls
// are ignored meanwhile, and switching back restores the window's drawable
// and the viewport set before.

#include "displayfixture.h"
#include "vexlor/ogldriver/oglcapabilities.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/ogldriver/oglentrypoints.h"
#include "vexlor/ogldriver/oglresourcemanager.h"
#include "vexlor/ogldriver/ogltexture.h"
#include "vexlor/texture.h"

#include <gtest/gtest.h>

#include <array>

namespace {

const bool kDisplay = test::DisplayEnvironment::registered();

class OGLRenderTargetSwitch : public test::OGLDisplayFixture {
protected:
    static std::array<GLint, 4> viewport()
    {
        std::array<GLint, 4> v{};
        vlx::gl.glGetIntegerv(GL_VIEWPORT, v.data());
        return v;
    }
};

TEST_F(OGLRenderTargetSwitch, TargetTakesTheDrawingAndTheWindowGetsItsViewportBack)
{
    ASSERT_NE(device->capabilities(), nullptr);
    ASSERT_TRUE(device->capabilities()->use_pbuffer) << "Mesa under Xvfb offers GLX 1.3 pixel buffers";
    const vlx::OGLXDrawable window = vlx::gl.glXGetCurrentDrawable();
    ASSERT_EQ(window, device->main_drawable());

    device->set_viewport(0.0f, 0.5f, 1.0f, 0.5f);   // the lower half
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 640, 240}));

    vlx::SimpleRenderTarget target(640, 480);
    device->set_render_target(&target);
    auto* copy = dynamic_cast<vlx::OGLSimpleRenderTarget*>(device->resources().get_texture(&target));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->usable());
    EXPECT_NE(vlx::gl.glXGetCurrentDrawable(), window) << "drawing goes into the pixel buffer";
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 1024, 512})) << "the target's whole area";

    device->set_viewport(0.0f, 0.0f, 0.25f, 0.25f);   // ignored while the target is bound
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 1024, 512}));

    device->set_render_target(nullptr);
    EXPECT_EQ(vlx::gl.glXGetCurrentDrawable(), window);
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 640, 240})) << "the viewport from before, not the ignored one";
    EXPECT_EQ(vlx::gl.glGetError(), GLenum(GL_NO_ERROR));

    // A second switch without a target changes nothing.
    device->set_render_target(nullptr);
    EXPECT_EQ(vlx::gl.glXGetCurrentDrawable(), window);
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 640, 240}));
}

}  // namespace
