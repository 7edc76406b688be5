#include "tools/mkdata/meshbuilder.h"
#include "tools/mkdata/newpilotcomponents.h"
#include "tools/mkdata/sampledata.h"
#include "tools/mkdata/shopcomponents.h"
#include "tools/mkdata/speedermaterials.h"
#include "tools/mkdata/streamwriter.h"

#include "vexlor/archivelocator.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

// The speeder components in "speeders/<kind>/": a new pilot's four defaults
// and the shop's extras. Each file holds the base material group (without
// textures: the speeder draws through the shared file's group), a light set
// with one far light, and three detail variants "a_lod0", "b_lod1" and
// "c_lod2", each coarser than the one before; the property block is the
// first variant's user text. The file is named after the model, as the
// game's file names are formed.
//
// Shapes are in the component file's frame: +z up, +y right, +x to the rear,
// the nose at x = -180 and the exhaust at x = 160, at most 75 cm either side.
// Body, seat, engine and coolers fit together into one speeder; the game
// turns them into its own frame when it loads them. The pilot sits at
// (0, 0, 40) and holds the seat's handlebar.

namespace {

constexpr float engine_axis_z = 15.0f;
constexpr float cooler_y = 62.0f;       // the pods' axes, either side
constexpr float cooler_axis_z = 12.0f;

// What a detail variant shows: points around a loft, and whether small
// parts (fins, bands, struts, handlebar) are there at all.
struct Detail {
    const char* name;
    int segments;
    bool small_parts;
};
constexpr std::array<Detail, 3> details{{{"a_lod0", 16, true}, {"b_lod1", 8, true}, {"c_lod2", 4, false}}};

// A section of a round loft around the engine's or a cooler's axis.
LoftSection ring(float x, float radius, float axis_z)
{
    return {x, radius, axis_z - radius, axis_z + radius};
}

// A hull split along its waterline: painted above, secondary panels below.
void add_body(MeshBuilder& mesh, const Detail& detail, int style)
{
    const float w = 50.0f + 4.0f * float(style);  // half width at the widest
    mesh.add_loft({{-180.0f, 4.0f, 4.0f, 8.0f},
                   {-150.0f, 0.45f * w, -4.0f, 14.0f},
                   {-100.0f, 0.85f * w, -10.0f, 22.0f},
                   {-20.0f, w, -14.0f, 26.0f},
                   {60.0f, 0.95f * w, -12.0f, 24.0f},
                   {110.0f, 0.75f * w, -8.0f, 18.0f}},
                  {material_chrome_colour, material_no_chrome_colour, material_no_chrome_colour, material_metal,
                   detail.segments, 3.0f});
    // The canopy in front of the pilot.
    mesh.add_loft({{-100.0f, 4.0f, 20.0f, 22.0f},
                   {-80.0f, 20.0f, 16.0f, 38.0f},
                   {-50.0f, 24.0f, 18.0f, 44.0f},
                   {-38.0f, 22.0f, 20.0f, 40.0f}},
                  {material_glass, material_glass, material_glass, material_glass, detail.segments, 2.0f});
    mesh.add_block(material_metal, {-120.0f, -0.6f * w, -20.0f}, {90.0f, 0.6f * w, -12.0f});
    // Stub wings under the cooler pods; later styles reach further forward.
    const float wing_front = -10.0f - 15.0f * float(style);
    for (float side : {-1.0f, 1.0f}) {
        const float inner = side * (w - 8.0f), outer = side * 72.0f;
        mesh.add_block(material_no_chrome_colour, {wing_front, std::min(inner, outer), -3.0f},
                       {95.0f, std::max(inner, outer), 4.0f});
    }
    if (detail.small_parts)
        mesh.add_block(material_metal, {-175.0f, -2.0f, 8.0f}, {-140.0f, 2.0f, 14.0f});
}

void add_engine(MeshBuilder& mesh, const Detail& detail, int style)
{
    const float r = 28.0f + 2.0f * float(style);
    const float z = engine_axis_z;
    mesh.add_loft({ring(70.0f, 0.7f * r, z), ring(90.0f, r, z), ring(140.0f, r, z), ring(152.0f, 0.85f * r, z)},
                  {material_engine, material_engine, material_metal, material_metal, detail.segments, 2.0f});
    // The nozzle, glowing at its open end.
    mesh.add_loft({ring(148.0f, 0.8f * r, z), ring(160.0f, 0.7f * r, z)},
                  {material_metal, material_metal, material_metal, material_glow, detail.segments, 2.0f});
    if (!detail.small_parts)
        return;
    // A painted band and a fin (two on the biggest engine).
    mesh.add_loft({ring(100.0f, r + 1.0f, z), ring(108.0f, r + 1.0f, z)},
                  {material_no_chrome_colour, material_no_chrome_colour, material_no_chrome_colour,
                   material_no_chrome_colour, detail.segments, 2.0f});
    const std::vector<float> fins = style == 2 ? std::vector<float>{-10.0f, 10.0f} : std::vector<float>{0.0f};
    for (float y : fins)
        mesh.add_block(material_chrome_colour, {105.0f, y - 2.0f, z + r - 3.0f}, {145.0f, y + 2.0f, z + r + 18.0f});
}

// Two pods at the sides, on struts from the hull.
void add_coolers(MeshBuilder& mesh, const Detail& detail, int style)
{
    const float r = 10.0f + float(style);
    const float z = cooler_axis_z;
    for (float side : {-1.0f, 1.0f}) {
        LoftStyle pod{material_no_chrome_colour, material_no_chrome_colour, material_metal, material_metal,
                      detail.segments, 2.5f};
        pod.centre_y = side * cooler_y;
        mesh.add_loft({ring(0.0f, 0.6f * r, z), ring(12.0f, r, z), ring(70.0f, r, z), ring(85.0f, 0.7f * r, z)}, pod);
        const float inner = side * 40.0f, outer = side * (cooler_y - r + 2.0f);
        mesh.add_block(material_metal, {25.0f, std::min(inner, outer), 5.0f}, {55.0f, std::max(inner, outer), 10.0f});
        if (detail.small_parts)
            mesh.add_block(material_chrome_colour, {20.0f, side * cooler_y - 1.5f, z + r - 2.0f},
                           {70.0f, side * cooler_y + 1.5f, z + r + 6.0f});
    }
}

// The saddle on the hull's back, its backrest leaning back, and the
// handlebar in front that the pilot holds.
void add_seat(MeshBuilder& mesh, const Detail& detail, int style)
{
    mesh.add_block(material_metal, {-28.0f, -22.0f, 20.0f}, {45.0f, 22.0f, 28.0f});
    LoftStyle cushion{material_cockpit, material_cockpit, material_cockpit, material_cockpit, detail.segments, 4.0f};
    mesh.add_loft({{-25.0f, 17.0f, 26.0f, 36.0f}, {25.0f, 19.0f, 26.0f, 38.0f}, {35.0f, 19.0f, 26.0f, 38.0f}},
                  cushion);
    const float lean = 0.26f;  // radians
    const float height = 20.0f + 4.0f * float(style);
    const vlx::Vector3 up{std::sin(lean), 0.0f, std::cos(lean)};
    const vlx::Vector3 back{std::cos(lean), 0.0f, -std::sin(lean)};
    mesh.add_box(material_no_chrome_colour, vlx::Vector3{38.0f, 0.0f, 36.0f} + up * height, back * 5.0f,
                 {0.0f, 18.0f, 0.0f}, up * height);
    if (!detail.small_parts)
        return;
    mesh.add_block(material_metal, {-62.0f, -3.0f, 22.0f}, {-56.0f, 3.0f, 52.0f});
    mesh.add_block(material_metal, {-62.0f, -26.0f, 50.0f}, {-56.0f, 26.0f, 55.0f});
}

using ShapeBuilder = void (*)(MeshBuilder& mesh, const Detail& detail, int style);
// In component kind order.
constexpr std::array<ShapeBuilder, 4> shapes{{add_body, add_engine, add_coolers, add_seat}};
static_assert(shapes.size() == new_pilot_components.size(), "one shape per component kind");
static_assert(shop_components.size() == 2 * shapes.size(), "two shop components per kind");

// "OX II" -> "ox_ii.vexlor": the game's file-name rules, lower case like all sample data.
std::string file_name_of(const char* model)
{
    std::string name = model;
    vlx::to_file_name(name);
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return name + ".vexlor";
}

void write_component(const DataWriter& writer, const NewPilotComponent& data, ShapeBuilder shape, int style)
{
    vlx::ObjectDatabase stream;
    vlx::MaterialGroup* group = add_base_materials(stream, false);
    vlx::LightSet* lights = add_far_light(stream);

    // Written with '\n' above; the block's lines end in CR LF as component files always had.
    std::string block;
    for (char c : std::string("model=\"") + data.model + "\"\n" + data.properties)
        block += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const Detail& detail : details) {
        MeshBuilder mesh(base_material_count);
        shape(mesh, detail, style);
        vlx::Model* model = mesh.build(stream, detail.name, group, lights);
        if (&detail == &details.front())
            model->properties = block;
        stream.append(model);
    }

