/*
 * Draws a set of HUD models as screen-space icons. add_model checks each model's first batch and
 * keeps its geometry, index producer, diffuse texture and render method. set_instance_count sizes
 * the per-instance transforms, placements, colours and UV offsets, so it must run before those
 * setters. Each render builds one atom per instance and model. IconGeometry turns the source
 * vertices into coloured screen vertices for its instance, and ShaderParameters works out the
 * world matrix only when the atom is drawn. The working vectors are reused from frame to frame.
 */
#include "quellario/hud/hudicon.h"

#include "vexlor/debugstream.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/renderdevice.h"
#include "vexlor/text.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <stdexcept>

namespace {

// Drawn in submission order at the end of the scene, over everything else.
constexpr std::int32_t kIconQueue = 3;

// The two source channels an icon reads, as laid out in the model data; IconGeometry::describe
// puts a colour channel between them for what it produces.
constexpr vlx::VertexChannel kPositionChannel{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION};
constexpr vlx::VertexChannel kTextureChannel{vlx::ElementType::FLOAT2, vlx::ChannelUsage::TEXCOORD0};

// Whether the geometry holds, in memory, the two channels an icon rewrites:
// positions first, texture coordinates second.
bool holds_icon_vertices(const vlx::Geometry& geometry)
{
    // The position and texture-coordinate channels must be the first two, in that order, because
    // produce reads them as channel_data(0) and channel_data(1).
    const std::vector<vlx::VertexChannel>& channels = geometry.channels();
    if (channels.size() < 2 || !(channels[0] == kPositionChannel) || !(channels[1] == kTextureChannel))
        return false;
    // A cleared geometry no longer holds its vertices in memory, so produce would have nothing to
    // copy.
    if (geometry.cleared())
        return false;
    // An empty geometry passes without data pointers; produce then copies nothing.
    return geometry.vertex_count() == 0 ||
           (geometry.channel_data(0) != nullptr && geometry.channel_data(1) != nullptr);
}

// Whether every index lies below vertex_count. The icon draws every index of
// the producer over the whole geometry, and a dynamic stream uploads only
// those vertices, so an index beyond them would read past the upload. Read in
// chunks, so the check allocates nothing.
bool indices_inside(const vlx::IndexProducer& indices, std::int32_t index_count, std::int32_t vertex_count)
{
    // 256 sixteen-bit indices fit on the stack; 600 indices are read as 256, 256 and then 88.
    constexpr std::int32_t kChunk = 256;
    std::uint16_t chunk[kChunk];
    for (std::int32_t done = 0; done < index_count; done += kChunk) {
        const std::int32_t count = std::min(kChunk, index_count - done);
        indices.produce(chunk, done, count);
        for (std::int32_t i = 0; i < count; ++i)
            if (chunk[i] >= vertex_count)
                return false;
    }
    return true;
}

// The material of the model's first batch, or null.
vlx::Material* first_batch_material(const vlx::Model& model)
{
    // Null covers a missing group, a model with no material indices and an index that is negative
    // or past the end of the group.
    if (model.material_group == nullptr || model.material_indices.empty())
        return nullptr;
    const std::int32_t index = model.material_indices[0];
    const std::vector<vlx::Material*>& materials = model.material_group->materials;
    if (index < 0 || std::size_t(index) >= materials.size())
        return nullptr;
    return materials[std::size_t(index)];
}

// Why the model can't be drawn as an icon, or null when it can. Models come
// from a data file, so nothing of the first batch is taken on trust.
const char* icon_model_fault(const vlx::Model& model)
{
    // The checks run in order and the first one that fails names the fault; add_model logs that
    // text after the model's name.
    if (model.batches.empty())
        return "has no batch";
    const vlx::RenderAtom& batch = model.batches[0];
    const auto* producer = batch.streams.empty() ? nullptr : dynamic_cast<const vlx::NormalManagingGP*>(batch.streams[0]);
    if (producer == nullptr)
        return "has no NormalManagingGP as its first geometry stream";
    if (producer->geometry == nullptr)
        return "has no stored geometry";
    if (!holds_icon_vertices(*producer->geometry))
        return "does not store positions (three floats) then texture coordinates (two floats)";
    if (batch.indices == nullptr)
        return "has no index producer";
    std::int32_t type = 0, index_count = 0;
    // A negative count is rejected here because it is used as the loop bound of indices_inside and
    // later divided into triangles.
    batch.indices->describe(type, index_count);
    if (type != vlx::IndexProducer::TRIANGLE_LIST || index_count < 0)
        return "is not indexed as a triangle list";
    if (!indices_inside(*batch.indices, index_count, producer->geometry->vertex_count()))
        return "has an index outside its geometry";
    const vlx::Material* material = first_batch_material(model);
    if (material == nullptr)
        return "has no material";
    if (material->diffuse_texture == nullptr)
        return "has no diffuse texture";
    return nullptr;
}

}  // namespace

