// Opening the video mode when the display offers no 24-bit depth buffer:
// the device retries with 16 bits and refuses to draw in such a window, or
// reports that no mode opened at all. No X server here lacks 24-bit depth
// buffers, so this program stands between the device and SDL: its own
// SDL_GL_SetAttribute and SDL_SetVideoMode (found before SDL's at link time)
// note the depth asked for and refuse the ones a case names, and pass
// everything else on to SDL.

#include "displayfixture.h"

#include <SDL/SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct VideoModeGate {
    std::set<int> refused_depths;
    std::vector<int> attempts;   // depth-buffer sizes of the SetVideoMode calls
    int depth = 0;
};

VideoModeGate gate;

template <class F>
F next_definition(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int SDL_GL_SetAttribute(SDL_GLattr attribute, int value)
{
    static const auto real = next_definition<int (*)(SDL_GLattr, int)>("SDL_GL_SetAttribute");
    if (attribute == SDL_GL_DEPTH_SIZE)
        gate.depth = value;
    return real(attribute, value);
}

extern "C" SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    static const auto real = next_definition<SDL_Surface* (*)(int, int, int, Uint32)>("SDL_SetVideoMode");
    gate.attempts.push_back(gate.depth);
    if (gate.refused_depths.count(gate.depth) != 0) {
        SDL_SetError("no visual with a %d-bit depth buffer", gate.depth);
        return nullptr;
    }
    return real(width, height, bpp, flags);
}

namespace {

const bool display_registered = test::DisplayEnvironment::registered();

class OGLVideoMode : public test::OGLDisplayFixture {
protected:
    void TearDown() override
    {
        gate = VideoModeGate{};
        test::OGLDisplayFixture::TearDown();
    }
};

TEST_F(OGLVideoMode, WithoutTwentyFourBitDepthTheModeIsRefused)
{
    const struct {
        std::set<int> refused;
        const char* message;
    } cases[] = {
        {{24}, "16bpp not supported."},
        {{24, 16}, "Could not set video mode."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        gate.refused_depths = c.refused;
        gate.attempts.clear();
        try {
            open(800, 600);
            ADD_FAILURE() << "the mode was taken";
        } catch (const vlx::OGLCallFailedException& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
            EXPECT_EQ(e.error_code(), 0);
        }
        EXPECT_EQ(gate.attempts, (std::vector<int>{24, 16}));

        // A display that offers 24 bits again gives a working window.
        gate.refused_depths.clear();
        open(640, 480);
        device->set_viewport(0, 0, 1, 1);
        device->set_clear_color(0x00305070);
        device->begin_scene();
        device->clear(3);
        device->end_scene();
        const std::string shot = screenshot();
        device->present();
        ASSERT_EQ(shot.size(), 18u + 640u * 480u * 3u);
        const test::Pixel p = test::pixel_at(shot, 320, 240);
        EXPECT_EQ(p.r, 0x70);
        EXPECT_EQ(p.g, 0x50);
        EXPECT_EQ(p.b, 0x30);
    }
}

}  // namespace
