/*
 * Tests RenderMethodTable, which parses text made of named blocks into chains of RenderMethod,
 * each holding a pixel shader id and a list of instruction ids, linked through next in fall-back
 * order. Text reaches the table as bytes in a named test archive, whose name starts every parse
 * error, and chain and chains read the result back. The cases cover the built-in name tables,
 * tolerated oddities such as stray words and comments, exact error messages, what a failed parse
 * leaves behind, and the chains the sample data must define.
 */
#include "vexlor/rendermethods.h"

#include "support/testsupport.h"
#include "tools/mkdata/datawriter.h"
#include "tools/mkdata/sampledata.h"
#include "vectorstore.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using vlx::RenderMethod;
using vlx::RenderMethodTable;

namespace {

// Parses text through an in-memory archive named name. The name appears in error messages as the
// file, so the default matches the messages the tests expect.
void parse(RenderMethodTable& table, const std::string& text, const char* name = "render_methods.txt")
{
    std::vector<unsigned char> bytes = test::bytes_of(text);
    table.parse(*test::reader(bytes, name));
}

// The methods of a chain as (pixel shader, instructions) in fall-back order.
std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> methods_of(const RenderMethod* method)
{
    std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> out;
    for (; method; method = method->next)
        out.emplace_back(method->pixel_shader, method->instructions);
    return out;
}

using Methods = std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>>;

// In Diffuse the first Method becomes the head and the second its fall-back. GouraudDiffuse (2)
// with d3dff_transform and d3dff_light (23, 24) comes first, then White (0) with d3dff_transform
// alone.
TEST(RenderMethodTable, ParsesChainsWithTheirFallBacksInFileOrder)
{
    RenderMethodTable table;
    parse(table,
          "; comment line\n"
          "Diffuse {\n"
          "  Method { d3dff_transform d3dff_light shader GouraudDiffuse }\n"
          "  Method { d3dff_transform shader White }\n"
          "}\n"
          "Bump { Method { fetch_position output_position fetch_position shader PerPixelCubicReflection }\n"
          "  Method { custom_instruction_end d3dff_cubic_reflection_worldspace shader SelfIlluminationEMBMDistorted } }\n");
    EXPECT_EQ(methods_of(table.chain("Diffuse")), (Methods{{2, {23, 24}}, {0, {23}}}));
    // Repeated instructions are kept; the alias of d3dff_transform is 23.
    EXPECT_EQ(methods_of(table.chain("Bump")), (Methods{{10, {0, 6, 0}}, {11, {23, 26}}}));
    // Only named blocks become chains; the leading comment line adds none.
    EXPECT_EQ(table.chains().size(), 2u);
}

// Uses a fresh table with no file parsed, so only the built-in name tables answer.
// custom_instruction_end and d3dff_transform share id 23, and the shader rows list no id 9.
TEST(RenderMethodTable, EveryNameOfBothTablesHasItsId)
{
    const struct {
        const char* name;
        std::int32_t id;
    } shaders[] = {{"White", 0}, {"Gouraud", 1}, {"GouraudDiffuse", 2}, {"SelfIllumination", 3},
                   {"GouraudDiffuseSelfIllumination", 4}, {"Reflection", 5}, {"GouraudDiffuseReflection", 6},
                   {"GouraudTextureBlend", 7}, {"PerPixelDiffuse1", 8}, {"PerPixelCubicReflection", 10},
                   {"SelfIlluminationEMBMDistorted", 11}};
    const struct {
        const char* name;
        std::int32_t id;
    } instructions[] = {{"fetch_position", 0}, {"fetch_normal", 1}, {"fetch_color0", 2}, {"fetch_texcoord0", 3},
                        {"fetch_s", 4}, {"fetch_t", 5}, {"output_position", 6}, {"output_color0", 7},
                        {"output_texcoord0", 8}, {"output_texcoord1", 9}, {"output_texcoord2", 10},
                        {"output_texcoord3", 11}, {"texcoord0_to_texcoord1", 12},
                        {"position_clipspace_to_texcoord1", 13}, {"lightdir_texspace_normalized_to_texcoord2", 14},
                        {"xform_position_objspace_clipspace_4x4", 15}, {"xform_lightdir_objspace_texspace", 16},
                        {"xform_texspacematrix_objspace_worldspace", 17}, {"make_lightdir_objspace", 18},
                        {"normalize_lightdir_texspace", 19}, {"make_eyevector_worldspace", 20},
                        {"scale_texcoord2_signed_to_unsigned", 21},
                        {"pack_texspacematrix_and_eyevector_worldspace_to_texcoord123", 22},
                        {"custom_instruction_end", 23}, {"d3dff_transform", 23}, {"d3dff_light", 24},
                        {"d3dff_emissive_vertex", 25}, {"d3dff_cubic_reflection_worldspace", 26}};
    RenderMethodTable table;
    for (const auto& row : shaders)
        EXPECT_EQ(table.pixel_shader_id(row.name), row.id) << row.name;
    for (const auto& row : instructions)
        EXPECT_EQ(table.instruction_id(row.name), row.id) << row.name;
    // An unknown name throws runtime_error instead of returning an id.
    EXPECT_THROW(table.pixel_shader_id("white"), std::runtime_error);   // case-sensitive
    EXPECT_THROW(table.instruction_id("D3DFF_LIGHT"), std::runtime_error);
}

// Inside a chain block, words other than Method are passed over. Inside a Method, a later shader
// item replaces an earlier one, so the first method gets Gouraud (1) rather than White (0).
TEST(RenderMethodTable, StrayWordsCommentsAndRepeatedShadersInsideBlocks)
{
    RenderMethodTable table;
    parse(table,
          "Text { before Method { d3dff_transform\n"
          "; a comment between items\n"
          "shader White shader Gouraud } between Method { d3dff_light shader White } after }\n");
    // Stray words are skipped; the second shader item wins.
    EXPECT_EQ(methods_of(table.chain("Text")), (Methods{{1, {23}}, {0, {24}}}));
}

TEST(RenderMethodTable, EmptyBlockLeavesAnEmptyChainThatALaterBlockMayFill)
{
    RenderMethodTable table;
    // A second Halo block after an empty one is accepted, unlike the repeat of a chain that has
    // methods.
    parse(table, "Halo { }\nHalo { Method { d3dff_transform shader White } }\n");
    EXPECT_EQ(methods_of(table.chain("Halo")), (Methods{{0, {23}}}));

    // A chain may be named like the keywords.
    RenderMethodTable keywords;
    // At the top level Method serves as a chain name, and inside that block the next Method opens
    // a method as usual.
    parse(keywords, "Method { Method { d3dff_transform shader White } }\n");
    EXPECT_NE(keywords.chain("Method"), nullptr);
}

// chain enters a null value for a missing name, so a bare lookup changes what chains holds and
// counts.
TEST(RenderMethodTable, LookingUpAMissingChainEntersItEmpty)
{
    RenderMethodTable table;
    EXPECT_EQ(table.chain("Halo"), nullptr);
    ASSERT_EQ(table.chains().count("Halo"), 1u);
    EXPECT_EQ(table.chains().at("Halo"), nullptr);
    // An entered empty chain may still be defined by a file.
    parse(table, "Halo { Method { d3dff_transform shader White } }\n");
    EXPECT_NE(table.chain("Halo"), nullptr);
}

TEST(RenderMethodTable, FilesWithoutChainsParse)
{
    // Blank text, CR LF endings and comments, including one with no line feed after it, all parse
    // without error and leave no chains.
    for (const char* text : {" ", "\n", "; only a comment\n", "\r\n\t ; c\n\n", "; comment without line feed"}) {
        RenderMethodTable table;
        EXPECT_NO_THROW(parse(table, text)) << text;
        EXPECT_TRUE(table.chains().empty()) << text;
    }
}

// Unlike the whitespace-only texts, zero bytes fail before any parsing: the archive's checked read
// throws range_error naming the archive.
TEST(RenderMethodTable, EmptyFileFailsWithTheArchivesEndOfDataError)
{
    RenderMethodTable table;
    try {
        parse(table, "");
        FAIL() << "an empty file parsed";
    } catch (const std::range_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Archive::checked_read() Attempt to read past end of archive 'render_methods.txt'");
    }
}

// Whatever the last byte is, the file parses as if a line feed followed it.
TEST(RenderMethodTable, LastByteNeedNotBeWhiteSpace)
{
    const std::string body = "A { Method { d3dff_transform shader White } }";
    // The texts end with a brace, a line feed, a comment running to the end of the data, and a
    // second block holding only a stray word. Each must give A the same single method.
    for (const std::string& text : {body, body + "\n", body + " ; trailing comment", body + "\nB { x }"}) {
        RenderMethodTable table;
        ASSERT_NO_THROW(parse(table, text)) << text;
        EXPECT_EQ(methods_of(table.chain("A")), (Methods{{0, {23}}})) << text;
    }
    // The supplied line feed also counts as a line, as a real one would.
    for (const std::string& text : {std::string("A {"), std::string("A {\n")}) {
        RenderMethodTable table;
        try {
            parse(table, text);
            FAIL() << text;
        } catch (const std::runtime_error& error) {
            // An unclosed block fails at the end of the data by naming its opening brace. The line
            // is 2 whether or not the text had its own final line feed.
            EXPECT_EQ(std::string(error.what()), "render_methods.txt(2): Unexpected token '{'.") << text;
        }
    }
}

TEST(RenderMethodTable, EachErrorNamesFileLineAndToken)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"A { Method { d3dff_transform shader White } }\nA { Method { d3dff_light shader White } }\n",
         "render_methods.txt(2): Identifier 'A' already defined."},
        {"A {\n Method { d3dff_transform\n shader White\n }\n Method {\n d3dff_transform\n }\n}\n",
         "render_methods.txt(7): Method must be assigned both a vertex processor and a pixel shader."},
        {"A {\n Method {\n shader White\n }\n}\n",
         "render_methods.txt(4): Method must be assigned both a vertex processor and a pixel shader."},
        {"A { Method { d3dff_transform shader 12 } }\n", "render_methods.txt(1): Undefined shader ID '12'."},
        {"A { Method { d3dff_transform shader white } }\n", "render_methods.txt(1): Undefined shader ID 'white'."},
        {"A {\n; comment\n Method { d3dff_transform shader d3dff_light } }\n",
         "render_methods.txt(3): Undefined shader ID 'd3dff_light'."},
        {"A { Method { d3dff_transform Method shader White } }\n",
         "render_methods.txt(1): Unrecognized instruction 'Method'."},
        {"A { Method {\n\n d3dff_transform fetch_colour shader White } }\n",
         "render_methods.txt(3): Unrecognized instruction 'fetch_colour'."},
        {"A { Method { d3dff_transform, shader White } }\n", "render_methods.txt(1): Unexpected token ','."},
        {"A { Method { d3dff_transform shader = White } }\n", "render_methods.txt(1): Unexpected token '='."},
        {"A ( Method { d3dff_transform shader White } }\n", "render_methods.txt(1): Unexpected token '('."},
        {"{ A }\n", "render_methods.txt(1): Unexpected token '{'."},
        {"A { Method d3dff_transform }\n", "render_methods.txt(1): Unexpected token 'd3dff_transform'."},
        {"A { Method { d3dff_transform shader { } }\n", "render_methods.txt(1): Unexpected token '{'."},
        {"A { Method { d3dff_transform shader White }\n", "render_methods.txt(2): Unexpected token '}'."},
        {"A { Method { d3dff_transform shader White } } }\n", "render_methods.txt(1): Unexpected token '}'."},
        {"A { { } }\n", "render_methods.txt(1): Unexpected token '{'."},
        {"A { \x80 }\n", "render_methods.txt(1): Unexpected token '\x80'."},
    };
    // A method missing its shader or its instructions is reported on the line of its closing
    // brace, 7 and 4 in the cases above, not where it opened. A fresh table per case keeps one
    // case's chains from causing an already-defined error in another.
    for (const auto& k : cases) {
        RenderMethodTable table;
        try {
            parse(table, k.text);
            ADD_FAILURE() << "parsed: " << k.text;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), k.message) << k.text;
        }
    }
}

