/*
 * Loads, saves and draws models. A model is a list of batches (render atoms) over one geometry
 * producer and one index producer, and each batch holds an index into the model's material group.
 * Each batch has its own ShaderParameters object, which answers a device's per-batch queries from
 * the batch's material, the model's world matrix, the current camera and the environment's fog
 * settings. Batches are checked against their producers once, in post_load or lazily on the first
 * render, and a model that fails is skipped with a single warning. resize_batches must follow any
 * change to the batch count so that atoms, material indices and sources stay aligned.
 */
#include "vexlor/model.h"

#include "vexlor/assertion.h"
#include "vexlor/camera.h"
#include "vexlor/debugstream.h"
#include "vexlor/geometry.h"
#include "vexlor/light.h"
#include "vexlor/material.h"
#include "vexlor/renderdevice.h"
#include "vexlor/renderingenvironment.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vlx {

namespace {

// Answers for a batch whose material is missing (such a batch is not drawn,
// but a device may still ask a stale source).
const Material& default_material()
{
    // Default-constructed: flags 0, opaque blend, white color1, no textures.
    static const Material material;
    return material;
}

Camera& model_current_camera()
{
    Camera* camera = RenderingEnvironment::instance().camera;
    VLX_ASSERT(camera != nullptr, "camera!=0");
    return *camera;
}

[[noreturn]] void model_fail_load(const Archive& archive, const char* what)
{
    // The offset reported is the archive's start plus its current position.
    throw std::runtime_error(std::string(what) + " in " + archive.name() + " at offset " +
                             std::to_string(archive.start() + archive.position()));
}

std::int32_t read_i32(Archive& archive)
{
    std::int32_t value = 0;
    archive.checked_read(&value, sizeof value);
    return value;
}

void model_write_i32(Archive& archive, std::int32_t value)
{
    archive.checked_write(&value, sizeof value);
}

void read_bounds(Archive& archive, Bounds& bounds)
{
    // Payload order: min x, y, z, max x, y, z and radius as seven floats, then the 4-byte flags.
    float f[7];
    archive.checked_read(f, sizeof f);
    archive.checked_read(&bounds.flags, 4);
    bounds.min = Vector3{f[0], f[1], f[2]};
    bounds.max = Vector3{f[3], f[4], f[5]};
    bounds.radius = f[6];
}

void write_bounds(Archive& archive, const Bounds& bounds)
{
    const float f[7] = {bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x,
                        bounds.max.y, bounds.max.z, bounds.radius};
    archive.checked_write(f, sizeof f);
    archive.checked_write(&bounds.flags, 4);
}

// Whether every index the batch draws addresses its own vertex range. That
// range is what the device tells the driver (glDrawRangeElements' start and
// end), and all a dynamic vertex stream uploads, so an index outside it reads
// vertices that may not be there. The indices are read through the producer
// in chunks, so the check allocates nothing.
bool indices_in_vertex_range(const RenderAtom& atom, std::int64_t index_count)
{
    // A 256-entry stack buffer (512 bytes) replaces a heap copy of the index list.
    constexpr std::int64_t kChunk = 256;
    std::uint16_t chunk[kChunk];
    const std::int64_t low = atom.first_vertex;
    // end is exclusive. Using 64 bits keeps first_vertex + vertex_count from overflowing.
    const std::int64_t end = low + atom.vertex_count;
    for (std::int64_t done = 0; done < index_count; done += kChunk) {
        const auto count = std::int32_t(std::min(kChunk, index_count - done));
        // Example: 600 indices are read as chunks of 256, 256 and 88.
        atom.indices->produce(chunk, std::int32_t(atom.first_index + done), count);
        for (std::int32_t i = 0; i < count; ++i)
            if (chunk[i] < low || chunk[i] >= end)
                return false;
    }
    return true;
}

// Why a batch does not fit its producers, or null when it does.
const char* batch_fault(const RenderAtom& atom)
{
    // A negative field would defeat the upper-bound checks below, so it is refused first.
    if (atom.first_vertex < 0 || atom.vertex_count < 0 || atom.first_index < 0 || atom.primitive_count < 0)
        return "negative batch range";
    if (!atom.streams.empty() && atom.streams[0] != nullptr) {
        std::vector<VertexChannel> layout;
        std::int32_t vertices = 0;
        // Only stream 0 is checked; load fills just that slot.
        atom.streams[0]->describe(layout, vertices);
        if (std::int64_t(atom.first_vertex) + atom.vertex_count > vertices)
            return "batch vertex range beyond the geometry producer";
    }
    if (atom.indices != nullptr) {
        std::int32_t type = 0, indices = 0;
        atom.indices->describe(type, indices);
        // drawn is the number of indices the primitive count consumes, so the check covers the
        // whole range the device reads.
        const std::int64_t drawn = primitive_vertex_count(atom.primitive_type, atom.primitive_count);
        if (std::int64_t(atom.first_index) + drawn > indices)
            return "batch index range beyond the index producer";
        // The device draws nothing of a batch without vertices.
        if (atom.vertex_count > 0 && !indices_in_vertex_range(atom, drawn))
            return "batch index outside its vertex range";
    }
    return nullptr;
}

}  // namespace

