/*
 * Starts an engine and an OpenGL device on ProgramStubGL's recorded entry points, so a test can
 * drive vertex and pixel programs and then read the GL calls back as text. start must come first:
 * it installs the stub, then sets the extension string and the texture-unit count, builds and
 * initializes the device, and clears the call log so that only the test's own calls remain.
 * uploaded() flushes the device's local parameters and turns the recorded upload lines into a map
 * from register to values. FixedLayout describes fixed channels for three vertices, and
 * MatrixSource hands out each parameter group only while its flag is set.
 */
#pragma once
// The program tests' fixture: an engine and an OpenGL device started on the
// recording stub, a fixed-layout geometry producer and a source that answers
// transforms, lights and a perturbation matrix.

#include "programstubgl.h"

#include "../gamefixture.h"
#include "vexlor/assertion.h"
#include "vexlor/engine.h"
#include "vexlor/geometry.h"
#include "vexlor/light.h"
#include "vexlor/matrix4.h"
#include "vexlor/ogldriver/oglcapabilities.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/ogldriver/oglfixedfunctionshader.h"
#include "vexlor/ogldriver/oglpixelshader.h"
#include "vexlor/ogldriver/oglvertexshader.h"
#include "vexlor/shaderparameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace programtest {

using test::ProgramStubGL;
using vlx::ChannelUsage;
using vlx::ElementType;
using vlx::VertexChannel;

// Same "0x%lx" format as the stub's recorder, so expected strings compare equal to recorded lines.
inline std::string hex(unsigned long v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%lx", v);
    return text;
}

class FixedLayout : public vlx::GeometryProducer {
public:
    explicit FixedLayout(std::vector<VertexChannel> channels) : _channels(std::move(channels)) {}
    std::uint32_t class_id() const override { return 0x7e570001u; }
    void describe(std::vector<VertexChannel>& channels, std::int32_t& vertex_count) const override
    {
        channels = _channels;
        // Every layout reports three vertices, whatever its channels are.
        vertex_count = 3;
    }
    // Writes nothing; the channel layout is all these tests look at.
    void produce(void*, std::int32_t, std::int32_t) override {}

private:
    std::vector<VertexChannel> _channels;
};

class MatrixSource : public vlx::ShaderParameterSource, public vlx::TransformSP, public vlx::LightSP,
                     public vlx::PerturbationSP {
public:
    // Each group accessor returns this object only while its flag is set, so a test hides a group
    // by clearing the flag.
    vlx::TransformSP* transform() override { return has_transform ? this : nullptr; }
    vlx::LightSP* light() override { return has_light ? this : nullptr; }
    vlx::PerturbationSP* perturbation() override { return has_perturbation ? this : nullptr; }
    const vlx::Matrix4* world() override { return &world_m; }
    const vlx::Matrix4* view() override { return &view_m; }
    const vlx::Matrix4* projection() override { return &projection_m; }
    const std::vector<vlx::Light*>* lights() override { return &light_list; }
    const float* color1() override { return white; }
    const float* color2() override { return white; }
    float alpha() override { return 0.5f; }
    float value() override { return 0.0f; }
    const float* bump_matrix() override { return bump; }

    // By default only the transform group is offered.
    bool has_transform = true, has_light = false, has_perturbation = false;
    vlx::Matrix4 world_m = vlx::Matrix4::identity();
    vlx::Matrix4 view_m = vlx::Matrix4::identity();
    vlx::Matrix4 projection_m = vlx::Matrix4::identity();
    std::vector<vlx::Light*> light_list;
    float white[4] = {1, 1, 1, 1};
    float bump[4] = {0.25f, 0.5f, 0.75f, 1.0f};
};

inline vlx::Matrix4 translation(float x, float y, float z)
{
    vlx::Matrix4 m = vlx::Matrix4::identity();
    // Elements 12 to 14 are where glLoadMatrixf's column-major layout keeps the translation.
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

// A light of the given colour at (x, 0, 0).
inline std::unique_ptr<vlx::Light> make_light(float x, float red, float range = 100.0f)
{
    auto light = std::make_unique<vlx::Light>();
    light->world_matrix = translation(x, 0.0f, 0.0f);
    light->color[0] = red;
    // Only red varies between lights; the fourth colour element is left as Light sets it.
    light->color[1] = light->color[2] = 0.0f;
    light->range = range;
    return light;
}

inline std::string floats(std::initializer_list<float> v)
{
    std::string s;
    for (float f : v) {
        char text[32];
        // Prints -0 as 0 and uses %g with single spaces, as the stub's num and floats do, so the
        // strings match the recorded lines.
        std::snprintf(text, sizeof text, "%g", f == 0.0f ? 0.0 : double(f));
        s += (s.empty() ? "" : " ") + std::string(text);
    }
    return s;
}

class ProgramsTest : public test::GameFixture {
protected:
    // An engine and a device started on the stub with these extensions and units.
    void start(const std::string& extensions, int units)
    {
        // install clears the extension string and resets the integer table, so both are set after
        // it.
        ProgramStubGL::install();
        ProgramStubGL::extensions = extensions;
        ProgramStubGL::integers[GL_MAX_TEXTURE_UNITS_ARB] = units;
        engine = std::make_unique<vlx::Engine>("");
        device = std::make_unique<vlx::OGLRenderDevice>(0, "");
        device->initialize_opengl();
        // Drops the calls made during initialization.
        ProgramStubGL::calls.clear();
    }

    void TearDown() override
    {
        device.reset();
        engine.reset();
        vlx::set_proc_loader(nullptr);
        GameFixture::TearDown();
    }

    // Register -> last uploaded value, after the device's flush.
    std::map<std::string, std::string> uploaded()
    {
        ProgramStubGL::calls.clear();
        device->flush_vp_local_parameters();
        std::map<std::string, std::string> out;
        // The trailing space keeps other entry points that share the prefix out of the match.
        for (const std::string& line : ProgramStubGL::matching("glProgramLocalParameter4fvARB ")) {
            const std::string rest = line.substr(std::strlen("glProgramLocalParameter4fvARB "));
            const std::size_t space = rest.find(' ');
            // A line such as "glProgramLocalParameter4fvARB 0x3 1 0 0 1" gives out["0x3"] = "1 0 0
            // 1"; a later upload to the same register overwrites an earlier one.
            out[rest.substr(0, space)] = rest.substr(space + 1);
        }
        return out;
    }

    std::unique_ptr<vlx::Engine> engine;
    std::unique_ptr<vlx::OGLRenderDevice> device;
};

inline constexpr const char kVertexPrograms[] = "GL_ARB_multitexture GL_ARB_vertex_program GL_ARB_texture_cube_map";
inline const std::vector<std::int32_t> kTangentList = {0, 1, 3, 4, 5, 15, 17, 20, 22, 6, 8, 9, 10, 11};

}  // namespace programtest
