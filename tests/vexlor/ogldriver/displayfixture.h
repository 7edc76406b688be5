#pragma once
// A window on a real OpenGL for the display tests: Mesa's software renderer
// under one private Xvfb for the whole program (SDL video and the OpenGL
// library live once per process), a device per test, and screenshots read
// back as pixels.

#include "gamefixture.h"
#include "vexlor/engine.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/renderatom.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace test {

struct Pixel {
    int b, g, r;
};

// A 24-bit screenshot's pixel (x from the left, y from the bottom).
inline Pixel pixel_at(const std::string& tga, int x, int y)
{
    const int width = std::uint8_t(tga[12]) | std::uint8_t(tga[13]) << 8;
    const std::size_t at = 18 + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
    return {std::uint8_t(tga[at]), std::uint8_t(tga[at + 1]), std::uint8_t(tga[at + 2])};
}

// The process-wide window: Xvfb and SDL video, up from before the first test
// to after the last. SDL stays initialised: unloading Mesa would hide its
// allocations from the leak checker's suppressions.
class DisplayEnvironment : public ::testing::Environment {
public:
    struct Display {
        XvfbDisplay xvfb;
        ScopedEnv software{"LIBGL_ALWAYS_SOFTWARE", "1"};
        bool sdl = SDL_Init(SDL_INIT_VIDEO) == 0;
    };
    void SetUp() override { display() = std::make_unique<Display>(); }
    void TearDown() override { display().reset(); }
    static std::unique_ptr<Display>& display()
    {
        static std::unique_ptr<Display> the_display;
        return the_display;
    }
    // Registers the environment once, however many files ask.
    static bool registered()
    {
        static const bool done = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment) != nullptr;
        return done;
    }
};

// An Engine (reading methods_file, empty: no chains) and a device with a
// 640 x 480 window per test.
class OGLDisplayFixture : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        const auto& display = DisplayEnvironment::display();
        ASSERT_TRUE(display && display->xvfb.ok());
        ASSERT_TRUE(display->sdl) << SDL_GetError();
        engine = std::make_unique<vlx::Engine>(methods_file);
        device = std::make_unique<vlx::OGLRenderDevice>(0, dirs.data());
        open(640, 480);
    }
    void TearDown() override
    {
        device.reset();
        engine.reset();
        GameFixture::TearDown();
    }

    void open(int width, int height)
    {
        auto block = device->create_parameter_block();
        block->from_string(std::to_string(width) + " " + std::to_string(height) + " 0 libGL.so.1");
        device->set_parameter_block(*block);
    }

    std::string screenshot()
    {
        const std::string path = dirs.home() + "/shot.tga";
        device->save_screenshot(path);
        return read_file(path);
    }

    std::size_t count_in_log(const std::string& line) const
    {
        const std::string log = log_text();
        std::size_t n = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++n;
        return n;
    }

    std::string methods_file;
    std::unique_ptr<vlx::Engine> engine;
    std::unique_ptr<vlx::OGLRenderDevice> device;
};

}  // namespace test
