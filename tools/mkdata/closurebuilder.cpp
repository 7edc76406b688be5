#include "tools/mkdata/imagewriter.h"
#include "tools/mkdata/sampledata.h"
#include "tools/mkdata/streamparts.h"
#include "tools/mkdata/streamwriter.h"

#include "vexlor/camera.h"
#include "vexlor/controller.h"
#include "vexlor/geometry.h"
#include "vexlor/keyedcontrollers.h"
#include "vexlor/light.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// "fx/closure/closure.vexlor" and its images beside it: the end-of-race
// overlay. A camera at the origin looking down -z (60 degrees across, near
// 10, far 10,000) and one flat sign per name the overlay knows, each a quad
// in the plane z = -sign_depth showing its word, rasterized with FreeType
// from DejaVu Sans Bold, white with its coverage in alpha (premultiplied),
// alpha blended. The material's self-illumination is the image, which picks
// the chain that draws vertex colour x texture as the surface's own light;
// the vertices carry a white colour channel for it, and every sign shares an
// empty light set (a model without one is not drawn at all).
//
// Layout seen from the camera (x right, y up): the countdown in the middle,
// "Race_Over" above it, "Position" left of the ordinals across the middle,
// "YOUCRASHED" below and "WAITING" near the bottom. The four countdown signs
// have transform controllers on the overlay's local time (race clock - 15 s):
// behind the camera except in their own second; the others rest in view.

namespace {

constexpr const char* dejavu_bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int glyph_pixels = 48;      // em height of the rasterized words
constexpr int image_height = 64;
constexpr int max_image_width = 512;
constexpr float sign_depth = 1000.0f;
constexpr float camera_fov = 1.0471976f;   // 60 degrees
constexpr float camera_near = 10.0f;
constexpr float camera_far = 10000.0f;
constexpr float swap_seconds = 0.01f;      // how quickly a countdown sign comes and goes
const vlx::Vector3 out_of_view{0.0f, 0.0f, 2000.0f};   // behind the camera

struct SignPlan {
    const char* name;    // the overlay looks it up by this
    const char* image;   // in "fx/closure/", no extension
    const char* word;
    float x, y;          // centre in the sign plane
    float height;        // of the quad; the width follows the image
    float shown_from, shown_to;   // local seconds; equal: no controller
};

const std::array<SignPlan, 16> sign_plans{{
    {"One",        "one",        "ONE",         0.0f,    0.0f,   160.0f, 2.5f, 3.5f},
    {"Two",        "two",        "TWO",         0.0f,    0.0f,   160.0f, 1.5f, 2.5f},
    {"Three",      "three",      "THREE",       0.0f,    0.0f,   160.0f, 0.5f, 1.5f},
    {"Go",         "go",         "GO!",         0.0f,    0.0f,   200.0f, 3.5f, 4.7f},
    {"Race_Over",  "race_over",  "RACE OVER",   0.0f,    200.0f, 120.0f, 0.0f, 0.0f},
    {"1st",        "1st",        "1ST",         200.0f,  0.0f,   120.0f, 0.0f, 0.0f},
    {"2nd",        "2nd",        "2ND",         200.0f,  0.0f,   120.0f, 0.0f, 0.0f},
    {"3rd",        "3rd",        "3RD",         200.0f,  0.0f,   120.0f, 0.0f, 0.0f},
    {"4th",        "4th",        "4TH",         200.0f,  0.0f,   120.0f, 0.0f, 0.0f},
    {"5th",        "5th",        "5TH",         200.0f,  0.0f,   120.0f, 0.0f, 0.0f},
    {"6th",        "6th",        "6TH",         200.0f,  0.0f,   120.0f, 0.0f, 0.0f},
    {"7th",        "7th",        "7TH",         200.0f,  0.0f,   120.0f, 0.0f, 0.0f},
    {"8th",        "8th",        "8TH",         200.0f,  0.0f,   120.0f, 0.0f, 0.0f},
    {"Position",   "position",   "POSITION",    -220.0f, 0.0f,   80.0f,  0.0f, 0.0f},
    {"YOUCRASHED", "youcrashed", "YOU CRASHED", 0.0f,    -170.0f, 100.0f, 0.0f, 0.0f},
    {"WAITING",    "waiting",    "WAITING",     0.0f,    -320.0f, 80.0f,  0.0f, 0.0f},
}};

// A word's coverage, one byte per pixel, rows from the top.
struct WordImage {
    int width = 0;
    std::vector<std::uint8_t> cover;
};

class WordRasterizer {
public:
    WordRasterizer()
    {
        if (FT_Init_FreeType(&_library) != 0)
            throw MkdataError("cannot start FreeType");
        if (FT_New_Face(_library, dejavu_bold, 0, &_face) != 0) {
            FT_Done_FreeType(_library);
            throw MkdataError(std::string("cannot open font ") + dejavu_bold);
        }
        FT_Set_Pixel_Sizes(_face, 0, FT_UInt(glyph_pixels));
    }
    ~WordRasterizer()
    {
        FT_Done_Face(_face);
        FT_Done_FreeType(_library);
    }
    WordRasterizer(const WordRasterizer&) = delete;
    WordRasterizer& operator=(const WordRasterizer&) = delete;

