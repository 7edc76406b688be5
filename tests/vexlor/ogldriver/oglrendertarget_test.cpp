// Render targets on Mesa under a private Xvfb: the pixel buffer is made
// without an X error ending the process, rendering goes into it, and its
// pixels reach the texture. Before anything is drawn into it, a target
// shows black, never what its memory held before.

#include "../gamefixture.h"
#include "support/testsupport.h"
#include "vexlor/engine.h"
#include "vexlor/ogldriver/oglcapabilities.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/ogldriver/oglentrypoints.h"
#include "vexlor/ogldriver/oglparameterblock.h"
#include "vexlor/ogldriver/oglresourcemanager.h"
#include "vexlor/ogldriver/ogltexture.h"
#include "vexlor/texture.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using RenderTargetTest = test::GameFixture;

TEST_F(RenderTargetTest, PixelBufferStartsBlackAndReceivesRenderingOnMesa)
{
    test::XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.ok());
    test::ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", "1");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    {
        vlx::Engine engine("");
        vlx::OGLRenderDevice device(0, "");
        vlx::OGLParameterBlock block(&device, {{640, 480}}, false);
        block.set_flag(1, 1);
        device.set_parameter_block(block);
        ASSERT_NE(device.capabilities(), nullptr);
        ASSERT_TRUE(device.capabilities()->use_pbuffer);

        vlx::SimpleRenderTarget target(640, 480);
        auto* made = dynamic_cast<vlx::OGLSimpleRenderTarget*>(device.resources().get_texture(&target));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->width(), 1024);
        EXPECT_EQ(made->height(), 512);
        EXPECT_EQ(made->byte_size(), 1024 * 512 * 3);
        ASSERT_TRUE(made->usable());

        made->make_current();
        vlx::gl.glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        vlx::gl.glClear(GL_COLOR_BUFFER_BIT);
        std::array<GLubyte, 4> pixel{};
        vlx::gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        vlx::gl.glReadPixels(900, 500, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        EXPECT_EQ(pixel[0], 255);
        EXPECT_EQ(pixel[1], 0);
        made->copy_to_texture();
        EXPECT_EQ(vlx::gl.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(device.bound_texture(0), nullptr);

        ASSERT_NE(vlx::gl.glXMakeContextCurrent, nullptr);
        EXPECT_TRUE(vlx::gl.glXMakeContextCurrent(device.main_display(), device.main_drawable(),
                                                  device.main_read_drawable(), device.main_context()));
        device.resources().release_texture(&target);
        EXPECT_EQ(device.resources().texture_bytes(), 0);

        // A portal shows its target before the first frame is drawn into it:
        // what it shows then must be black, not the heap's old contents.
        using GetTexImage = void (*)(GLenum, GLint, GLenum, GLenum, void*);
        const auto get_tex_image = reinterpret_cast<GetTexImage>(SDL_GL_GetProcAddress("glGetTexImage"));
        ASSERT_NE(get_tex_image, nullptr);

        // Small targets, so that their first contents come from heap blocks
        // just freed with a bright pattern in them rather than from fresh pages.
        for (const std::int32_t side : {16, 32, 64}) {
            SCOPED_TRACE(side);
            const std::size_t bytes = std::size_t(side) * std::size_t(side) * 3;
            for (int round = 0; round < 4; ++round) {
                std::unique_ptr<std::uint8_t[]> dirty(new std::uint8_t[bytes]);
                std::memset(dirty.get(), 0xC5, bytes);
                volatile std::uint8_t keep = dirty[bytes / 2];
                (void)keep;
            }
            vlx::SimpleRenderTarget target(side, side);
            auto* made = dynamic_cast<vlx::OGLSimpleRenderTarget*>(device.resources().get_texture(&target));
            ASSERT_NE(made, nullptr);
            vlx::gl.glBindTexture(GL_TEXTURE_2D, made->gl_name());
            std::vector<std::uint8_t> texels(std::size_t(made->width()) * std::size_t(made->height()) * 3, 0x77);
            vlx::gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
            get_tex_image(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
            EXPECT_EQ(vlx::gl.glGetError(), GLenum(GL_NO_ERROR));
            EXPECT_TRUE(std::all_of(texels.begin(), texels.end(), [](std::uint8_t b) { return b == 0; }))
                << "first texel " << int(texels[0]) << " of " << made->width() << " x " << made->height();
            device.resources().release_texture(&target);
        }
    }
    // No SDL_Quit: it would unload OpenGL, and the leak check could then no
    // longer tell Mesa's process-long state by its library.
}

}  // namespace
