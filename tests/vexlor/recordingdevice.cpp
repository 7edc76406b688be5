/*
 * Records what a render device would draw instead of drawing it. render and render_indexed go
 * through submit, which either draws at once in immediate mode or parks the atom's address on the
 * queue whose id matches. end_scene then walks the queues in list order and calls draw for each
 * parked entry. draw snapshots the atom's fields, its method chain and its parameter source's
 * answers, then asks each geometry and index producer to write the range a real draw reads,
 * throwing std::logic_error through broken when that range falls outside what the producer
 * describes.
 */
#include "vexlor/recordingdevice.h"

#include "vexlor/assertion.h"
#include "vexlor/geometry.h"
#include "vexlor/rendermethods.h"
#include "vexlor/shaderparameters.h"

#include <algorithm>
#include <sstream>

namespace test {

namespace {

// Vertices a test helper will produce for one stream; beyond this a
// producer's description is taken as broken rather than allocated.
constexpr std::int64_t kMaxRecordedVertices = 1 << 20;

// Every range or null-producer error the device detects goes through here, so all its messages
// carry the same prefix and the same exception type, std::logic_error.
[[noreturn]] void broken(const std::string& what)
{
    throw std::logic_error("RecordingRenderDevice: " + what);
}

// Copies each answer the source gives at draw time, so later changes to the source do not alter
// the record. A null source yields a record with every has_ flag false and all values at their
// defaults; each sub-interface that returns null likewise leaves its group at defaults.
RecordedParameters record_parameters(vlx::ShaderParameterSource* source)
{
    RecordedParameters out;
    out.source = source;
    if (!source)
        return out;
    if (vlx::RasterizerSP* rasterizer = source->rasterizer()) {
        out.has_rasterizer = true;
        out.cull_mode = rasterizer->cull_mode();
        out.fill_mode = rasterizer->fill_mode();
        out.depth_mode = rasterizer->depth_mode();
        out.source_blend = rasterizer->source_blend();
        out.dest_blend = rasterizer->dest_blend();
    }
    if (vlx::TransformSP* transform = source->transform()) {
        out.has_transform = true;
        // Each matrix is copied only when its getter returns one; a null getter leaves that matrix
        // default-constructed while has_transform stays true.
        if (const vlx::Matrix4* m = transform->world())
            out.world = *m;
        if (const vlx::Matrix4* m = transform->view())
            out.view = *m;
        if (const vlx::Matrix4* m = transform->projection())
            out.projection = *m;
    }
    if (vlx::LightSP* light = source->light()) {
        out.has_light = true;
        // A null list leaves light_count at 0 even though has_light is set.
        if (const std::vector<vlx::Light*>* lights = light->lights())
            out.light_count = lights->size();
    }
    if (vlx::ExponentialFogSP* fog = source->fog()) {
        out.has_fog = true;
        out.fog_color = fog->color();
        out.fog_density = fog->density();
    }
    // Only the presence of a perturbation source is kept, none of its values.
    out.has_perturbation = source->perturbation() != nullptr;
    out.diffuse_texture = source->diffuse_texture();
    out.blend_texture = source->blend_texture();
    out.self_illumination_texture = source->self_illumination_texture();
    out.bump_texture = source->bump_texture();
    out.distortion_texture = source->distortion_texture();
    out.environment_texture = source->environment_texture();
    return out;
}

// What the real device would read: a dynamic producer that is the only
// stream writes the atom's range, every other producer all of its vertices.
RecordedStream record_stream(vlx::GeometryProducer* producer, bool only_stream, std::int32_t first,
                             std::int64_t count)
{
    RecordedStream out;
    out.producer = producer;
    if (!producer)
        broken("an atom names a null geometry stream");
    out.usage = producer->usage();
    // describe fills the channel layout and vertex count; vertex_size derives the byte stride from
    // that layout, so the buffer below holds count times that many bytes.
    producer->describe(out.channels, out.described_count);
    out.vertex_size = vlx::vertex_size(out.channels);
    // Only a dynamic producer that is the atom's sole stream is asked for the draw's own range:
    // first 10 and count 4 against 40 described vertices produce vertices 10 to 13. Any other
    // producer is asked for all described vertices from 0, and the incoming count is replaced.
    if (out.usage == 2 && only_stream) {
        out.first = first;
    } else {
        out.first = 0;
        count = out.described_count;
    }
    // Checked in 64-bit so first plus count cannot wrap: first 38 with count 4 against 40
    // described gives 42, past the end, and throws. The cap also stops an absurd description from
    // being allocated.
    if (out.first < 0 || count < 0 || out.first + count > out.described_count || count > kMaxRecordedVertices) {
        std::ostringstream text;
        text << "vertices " << out.first << " + " << count << " lie outside the producer's "
             << out.described_count;
        broken(text.str());
    }
    out.count = std::int32_t(count);
    // Zero-filled first, so bytes a producer leaves unwritten read as zero; an empty range skips
    // produce entirely.
    out.vertices.assign(std::size_t(count) * std::size_t(out.vertex_size), 0);
    if (count > 0)
        producer->produce(out.vertices.data(), out.first, out.count);
    return out;
}

void record_indices(DrawnAtom& drawn, vlx::RenderAtom* atom)
{
    vlx::IndexProducer* producer = atom->indices;
    drawn.index_producer = producer;
    if (!producer)
        broken("an indexed atom has no index producer");
    drawn.index_usage = producer->usage();
    producer->describe(drawn.index_primitive_type, drawn.described_index_count);
    // The index count comes from the primitive rule for the atom's type and primitive count, not
    // from vertex_count.
    std::int64_t count = vlx::primitive_vertex_count(atom->primitive_type, atom->primitive_count);
    std::int64_t first = atom->first_index;
    if (drawn.index_usage != 2) {
        // Produced whole once; the draw then reads the atom's range of it.
        if (first < 0 || first + count > drawn.described_index_count)
            broken("the atom's index range lies outside its index producer");
        // The atom's range was validated just above; from here the whole described buffer is
        // produced, so first 6 and 6 indices against 30 described become first 0 and count 30.
        first = 0;
        count = drawn.described_index_count;
    }
    // Dynamic producers reach this check with the atom's own range; static ones pass it after
    // being widened, apart from the size cap.
    if (first < 0 || count < 0 || first + count > drawn.described_index_count || count > kMaxRecordedVertices)
        broken("the atom's index range lies outside its index producer");
    drawn.index_first = std::int32_t(first);
    drawn.indices.assign(std::size_t(count), 0);
    if (count > 0)
        producer->produce(drawn.indices.data(), drawn.index_first, std::int32_t(count));
}

}  // namespace

// Keeps the text verbatim and always reports 0; nothing is parsed.
std::int32_t RecordingParameterBlock::from_string(const std::string& value)
{
    text = value;
    return 0;
}

// Exposes no parameters: the list is emptied.
void RecordingParameterBlock::parameters(std::vector<vlx::ParameterDescriptor>& out)
{
    out.clear();
}

// Each call is logged in order, duplicates included, before the callback hears of it; the callback
// gets the value as a bool, nonzero meaning true.
void RecordingParameterBlock::set_flag(std::int32_t parameter, std::int32_t value)
{
    flags.emplace_back(parameter, value);
    if (callback)
        callback->changed(parameter, value != 0);
}

// Logged like set_flag; the callback receives the parameter converted to a signed id.
void RecordingParameterBlock::select(std::uint32_t parameter, std::int32_t index)
{
    selections.emplace_back(parameter, index);
    if (callback)
        callback->selection_changed(std::int32_t(parameter), index);
}

RecordingRenderDevice::RecordingRenderDevice()
{
    // Builds five queues with ids 0 to 4; id 2 gets 2 as its second info field and the rest 0.
    // Submission matches on id, and end_scene drains in this list order.
    for (std::int32_t id = 0; id < 5; ++id)
        _queues.push_back(Queue{{id, id == 2 ? 2 : 0}, {}});
}

RecordingRenderDevice::~RecordingRenderDevice() = default;

vlx::CountedHandle<vlx::ParameterBlock> RecordingRenderDevice::create_parameter_block()
{
    return vlx::CountedHandle<vlx::ParameterBlock>(new RecordingParameterBlock);
}

void RecordingRenderDevice::set_parameter_block(vlx::ParameterBlock& block)
{
    // Takes the block's text at the moment of the call; later edits to the block are not
    // reflected.
    parameter_text = block.to_string();
}

void RecordingRenderDevice::set_viewport(float x, float y, float width, float height)
{
    viewport[0] = x;
    viewport[1] = y;
    viewport[2] = width;
    viewport[3] = height;
}

void RecordingRenderDevice::set_gamma_ramp(const std::uint16_t* ramp)
{
    // Copies exactly 768 values, so the caller's array must hold at least that many.
    std::copy(ramp, ramp + 768, gamma_ramp);
}

void RecordingRenderDevice::get_render_queues(std::vector<vlx::RenderQueueInfo>& out)
{
    out.clear();
    for (const Queue& queue : _queues)
        out.push_back(queue.info);
}

void RecordingRenderDevice::set_render_queues(const std::vector<vlx::RenderQueueInfo>& queues)
{
    // Replacing the queues mid-scene would discard atoms already pending, so it is refused. An
    // empty list is allowed and makes every later queued submission a drop.
    VLX_ASSERT(!in_scene, "_in_scene==false");
    _queues.clear();
    for (const vlx::RenderQueueInfo& info : queues)
        _queues.push_back(Queue{info, {}});
}

void RecordingRenderDevice::begin_scene()
{
    // The assertion fires before any state changes, so a second begin_scene leaves the first scene
    // open and its counters unchanged.
    VLX_ASSERT(!in_scene, "_in_scene != true");
    in_scene = true;
    scene_since_present = true;
    ++scenes_begun;
}

void RecordingRenderDevice::clear(std::uint32_t flags)
{
    // Clears are not queued; each is logged at call time with the current clear colour and whether
    // a scene was open.
    clears.push_back(RecordedClear{flags, in_scene, clear_color});
}

void RecordingRenderDevice::render(vlx::RenderAtom* atom)
{
    submit(atom, false);
}

void RecordingRenderDevice::render_indexed(vlx::RenderAtom* atom)
{
    submit(atom, true);
}

void RecordingRenderDevice::submit(vlx::RenderAtom* atom, bool indexed)
{
    // Immediate mode ignores queue ids: the atom is drawn now, even outside a scene, and is never
    // dropped.
    if (immediate) {
        submitted.push_back(atom);
        draw(atom, indexed);
        return;
    }
    for (Queue& queue : _queues) {
        // The first queue with a matching id wins, so a later queue with the same id receives
        // nothing. Only the address is stored, so the atom must outlive end_scene, and its fields
        // are read then, not now.
        if (queue.info.id == atom->queue_id) {
            submitted.push_back(atom);
            queue.pending.emplace_back(atom, indexed);
            return;
        }
    }
    // Dropped atoms are neither listed in submitted nor drawn.
    ++dropped;
}

void RecordingRenderDevice::end_scene()
{
    VLX_ASSERT(in_scene, "_in_scene != false");
    // Queues drain in list order and each in submission order, so an atom submitted twice is drawn
    // twice. in_scene is still true here, so every draw carries the current scene number.
    for (Queue& queue : _queues) {
        for (const auto& entry : queue.pending)
            draw(entry.first, entry.second);
        queue.pending.clear();
    }
    in_scene = false;
    ++scenes_ended;
}

std::int32_t RecordingRenderDevice::present()
{
    // shown_frames counts only presents preceded by a begin_scene since the last present;
    // frame_count counts every call.
    if (scene_since_present) {
        scene_since_present = false;
        ++shown_frames;
    }
    ++frame_count;
    return 0;
}

void RecordingRenderDevice::draw(vlx::RenderAtom* atom, bool indexed)
{
    // Like the real device: an atom without a method is skipped silently.
    if (!atom->method)
        return;
    DrawnAtom record;
    record.atom = atom;
    record.indexed = indexed;
    // Scenes are numbered from 1 by scenes_begun; an immediate-mode draw outside any scene records
    // 0.
    record.scene = in_scene ? scenes_begun : 0;
    record.queue_id = atom->queue_id;
    record.depth = atom->depth;
    record.primitive_type = atom->primitive_type;
    record.first_vertex = atom->first_vertex;
    record.primitive_count = atom->primitive_count;
    record.first_index = atom->first_index;
    record.vertex_count = atom->vertex_count;
    record.method = atom->method;
    // Follows next links until null, so the chain starts with the atom's method and lists each
    // fall-back in order.
    for (const vlx::RenderMethod* method = atom->method; method; method = method->next)
        record.chain.push_back(method);
    record.parameters = record_parameters(atom->parameters);

    // Plain draws read as many vertices as the primitive rule gives; indexed draws read the atom's
    // vertex_count instead.
    std::int64_t count = indexed ? atom->vertex_count
                                 : vlx::primitive_vertex_count(atom->primitive_type, atom->primitive_count);
    for (vlx::GeometryProducer* producer : atom->streams)
        record.streams.push_back(record_stream(producer, atom->streams.size() == 1, atom->first_vertex, count));
    if (indexed)
        record_indices(record, atom);

    // Counters are bumped only after every producer succeeded, so a throwing draw adds nothing and
    // is not appended. Negative counts clamp to 0; a plain atom adds 3 vertices per primitive
    // whatever its type, so a two-primitive strip adds 6.
    primitive_count += std::uint64_t(std::max(atom->primitive_count, 0));
    vertex_count += indexed ? std::uint64_t(std::max(atom->vertex_count, 0))
                            : 3 * std::uint64_t(std::max(atom->primitive_count, 0));
    drawn.push_back(std::move(record));
}

// Scene flags, counters, queues and pending atoms are left as they are.
void RecordingRenderDevice::forget_drawn()
{
    drawn.clear();
    clears.clear();
    submitted.clear();
    dropped = 0;
}

// The returned pointers point into drawn and are invalidated by a later draw that reallocates it
// or by forget_drawn.
std::vector<const DrawnAtom*> RecordingRenderDevice::drawn_for(const vlx::RenderAtom* atom) const
{
    std::vector<const DrawnAtom*> out;
    for (const DrawnAtom& entry : drawn) {
        if (entry.atom == atom)
            out.push_back(&entry);
    }
    return out;
}

}  // namespace test