    // The word centred in the narrowest power-of-two width that holds it.
    WordImage render(const std::string& word) const
    {
        int advance = 0;
        for (char c : word)
            advance += glyph(c)->advance.x >> 6;
        WordImage image;
        image.width = 16;
        while (image.width < advance + 8 && image.width < max_image_width)
            image.width *= 2;
        if (advance + 8 > image.width)
            throw MkdataError("the word \"" + word + "\" is too wide for a sign");
        image.cover.assign(std::size_t(image.width) * image_height, 0);

        const int ascender = int(_face->size->metrics.ascender >> 6);
        const int descender = int(_face->size->metrics.descender >> 6);   // negative
        const int baseline = (image_height - (ascender - descender)) / 2 + ascender;
        int pen = (image.width - advance) / 2;
        for (char c : word) {
            const FT_GlyphSlot slot = glyph(c);
            const FT_Bitmap& bitmap = slot->bitmap;
            for (int y = 0; y < int(bitmap.rows); ++y)
                for (int x = 0; x < int(bitmap.width); ++x) {
                    const int px = pen + slot->bitmap_left + x;
                    const int py = baseline - slot->bitmap_top + y;
                    if (px < 0 || px >= image.width || py < 0 || py >= image_height)
                        continue;
                    std::uint8_t& out = image.cover[std::size_t(py * image.width + px)];
                    out = std::max(out, bitmap.buffer[y * bitmap.pitch + x]);
                }
            pen += int(slot->advance.x >> 6);
        }
        return image;
    }

private:
    FT_GlyphSlot glyph(char c) const
    {
        if (FT_Load_Char(_face, FT_ULong(static_cast<unsigned char>(c)), FT_LOAD_RENDER) != 0)
            throw MkdataError(std::string("font has no glyph for '") + c + "'");
        return _face->glyph;
    }

