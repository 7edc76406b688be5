#pragma once
// How vertex streams reach OpenGL's arrays. A vertex shader describes the
// atom's producers into StreamDescriptions (the device's scratch, reused
// every draw) and answers the StreamBinding of that layout; the device's
// draw binds the binding's elements as OpenGL arrays. Bindings are owned by
// whoever made them (the vertex shaders); the device only points to one.

#include "vexlor/geometry.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vlx {

// Vertex-element registers: where an element goes in OpenGL.
enum VertexRegister : std::int32_t {
    kRegisterPosition = 0,    // glVertexPointer
    kRegisterNormal = 3,      // glNormalPointer (3 components only)
    kRegisterDiffuse = 5,     // glColorPointer
    kRegisterTexCoord0 = 7,   // texture units 0 and 1
    kRegisterTexCoord1 = 8,   // texture unit 1
    kRegisterAttribute0 = 64, // 64 + n: generic vertex attribute n (below 128)
};

// One array of a vertex layout.
struct VertexArrayElement {
    std::int32_t size = 0;      // bytes per component: 1, 2 or 4
    std::int32_t reg = 0;       // a VertexRegister or 64 + attribute
    std::int32_t type = 0;      // OpenGL component type (GL_FLOAT ...)
    std::int32_t count = 0;     // components
    std::int32_t offset = 0;    // bytes from the start of the vertex
};

struct StreamBinding {
    std::vector<VertexArrayElement> elements;
};

// One stream slot of the scratch.
struct StreamDescription {
    std::vector<VertexChannel> channels;
    std::int32_t vertex_count = 0;
    bool described = false;
    bool layout = false;
};

constexpr std::size_t kStreamSlots = 16;

struct StreamDescriptions {
    std::array<StreamDescription, kStreamSlots> slots;
};

}  // namespace vlx