    writer.make_dir(data.folder);
    write_object_stream(writer, std::string(data.folder) + "/" + file_name_of(data.model), stream);
}

// The game lists every component file of a folder: a component that an
// earlier run wrote under a name no longer written would stay in the
// catalogue, so such files go.
void remove_stale_components(const DataWriter& writer)
{
    namespace fs = std::filesystem;
    std::set<std::string> written;
    for (const NewPilotComponent& data : new_pilot_components)
        written.insert(std::string(data.folder) + "/" + file_name_of(data.model));
    for (const NewPilotComponent& data : shop_components)
        written.insert(std::string(data.folder) + "/" + file_name_of(data.model));
    for (const NewPilotComponent& data : new_pilot_components) {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(writer.path(data.folder), error)) {
            const std::string name = std::string(data.folder) + "/" + entry.path().filename().string();
            if (entry.path().extension() != ".vexlor" || written.count(name) != 0)
                continue;
            std::error_code removing;
            if (!fs::remove(entry.path(), removing) && removing)
                throw MkdataError("cannot remove " + entry.path().string() + ": " + removing.message());
        }
    }
}

}  // namespace

void build_speeder_components(const DataWriter& writer)
{
    for (std::size_t kind = 0; kind < new_pilot_components.size(); ++kind)
        write_component(writer, new_pilot_components[kind], shapes[kind], 0);
    for (std::size_t i = 0; i < shop_components.size(); ++i)
        write_component(writer, shop_components[i], shapes[i / 2], int(i % 2) + 1);
    remove_stale_components(writer);
}
