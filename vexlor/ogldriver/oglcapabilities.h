#pragma once
// What the OpenGL implementation offers and what the device decides to use.
// Built by the device's OpenGL start-up on the current context, after the
// entry points are loaded; owned by the device (one at a time) and never
// changed afterwards except that start-up may switch pixel buffers off.
// Its construction logs the driver's strings, depths, limits and decisions
// on the current log channel. Main thread only.

#include <set>
#include <string>

namespace vlx {

class OGLCapabilities {
public:
    // Queries OpenGL through `gl` and GLX through SDL's window information.
    OGLCapabilities();

    // Exactly this whole word is in the extension string.
    bool has_extension(const std::string& name) const;
    // Sets has_pbuffer from the GLX version of SDL's X display.
    void check_glx_version();
    // GLX major.minor good enough for pixel buffers (1.3 or later in the 1.x line).
    static bool glx_version_offers_pbuffer(int major, int minor);

    // Supported (has_) and used (use_) flag pairs, in this order.
    bool has_vertex_program = false, use_vertex_program = false;  // and at least 4 units
    bool has_ati_bumpmap = false, use_ati_bumpmap = false;
    bool has_ati_fragment_shader = false, use_ati_fragment_shader = false;
    bool has_ati_combine3 = false, use_ati_combine3 = false;
    bool has_ati_vertex_array_object = false, use_ati_vertex_array_object = false;
    bool has_cube_map = false, use_cube_map = false;
    bool has_multitexture = false, use_multitexture = false;
    bool has_nv_fence = false, use_nv_fence = false;
    bool has_nv_register_combiners = false, use_nv_register_combiners = false;
    bool has_nv_combine4 = false, use_nv_combine4 = false;
    bool has_nv_texture_shader = false, use_nv_texture_shader = false;
    bool has_nv_vertex_array_range = false, use_nv_vertex_array_range = false;
    bool has_nv_vertex_array_range2 = false, use_nv_vertex_array_range2 = false;
    bool has_pbuffer = false, use_pbuffer = false;  // GLX 1.3 or later
    bool has_s3tc = false, use_s3tc = false;
    bool has_vbo = false, use_vbo = false;          // not on three broken drivers

    std::set<std::string> extensions;
    int max_lights = 0;
    int max_vp_local_parameters = 0;  // 0 without vertex programs
    int max_texture_size = 0;
    int max_texture_units = 1;        // 1 without multitexture

private:
    void read_strings();
    void read_limits();
    void log_decisions() const;
};

}  // namespace vlx