// A chain is stored only after its whole block has parsed. Good stays, while Bad's complete first
// method is dropped along with the failing one.
TEST(RenderMethodTable, AFailureKeepsCompletedChainsAndDropsThePartialOne)
{
    RenderMethodTable table;
    EXPECT_THROW(parse(table,
                       "Good { Method { d3dff_transform shader White } }\n"
                       "Bad { Method { d3dff_transform shader White } Method { d3dff_light } }\n"),
                 std::runtime_error);
    EXPECT_EQ(methods_of(table.chain("Good")), (Methods{{0, {23}}}));
    // Nothing half-parsed reaches a device, and the name may be defined again.
    EXPECT_EQ(table.chain("Bad"), nullptr);
    parse(table, "Bad { Method { d3dff_light shader Gouraud } }\n");
    EXPECT_EQ(methods_of(table.chain("Bad")), (Methods{{1, {24}}}));
}

TEST(RenderMethodTable, ParsesFromTheArchivesPosition)
{
    std::vector<unsigned char> bytes = test::bytes_of("garbage{A { Method { d3dff_light shader Gouraud } }\n");
    auto archive = test::reader(bytes);
    // Skips the eight bytes of "garbage{", so parsing starts at "A {" and the skipped word never
    // becomes a chain.
    archive->set_position(8, 0);
    RenderMethodTable table;
    table.parse(*archive);
    EXPECT_EQ(methods_of(table.chain("A")), (Methods{{1, {24}}}));
    EXPECT_EQ(table.chains().count("garbage"), 0u);
}