// ---- Model::ShaderParameters

Material* Model::ShaderParameters::material() const
{
    // Null for a source without a model or group, for a negative index, or for one past the end.
    // An entry in the group may itself be null.
    if (model == nullptr || model->material_group == nullptr || material_index < 0)
        return nullptr;
    const std::vector<Material*>& materials = model->material_group->materials;
    return std::size_t(material_index) < materials.size() ? materials[std::size_t(material_index)] : nullptr;
}

namespace {

const Material& material_or_default(const Model::ShaderParameters& source)
{
    const Material* material = source.material();
    // Every material query below goes through this, so a missing material answers with the
    // defaults rather than dereferencing null.
    return material != nullptr ? *material : default_material();
}

}  // namespace

ExponentialFogSP* Model::ShaderParameters::fog()
{
    // The source serves as its own fog parameters, but only while fog is enabled; color and
    // density below answer for that role.
    return RenderingEnvironment::instance().fog_enabled ? this : nullptr;
}

Texture* Model::ShaderParameters::diffuse_texture() { return material_or_default(*this).diffuse_texture; }
Texture* Model::ShaderParameters::self_illumination_texture()
{
    return material_or_default(*this).self_illumination_texture;
}
Texture* Model::ShaderParameters::bump_texture() { return material_or_default(*this).bump_texture; }
Texture* Model::ShaderParameters::distortion_texture() { return material_or_default(*this).distortion_texture; }
Texture* Model::ShaderParameters::environment_texture() { return material_or_default(*this).environment_texture; }

std::int32_t Model::ShaderParameters::cull_mode()
{
    return (material_or_default(*this).flags & Material::kTwoSided) != 0 ? 0 : 1;
}

std::int32_t Model::ShaderParameters::fill_mode()
{
    return (material_or_default(*this).flags & Material::kWireframe) != 0 ? 1 : 2;
}

// An unknown blend mode gets the non-opaque depth code here but the same source and dest codes as
// opaque below.
std::int32_t Model::ShaderParameters::depth_mode()
{
    return material_or_default(*this).blend_mode == Material::kOpaque ? 2 : 1;
}

std::int32_t Model::ShaderParameters::source_blend()
{
    return material_or_default(*this).blend_mode == Material::kAlphaBlend ? 4 : 1;
}

std::int32_t Model::ShaderParameters::dest_blend()
{
    switch (material_or_default(*this).blend_mode) {
    case Material::kAlphaBlend: return 5;
    case Material::kAdditive: return 1;
    default: return 0;
    }
}

const Matrix4* Model::ShaderParameters::world()
{
    // Unlike the material queries, this needs a model and asserts without one.
    VLX_ASSERT(model != nullptr, "model!=0");
    return &model->world_matrix;
}

// Both read the camera current at the time of the call and assert that one exists.
const Matrix4* Model::ShaderParameters::view() { return &model_current_camera().view; }
const Matrix4* Model::ShaderParameters::projection() { return &model_current_camera().projection; }

const std::vector<Light*>* Model::ShaderParameters::lights()
{
    // render never draws a model without a light set, so a device only gets null here from a
    // source queried outside render.
    return model != nullptr && model->light_set != nullptr ? &model->light_set->lights : nullptr;
}

const float* Model::ShaderParameters::color1() { return material_or_default(*this).color1; }
const float* Model::ShaderParameters::color2() { return material_or_default(*this).color2; }
float Model::ShaderParameters::alpha() { return material_or_default(*this).opacity; }
float Model::ShaderParameters::value() { return material_or_default(*this).value; }

std::uint32_t Model::ShaderParameters::color() { return RenderingEnvironment::instance().fog_colour; }
float Model::ShaderParameters::density() { return RenderingEnvironment::instance().fog_density; }

// ---- Model

Model::Model() = default;

