// A shader-parameter source that answers nothing (derived from nothing but
// ShaderParameterSource) on the fixed-function program: a program that
// transforms vertices cannot draw without transforms and fails its
// invariant; one that does not transform draws with identity matrices and
// without lighting.

#include "programfixture.h"

#include "vexlor/assertion.h"

namespace {

using namespace programtest;

struct BareSource : vlx::ShaderParameterSource {};

TEST_F(ProgramsTest, BareSourceFailsATransformingProgramAndDrawsPlainOtherwise)
{
    start(kVertexPrograms, 4);
    BareSource bare;
    const std::vector<std::vector<std::int32_t>> transforming = {{23}, {23, 24}, {23, 25, 26}};
    for (std::size_t k = 0; k < transforming.size(); ++k) {
        vlx::OGLFixedFunctionShader shader(*device, transforming[k]);
        try {
            shader.update_parameters(device->resources(), &bare);
            ADD_FAILURE() << "no assertion for case " << k;
        } catch (const vlx::AssertionException& e) {
            EXPECT_EQ(e.expression(), "tsp!=0") << k;
        }
    }

    {
        vlx::OGLFixedFunctionShader shader(*device, {25});
        ProgramStubGL::calls.clear();
        EXPECT_NO_THROW(shader.update_parameters(device->resources(), &bare));
        const std::vector<std::string> identities = {"glMatrixMode " + hex(GL_PROJECTION), "glLoadIdentity",
                                                     "glMatrixMode " + hex(GL_MODELVIEW), "glLoadIdentity"};
        ASSERT_GE(ProgramStubGL::calls.size(), identities.size());
        EXPECT_EQ(std::vector<std::string>(ProgramStubGL::calls.begin(),
                                           ProgramStubGL::calls.begin() + long(identities.size())),
                  identities);
        EXPECT_EQ(ProgramStubGL::matching("glMultMatrixf").size(), 0u) << "no transform applied";
        EXPECT_NE(ProgramStubGL::find("glDisable " + hex(GL_LIGHTING)), -1);
        EXPECT_EQ(ProgramStubGL::find("glEnable " + hex(GL_LIGHTING)), -1);
        EXPECT_EQ(ProgramStubGL::matching("glLightfv").size(), 0u);
        EXPECT_EQ(ProgramStubGL::matching("glPushMatrix").size(), ProgramStubGL::matching("glPopMatrix").size());
    }
}

}  // namespace