    FT_Library _library = nullptr;
    FT_Face _face = nullptr;
};

// White, premultiplied by the coverage (blue, green, red, alpha all equal).
std::string word_tga(const WordImage& image)
{
    PixelBytes pixels;
    pixels.reserve(image.cover.size() * 4);
    for (std::uint8_t level : image.cover)
        pixels.insert(pixels.end(), 4, level);
    return tga_bytes(vlx::ImageInfo{vlx::A8R8G8B8, image.width, image_height}, pixels);
}

vlx::Material* sign_material(vlx::ObjectDatabase& stream, const SignPlan& plan)
{
    auto* material = new vlx::Material();
    material->set_name(std::string("Material:closure_") + plan.image);
    material->blend_mode = vlx::Material::kAlphaBlend;
    material->flags = vlx::Material::kTwoSided;
    material->diffuse_texture = add_texture(stream, plan.image);
    material->self_illumination_texture = material->diffuse_texture;
    stream.append(material);
    return material;
}

// One quad of the image's aspect centred on the model's origin, u to the
// right and v down, every vertex white.
vlx::Model* add_sign(vlx::ObjectDatabase& stream, const SignPlan& plan, int image_width, vlx::MaterialGroup* group,
                     std::int32_t material, vlx::LightSet* lights)
{
    const float half_height = 0.5f * plan.height;
    const float half_width = half_height * float(image_width) / float(image_height);
    struct Corner {
        float x, y, u, v;
    };
    const std::array<Corner, 4> corners{{{-half_width, -half_height, 0.0f, 1.0f},
                                         {half_width, -half_height, 1.0f, 1.0f},
                                         {half_width, half_height, 1.0f, 0.0f},
                                         {-half_width, half_height, 0.0f, 0.0f}}};
    auto* geometry = new vlx::Geometry();
    geometry->reformat(4, {{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION},
                           {vlx::ElementType::COLOR, vlx::ChannelUsage::DIFFUSE},
                           {vlx::ElementType::FLOAT2, vlx::ChannelUsage::TEXCOORD0}});
    const std::uint32_t white = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const float position[3] = {corners[i].x, corners[i].y, 0.0f};
        const float uv[2] = {corners[i].u, corners[i].v};
        std::memcpy(geometry->channel_data(0) + 12 * i, position, sizeof position);
        std::memcpy(geometry->channel_data(1) + 4 * i, &white, sizeof white);
        std::memcpy(geometry->channel_data(2) + 8 * i, uv, sizeof uv);
    }
    auto* topology = new vlx::Topology();
    topology->indices = {0, 1, 2, 0, 2, 3};
    topology->normal_groups = {0, 0, 0, 0};

    auto* model = new vlx::Model();
    model->set_name(plan.name);
    model->position = {plan.x, plan.y, -sign_depth};
    model->bounds.min = {-half_width, -half_height, 0.0f};
    model->bounds.max = {half_width, half_height, 0.0f};
    model->bounds.radius = std::sqrt(half_width * half_width + half_height * half_height);
    model->bounds.flags = vlx::Bounds::box_test | vlx::Bounds::sphere_test;

    add_single_batch_model(stream, model, geometry, topology, 4, group, material, lights);
    return model;
}

// Behind the camera until shown_from, at rest until shown_to, behind again.
void add_countdown_controller(vlx::ObjectDatabase& stream, vlx::Model* model, const SignPlan& plan)
{
    auto* position = new vlx::BezierPosController();
    vlx::KeyTrack<vlx::BezierVectorKey>& track = position->track();
    track.insert_key(plan.shown_from - swap_seconds, {out_of_view, {}, {}});
    track.insert_key(plan.shown_from, {model->position, {}, {}});
    track.insert_key(plan.shown_to, {model->position, {}, {}});
    track.insert_key(plan.shown_to + swap_seconds, {out_of_view, {}, {}});
    auto* controller = new vlx::TMController();
    controller->set_position_controller(position);
    controller->set_object(model);
    stream.append(position);
    stream.append(controller);
}

}  // namespace

void build_closure(const DataWriter& writer)
{
    writer.make_dir("fx/closure");
    vlx::ObjectDatabase stream;

    auto* camera = new vlx::Camera();
    camera->set_name("Camera01");
    camera->fov = camera_fov;
    camera->near_plane = camera_near;
    camera->far_plane = camera_far;
    stream.append(camera);

    const WordRasterizer rasterizer;
    auto* group = new vlx::MaterialGroup();
    std::vector<int> widths;
    for (const SignPlan& plan : sign_plans) {
        const WordImage image = rasterizer.render(plan.word);
        writer.write_bytes(std::string("fx/closure/") + plan.image + ".tga", word_tga(image));
        widths.push_back(image.width);
        group->materials.push_back(sign_material(stream, plan));
    }
    stream.append(group);
    auto* lights = new vlx::LightSet();
    lights->set_name("closure lights");
    stream.append(lights);

    for (std::size_t i = 0; i < sign_plans.size(); ++i) {
        const SignPlan& plan = sign_plans[i];
        vlx::Model* model = add_sign(stream, plan, widths[i], group, std::int32_t(i), lights);
        if (plan.shown_to > plan.shown_from)
            add_countdown_controller(stream, model, plan);
    }
    write_object_stream(writer, "fx/closure/closure.vexlor", stream);
}