// ---- HUDIcon::IconGeometry

void HUDIcon::IconGeometry::bind(const HUDIcon* icon, std::uint32_t instance, const vlx::Geometry* source)
{
    // Rebound on every render, so an entry can serve a different instance or source from one frame
    // to the next.
    _icon = icon;
    _instance = instance;
    _source = source;
}

void HUDIcon::IconGeometry::describe(std::vector<vlx::VertexChannel>& channels, std::int32_t& vertex_count) const
{
    channels.assign({kPositionChannel, {vlx::ElementType::COLOR, vlx::ChannelUsage::DIFFUSE}, kTextureChannel});
    // Reports zero vertices while nothing is bound.
    vertex_count = _source != nullptr ? _source->vertex_count() : 0;
}

void HUDIcon::IconGeometry::produce(void* destination, std::int32_t first, std::int32_t count)
{
    // Runs when the device pulls vertices, so the checks describe the icon's state at draw time,
    // not at render time.
    if (_icon == nullptr || _source == nullptr)
        throw std::logic_error("HUDIcon::IconGeometry::produce: no source geometry");
    // The instance may have been dropped after the atom was queued.
    if (_instance >= _icon->_colours.size())
        throw std::logic_error("HUDIcon::IconGeometry::produce: the instance no longer exists");
    if (!holds_icon_vertices(*_source))
        throw std::logic_error("HUDIcon::IconGeometry::produce: the source lost its positions or texture coordinates");
    const std::int32_t available = _source->vertex_count();
    // Written as count > available - first so first + count cannot overflow. With 10 vertices,
    // first 8 and count 3 gives 3 > 2, and the call throws.
    if (first < 0 || count < 0 || first > available || count > available - first)
        throw std::out_of_range("HUDIcon::IconGeometry::produce: vertex range outside the source geometry");
    _source->mark_produced();

    // The strides are three floats (12 bytes) and two floats (8 bytes), the layouts
    // holds_icon_vertices checked. memcpy reads them without needing float alignment from the byte
    // pointers.
    const std::uint8_t* positions = _source->channel_data(0) + std::size_t(first) * 12;
    const std::uint8_t* uvs = _source->channel_data(1) + std::size_t(first) * 8;
    const std::uint32_t colour = _icon->_colours[_instance];
    const UVOffset offset = _icon->_uv_offsets[_instance];
    auto* out = static_cast<vlx::ScreenVertex*>(destination);
    for (std::int32_t i = 0; i < count; ++i) {
        float position[3];
        float uv[2];
        std::memcpy(position, positions + std::size_t(i) * 12, sizeof position);
        std::memcpy(uv, uvs + std::size_t(i) * 8, sizeof uv);
        // Every vertex of one instance gets the same colour and UV shift. uv (0.25, 0.5) with
        // offset (0.5, 0) becomes (0.75, 0.5).
        out[i] = vlx::ScreenVertex{position[0], position[1], position[2], colour, uv[0] + offset.u, uv[1] + offset.v};
    }
}

// ---- HUDIcon::ShaderParameters

void HUDIcon::ShaderParameters::bind(const HUDIcon* icon, const vlx::Model* model, const vlx::Matrix4& local_transform,
                                     const vlx::Matrix4& view)
{
    // The matrices are copied, so later changes to the icon's per-instance vectors do not reach an
    // atom already bound.
    _icon = icon;
    _model = model;
    _local_transform = local_transform;
    _view = view;
}

vlx::Texture* HUDIcon::ShaderParameters::diffuse_texture()
{
    // This is the icon's current texture, which the last successful add_model set.
    return _icon != nullptr ? _icon->_texture : nullptr;
}

// At draw time, so the model's world matrix is the one the owner refreshed
// for this frame.
const vlx::Matrix4* HUDIcon::ShaderParameters::world()
{
    // The result is stored in _world so the returned pointer stays valid after the call.
    _world = _model != nullptr ? _local_transform * _model->world_matrix : _local_transform;
    return &_world;
}

// ---- HUDIcon