// The sample data's file defines every chain the engine and the game fetch,
// each ending in a method with a pixel shader any OpenGL can draw.
TEST(RenderMethodTable, SampleFileDefinesEveryChainTheProgramFetches)
{
    // build_render_methods writes the sample data into a temporary directory. The file is then
    // read into memory and parsed under its own name.
    test::TempDir root;
    build_render_methods(DataWriter(root.path()));
    std::vector<unsigned char> bytes = test::bytes_of(test::read_file(root / "render_methods.txt"));
    RenderMethodTable table;
    table.parse(*test::reader(bytes, "render_methods.txt"));
    for (const char* name : {"Gouraud", "Diffuse", "DiffuseBump", "EnvironmentalReflectionBump",
                             "DiffuseEnvironmentalReflection", "DiffuseSelfIllumination",
                             "EMBMDistortedSelfIllumination", "Halo", "Sprite", "Text", "SkyBox"}) {
        const RenderMethod* method = table.chain(name);
        ASSERT_NE(method, nullptr) << name;
        while (method->next)
            method = method->next;
        // Only each chain's last method is checked, and it must use a shader id from White (0) to
        // GouraudDiffuseSelfIllumination (4).
        EXPECT_GE(method->pixel_shader, 0) << name;
        EXPECT_LE(method->pixel_shader, 4) << name;
        // A fixed-function method uses nothing but fixed-function instructions.
        for (std::int32_t id : method->instructions) {
            EXPECT_GE(id, RenderMethod::D3DFF_INSTRUCTION_BEGIN) << name;
            EXPECT_LT(id, RenderMethod::D3DFF_INSTRUCTION_END) << name;
        }
    }
}

}  // namespace