// Both bases are copied by their own copy constructors. copy_model_data then builds fresh
// ShaderParameters bound to this model, never sharing the other model's.
Model::Model(const Model& other) : CachedObject(other), RenderableObject3D(other)
{
    copy_model_data(other);
}

Model& Model::operator=(const Model& other)
{
    if (this != &other) {
        // The existing ShaderParameters are kept; they already point at this model.
        assign(other);
        visible = other.visible;
        copy_model_data(other);
    }
    return *this;
}

Model::~Model() = default;

void Model::copy_model_data(const Model& other)
{
    batches = other.batches;
    material_indices = other.material_indices;
    // Padded or trimmed to one index per batch; added entries name material 0.
    material_indices.resize(batches.size(), 0);
    material_group = other.material_group;
    light_set = other.light_set;
    // Re-points every copied atom's parameters at this model's own sources instead of the other
    // model's. It also resets the check, which the next line restores.
    resize_batches(batches.size());
    reserved = other.reserved;
    properties = other.properties;
    bounds = other.bounds;
    // A copy warns on its own, once.
    _warned = false;
    _batch_check = other._batch_check;  // same batches over the same producers
}

void Model::resize_batches(std::size_t count)
{
    batches.resize(count);
    material_indices.resize(count, 0);
    // Any change to the batches invalidates the fit check.
    _batch_check = BatchCheck::kUnchecked;
    const std::size_t before = _shader_parameters.size();
    // Shrinking destroys the trailing sources; growing adds sources bound to this model.
    _shader_parameters.resize(count);
    for (std::size_t i = before; i < count; ++i)
        _shader_parameters[i] = std::make_unique<ShaderParameters>(this);
    for (std::size_t i = 0; i < count; ++i) {
        _shader_parameters[i]->material_index = material_indices[i];
        batches[i].parameters = _shader_parameters[i].get();
    }
}

void Model::load(Archive& archive, ReferenceMap& map)
{
    Object3D::load(archive, map);
    const std::int32_t type = read_i32(archive);
    // One primitive type is read for all batches, and any value outside the enum's range is
    // refused.
    if (type < kPointList || type > kTriangleFan)
        model_fail_load(archive, "Model::load() invalid primitive type");
    const std::uint32_t geometry_id = std::uint32_t(read_i32(archive));
    const std::uint32_t indices_id = std::uint32_t(read_i32(archive));
    const std::int32_t count = read_i32(archive);
    // Each batch record is six int32 values, 24 bytes, so the count is bounded by the bytes left
    // before allocating.
    if (count < 0 || std::uint64_t(count) * 24 > archive.remaining())
        model_fail_load(archive, "Model::load() batch count larger than the archive");

    // Cleared first so every atom is default-constructed and keeps nothing from an earlier load.
    batches.clear();
    resize_batches(std::size_t(count));
    for (std::size_t i = 0; i < batches.size(); ++i) {
        RenderAtom& atom = batches[i];
        std::int32_t fields[6];
        archive.checked_read(fields, sizeof fields);
        atom.queue_id = fields[0];
        atom.first_vertex = fields[1];
        atom.primitive_count = fields[2];
        atom.first_index = fields[3];
        atom.vertex_count = fields[4];
        material_indices[i] = fields[5];
        atom.primitive_type = PrimitiveType(type);
        // The patchers keep the addresses of streams[0] and indices. Neither this vector nor
        // batches may reallocate until the references are resolved, and the same-size
        // resize_batches at the end keeps them in place.
        atom.streams.assign(1, nullptr);
        atom.indices = nullptr;
        // The atoms stay where they are until the stream's references are in.
        if (geometry_id != 0)
            map.add_patcher(geometry_id, new reference_patcher<GeometryProducer>(&atom.streams[0]));
        // A zero id registers no patcher, so that producer stays null and render skips the batch.
        if (indices_id != 0)
            map.add_patcher(indices_id, new reference_patcher<IndexProducer>(&atom.indices));
    }
    read_reference(archive, map, material_group);
    read_reference(archive, map, light_set);
    reserved = read_i32(archive);
    archive.read_string(properties);
    read_bounds(archive, bounds);
    // Run again to copy the material indices just read into the sources; it also marks the batches
    // unchecked until post_load.
    resize_batches(batches.size());
}