HUDIcon::HUDIcon(const IconOwner* owner) : _owner(owner)
{
    // assert is compiled out under NDEBUG; render reads _owner without checking it.
    assert(owner != nullptr);
    // Every atom is a copy of the prototype, so each owns one stream slot
    // that render only overwrites.
    _prototype.streams.assign(1, nullptr);
}

HUDIcon::~HUDIcon() = default;

void HUDIcon::add_model(vlx::Model* model)
{
    // A null model is logged with an empty name and the text "is missing".
    const char* fault = model != nullptr ? icon_model_fault(*model) : "is missing";
    if (fault != nullptr) {
        vlx::ScopedLogChannel channel("Quellarios:hud", vlx::LOG_LEVEL_WARNING);
        vlx::log_stream << "HUD icon model " << (model != nullptr ? model->name() : std::string()) << " " << fault
                        << " - skipped." << std::endl;
        return;
    }
    const vlx::RenderAtom& batch = model->batches[0];
    // static_cast is enough here because icon_model_fault already confirmed this stream with
    // dynamic_cast.
    const auto* producer = static_cast<const vlx::NormalManagingGP*>(batch.streams[0]);
    vlx::Material* material = first_batch_material(*model);

    // These three vectors grow together, so index j in each refers to the same model.
    _models.push_back(model);
    _sources.push_back(producer->geometry);
    _index_producers.push_back(batch.indices);
    // One texture and one method serve the whole icon, so the last model added decides both for
    // every model in it.
    _texture = material->diffuse_texture;
    _prototype.method = material->render_method();
    // Atoms already built keep being reused; they draw with the new method too.
    for (vlx::RenderAtom& atom : _atoms)
        atom.method = _prototype.method;
}

void HUDIcon::set_instance_count(std::uint32_t count)
{
    // Existing entries keep their values, and new colours start at 0. Shrinking drops instances;
    // produce throws if an atom still refers to one of them.
    _instance_count = count;
    _local_transforms.resize(count);
    _placements.resize(count);
    _colours.resize(count, 0u);
    _uv_offsets.resize(count);
}

void HUDIcon::set_local_transform(std::uint32_t instance, const vlx::Matrix4& transform)
{
    assert(instance < _instance_count);
    _local_transforms[instance] = transform;
}

void HUDIcon::set_placement(std::uint32_t instance, const vlx::Matrix4& placement)
{
    assert(instance < _instance_count);
    _placements[instance] = placement;
}

void HUDIcon::set_colour(std::uint32_t instance, std::uint32_t packed_colour)
{
    assert(instance < _instance_count);
    _colours[instance] = packed_colour;
}

void HUDIcon::set_uv_offset(std::uint32_t instance, float u, float v)
{
    assert(instance < _instance_count);
    _uv_offsets[instance] = UVOffset{u, v};
}

// New atoms are copies of the prototype, so each gets its own single stream slot and the current
// render method.
void HUDIcon::resize_entries(std::size_t count)
{
    _shader_parameters.resize(count);
    _atoms.resize(count, _prototype);
    _geometries.resize(count);
}

void HUDIcon::render(vlx::RenderDevice& device)
{
    const std::size_t model_count = _models.size();
    // One entry per pair: 3 instances of 2 models give 6 atoms, and entry k is i × 2 + j.
    resize_entries(std::size_t(_instance_count) * model_count);
    const vlx::Matrix4& intro = _owner->intro_matrix();
    std::size_t k = 0;
    for (std::uint32_t i = 0; i < _instance_count; ++i) {
        // The owner's intro matrix is applied before every placement, so the power-up motion moves
        // all instances together.
        const vlx::Matrix4 view = intro * _placements[i];
        for (std::size_t j = 0; j < model_count; ++j, ++k) {
            _geometries[k].bind(this, i, _sources[j]);
            _shader_parameters[k].bind(this, _models[j], _local_transforms[i], view);

            vlx::RenderAtom& atom = _atoms[k];
            std::int32_t type = 0, index_count = 0;
            // Read again each frame; for a triangle list, 36 indices make 12 primitives.
            _index_producers[j]->describe(type, index_count);
            atom.queue_id = kIconQueue;
            atom.parameters = &_shader_parameters[k];
            atom.streams[0] = &_geometries[k];
            atom.first_vertex = 0;
            atom.primitive_type = vlx::PrimitiveType(type);
            atom.primitive_count = index_count / 3;
            atom.indices = _index_producers[j];
            atom.first_index = 0;
            atom.vertex_count = _sources[j]->vertex_count();
            // The device is handed pointers into _atoms, _geometries and _shader_parameters; these
            // stay where they are until the next render resizes them.
            device.render_indexed(&atom);
        }
    }
}
