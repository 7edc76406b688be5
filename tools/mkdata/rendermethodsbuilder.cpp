#include "tools/mkdata/sampledata.h"

// "render_methods.txt": a chain for every name the engine and the game fetch.
// Each chain ends in a fixed-function method with one of the plain pixel
// shaders (White, Gouraud, GouraudDiffuse, SelfIllumination), which every
// OpenGL the game runs on can draw, Mesa's software renderer included; the
// richer methods in front of them are used where the display has the
// features. CR LF line ends, as the reader accepts them.
void build_render_methods(const DataWriter& writer)
{
    static const char text[] =
        "; Quellarios render methods: named chains, preferred method first.\n"
        "\n"
        "; Untextured lit surfaces; also the loading indicator.\n"
        "Gouraud {\n"
        "    Method { d3dff_transform d3dff_light shader Gouraud }\n"
        "    Method { d3dff_transform shader White }\n"
        "}\n"
        "\n"
        "; Materials, chosen by the textures they have.\n"
        "Diffuse {\n"
        "    Method { d3dff_transform d3dff_light shader GouraudDiffuse }\n"
        "    Method { d3dff_transform d3dff_light shader Gouraud }\n"
        "}\n"
        "DiffuseBump {\n"
        "    Method { d3dff_transform d3dff_light shader GouraudDiffuse }\n"
        "    Method { d3dff_transform d3dff_light shader Gouraud }\n"
        "}\n"
        "EnvironmentalReflectionBump {\n"
        "    Method { d3dff_transform d3dff_light d3dff_cubic_reflection_worldspace shader Reflection }\n"
        "    Method { d3dff_transform d3dff_light shader Gouraud }\n"
        "}\n"
        "DiffuseEnvironmentalReflection {\n"
        "    Method { d3dff_transform d3dff_light d3dff_cubic_reflection_worldspace shader GouraudDiffuseReflection }\n"
        "    Method { d3dff_transform d3dff_light shader GouraudDiffuse }\n"
        "}\n"
        // Self-lit surfaces (the head-up display's instruments): their vertex
        // colours are their light, added to the scene's lights where they have
        // them and shown as they are where they have none.
        "DiffuseSelfIllumination {\n"
        "    Method { d3dff_transform d3dff_light d3dff_emissive_vertex shader GouraudDiffuse }\n"
        "    Method { d3dff_transform shader GouraudDiffuse }\n"
        "}\n"
        "EMBMDistortedSelfIllumination {\n"
        "    Method { d3dff_transform shader SelfIlluminationEMBMDistorted }\n"
        "    Method { d3dff_transform shader SelfIllumination }\n"
        "}\n"
        "\n"
        "; Camera-facing squares, screen-space quads and text.\n"
        "Halo {\n"
        "    Method { d3dff_transform shader GouraudDiffuse }\n"
        "    Method { d3dff_transform shader White }\n"
        "}\n"
        "Sprite {\n"
        "    Method { d3dff_transform shader GouraudDiffuse }\n"
        "    Method { d3dff_transform shader White }\n"
        "}\n"
        "Text {\n"
        "    Method { d3dff_transform shader GouraudDiffuse }\n"
        "    Method { d3dff_transform shader White }\n"
        "}\n"
        "\n"
        "; The sky box shows its texture unlit.\n"
        "SkyBox {\n"
        "    Method { d3dff_transform shader SelfIllumination }\n"
        "    Method { d3dff_transform shader White }\n"
        "}\n";
    writer.write_text("render_methods.txt", text, DataWriter::LineEnds::CRLF);
}