void Model::save(Archive& archive, ReferenceMap& map) const
{
    Object3D::save(archive, map);
    // The type and producers are written once, from the first batch, because load gives every
    // batch the same ones. An empty model saves a triangle list and null producers.
    const RenderAtom* first = batches.empty() ? nullptr : &batches.front();
    model_write_i32(archive, first != nullptr ? std::int32_t(first->primitive_type) : std::int32_t(kTriangleList));
    write_reference(archive, map, first != nullptr && !first->streams.empty() ? first->streams[0] : nullptr);
    write_reference(archive, map, first != nullptr ? first->indices : nullptr);
    model_write_i32(archive, std::int32_t(batches.size()));
    for (std::size_t i = 0; i < batches.size(); ++i) {
        const RenderAtom& atom = batches[i];
        const std::int32_t fields[6] = {atom.queue_id,   atom.first_vertex, atom.primitive_count,
                                        atom.first_index, atom.vertex_count,
                                        i < material_indices.size() ? material_indices[i] : 0};
        archive.checked_write(fields, sizeof fields);
    }
    write_reference(archive, map, material_group);
    write_reference(archive, map, light_set);
    model_write_i32(archive, reserved);
    // The string is written with its terminating NUL, matching what read_string consumes.
    archive.checked_write(properties.c_str(), std::uint32_t(properties.size() + 1));
    write_bounds(archive, bounds);
}

void Model::post_load()
{
    Object3D::post_load();
    for (std::size_t i = 0; i < batches.size(); ++i) {
        // Unlike batches_fit, a fault here throws and names the batch instead of warning.
        if (const char* fault = batch_fault(batches[i]))
            throw std::runtime_error("Model " + name() + ": " + fault + " (batch " + std::to_string(i) + ")");
        Material* material = _shader_parameters[i]->material();
        // Resolves each batch's render method while loading, which needs a live Engine. A batch
        // without a material gets a null method.
        batches[i].method = material != nullptr ? material->render_method() : nullptr;
    }
    _batch_check = BatchCheck::kPassed;
}

bool Model::batches_fit()
{
    // Checked once per batch layout; later calls return the stored result without reading the
    // producers.
    if (_batch_check == BatchCheck::kUnchecked) {
        _batch_check = BatchCheck::kPassed;
        for (const RenderAtom& atom : batches) {
            if (const char* fault = batch_fault(atom)) {
                _batch_check = BatchCheck::kFailed;
                // Only the first fault found is reported, and only if nothing was warned before.
                warn_once(fault);
                break;
            }
        }
    }
    return _batch_check == BatchCheck::kPassed;
}

void Model::warn_once(const char* what)
{
    // Every reason share one flag, so a model logs at most one warning until it is copied.
    if (_warned)
        return;
    _warned = true;
    ScopedLogChannel channel("Vexlor", LOG_LEVEL_WARNING);
    log_stream << "Model " << name() << " " << what << " - not drawn." << std::endl;
}

void Model::render(RenderDevice& device)
{
    if (!visible || !batches_fit())
        return;
    if (is_stale())
        update_transforms();
    RenderingEnvironment& environment = RenderingEnvironment::instance();
    const Camera* camera = environment.camera;
    // Returns the void warning call: nothing is drawn this frame.
    if (camera == nullptr)
        return warn_once("has no camera to be seen through");
    if (light_set == nullptr)
        return warn_once("has no light set");

    // Culling tests the world translation against the unscaled bounds radius.
    const Vector3 centre = world_matrix.row(3);
    if (!camera->frustum.contains_sphere(centre, bounds.radius))
        return;
    const Matrix4& v = camera->view;
    // The centre as a row vector times column 2 of the view matrix gives its view-space z. Every
    // batch of the model stores this same value as its depth.
    const float depth = centre.x * v(0, 2) + centre.y * v(1, 2) + centre.z * v(2, 2) + v(3, 2);

    // Bounded by both lists, so a mismatch between them skips the extra batches instead of
    // indexing past the end.
    for (std::size_t i = 0; i < batches.size() && i < _shader_parameters.size(); ++i) {
        RenderAtom& atom = batches[i];
        ShaderParameters& source = *_shader_parameters[i];
        // Refreshed each frame from material_indices; an index past the end becomes -1, so
        // material() answers null.
        source.material_index = i < material_indices.size() ? material_indices[i] : -1;
        if (source.material() == nullptr) {
            warn_once("has a batch whose material is missing");
            continue;
        }
        if (atom.streams.empty() || atom.streams[0] == nullptr || atom.indices == nullptr) {
            warn_once("has a batch without geometry or index producer");
            continue;
        }
        // Set again before each draw, so the device always queries this model's own source for the
        // batch.
        atom.parameters = &source;
        atom.depth = depth;
        device.render_indexed(&atom);
    }
}

}  // namespace vlx
