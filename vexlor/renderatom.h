#pragma once
// One draw handed to a render device: a primitive run over vertex streams,
// optionally through an index producer, shaded by the first render method of
// its chain that the device can prepare, with its transforms, lights,
// textures and rasterizer settings asked of its shader-parameter source.
//
// Renderables keep their atoms as members. A device keeps the atom's address
// (not a copy) from RenderDevice::render or render_indexed until the end of
// the scene, so the atom, its method, its source and its producers must stay
// alive and unchanged until RenderDevice::end_scene returns. Drawing may move
// `method` along its chain (a failed method falls back for good).

#include <cstdint>
#include <vector>

namespace vlx {

class GeometryProducer;
class IndexProducer;
class RenderMethod;
class ShaderParameterSource;

// Primitive kinds. n is the primitive count; primitive_vertex_count gives the
// vertex count of a plain atom and the index count of an indexed one.
enum PrimitiveType : std::int32_t {
    kPointList = 0,      // n
    kLineList = 1,       // 2n
    kLineStrip = 2,      // n + 1
    kTriangleList = 3,   // 3n
    kTriangleStrip = 4,  // n + 2
    kTriangleFan = 5,    // n + 2
};

// Vertices (plain atom) or indices (indexed atom) that n primitives of the
// type use; 0 for an unknown type or n <= 0.
constexpr std::int64_t primitive_vertex_count(std::int32_t type, std::int32_t n)
{
    if (n <= 0)
        return 0;
    switch (type) {
    case kPointList: return n;
    case kLineList: return 2 * std::int64_t(n);
    case kLineStrip: return std::int64_t(n) + 1;
    case kTriangleList: return 3 * std::int64_t(n);
    case kTriangleStrip:
    case kTriangleFan: return std::int64_t(n) + 2;
    default: return 0;
    }
}

// A plain atom uses the fields up to `reserved`; an indexed atom also the
// last three, which only the indexed draw reads.
struct RenderAtom {
    std::int32_t queue_id = 0;             // the render queue that takes the atom
    float depth = 0.0f;                    // view-space depth of the submitter; the device ignores it
    PrimitiveType primitive_type = kTriangleList;
    RenderMethod* method = nullptr;        // chain member tried first; null: never drawn. Not owned.
    ShaderParameterSource* parameters = nullptr;  // not owned
    std::vector<GeometryProducer*> streams;       // vertices come from the first; not owned
    std::int32_t first_vertex = 0;
    std::int32_t primitive_count = 0;
    std::int32_t reserved[2] = {0, 0};     // set to 0 by every submitter; not read

    IndexProducer* indices = nullptr;      // indexed atoms only; not owned
    std::int32_t first_index = 0;          // indexed atoms only
    std::int32_t vertex_count = 0;         // indexed atoms: vertices addressed from first_vertex
};

}  // namespace vlx
