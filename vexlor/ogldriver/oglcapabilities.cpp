/*
 * Reads what the current OpenGL context offers and decides which features the device will use,
 * logging both. The constructor runs the steps in a fixed order. read_strings splits the extension
 * string into a set and sets every has_ flag, copying each one into its use_ flag. read_limits
 * then depends on use_multitexture and has_vertex_program, and may turn vertex programs off.
 * check_glx_version sets has_pbuffer, which is copied to use_pbuffer before log_decisions reports
 * the result.
 */
#include "vexlor/ogldriver/oglcapabilities.h"

#include "vexlor/debugstream.h"
#include "vexlor/ogldriver/oglentrypoints.h"

#include <SDL/SDL.h>
#include <SDL/SDL_syswm.h>

#include <array>
#include <sstream>

namespace vlx {

namespace {

const char* gl_text(GLenum name)
{
    // If glGetString returns null, the result becomes an empty string, because building a
    // std::string from a null pointer is undefined.
    const GLubyte* text = gl.glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

int gl_integer(GLenum name)
{
    // The value starts at 0, so a query that writes nothing reports 0.
    GLint value = 0;
    gl.glGetIntegerv(name, &value);
    return value;
}

// Drivers whose buffer objects are known to be broken; compared whole.
constexpr std::array<const char*, 3> kBrokenVboVersions = {
    "1.4.0 NVIDIA 43.49",
    "1.4.0 NVIDIA 43.63",
    "1.4.0 NVIDIA 44.96",
};

}  // namespace

OGLCapabilities::OGLCapabilities()
{
    // Order matters here: read_limits reads flags that read_strings sets, and use_pbuffer can only
    // be copied after check_glx_version.
    read_strings();
    read_limits();
    check_glx_version();
    use_pbuffer = has_pbuffer;
    log_decisions();
}

bool OGLCapabilities::has_extension(const std::string& name) const
{
    // This is a set lookup of whole words, so a prefix such as "GL_ARB_vertex" never matches
    // "GL_ARB_vertex_program".
    return extensions.count(name) != 0;
}

void OGLCapabilities::read_strings()
{
    const std::string vendor = gl_text(GL_VENDOR);
    const std::string renderer = gl_text(GL_RENDERER);
    const std::string version = gl_text(GL_VERSION);
    const std::string extension_text = gl_text(GL_EXTENSIONS);
    log_stream << "Vendor: " << vendor << std::endl;
    log_stream << "Renderer: " << renderer << std::endl;
    log_stream << "Version: " << version << std::endl;
    log_stream << "Extension: " << extension_text << std::endl;
    log_stream << "Red Bits: " << gl_integer(GL_RED_BITS) << std::endl;
    log_stream << "Green Bits: " << gl_integer(GL_GREEN_BITS) << std::endl;
    log_stream << "Blue Bits: " << gl_integer(GL_BLUE_BITS) << std::endl;
    log_stream << "Depth Bits: " << gl_integer(GL_DEPTH_BITS) << std::endl;

    // The extension string is split on whitespace, and a name listed twice is stored once.
    std::istringstream words(extension_text);
    for (std::string word; words >> word;)
        extensions.insert(word);

    has_vertex_program = has_extension("GL_ARB_vertex_program");
    // The record looks for this exact spelling (emvmap): drivers that offer
    // the registry's GL_ATI_envmap_bumpmap keep the pair clear.
    has_ati_bumpmap = has_extension("GL_ATI_emvmap_bumpmap");
    has_ati_fragment_shader = has_extension("GL_ATI_fragment_shader");
    has_ati_combine3 = has_extension("GL_ATI_tex_env_combine3");
    has_ati_vertex_array_object = has_extension("GL_ATI_vertex_array_object");
    has_cube_map = has_extension("GL_ARB_texture_cube_map");
    has_multitexture = has_extension("GL_ARB_multitexture");
    has_nv_fence = has_extension("GL_NV_fence");
    has_nv_register_combiners = has_extension("GL_NV_register_combiners");
    has_nv_combine4 = has_extension("GL_NV_texture_env_combine4");
    has_nv_texture_shader = has_extension("GL_NV_texture_shader");
    has_nv_vertex_array_range = has_extension("GL_NV_vertex_array_range");
    has_nv_vertex_array_range2 = has_extension("GL_NV_vertex_array_range2");
    has_s3tc = has_extension("GL_EXT_texture_compression_s3tc");
    has_vbo = has_extension("GL_ARB_vertex_buffer_object");
    // The version string must equal one of the listed strings exactly. A longer or differently
    // spaced string still keeps buffer objects on.
    for (const char* broken : kBrokenVboVersions)
        if (version == broken)
            has_vbo = false;

    // Every use_ flag starts out equal to its has_ flag. Later steps only turn some of them off.
    use_vertex_program = has_vertex_program;
    use_ati_bumpmap = has_ati_bumpmap;
    use_ati_fragment_shader = has_ati_fragment_shader;
    use_ati_combine3 = has_ati_combine3;
    use_ati_vertex_array_object = has_ati_vertex_array_object;
    use_cube_map = has_cube_map;
    use_multitexture = has_multitexture;
    use_nv_fence = has_nv_fence;
    use_nv_register_combiners = has_nv_register_combiners;
    use_nv_combine4 = has_nv_combine4;
    use_nv_texture_shader = has_nv_texture_shader;
    use_nv_vertex_array_range = has_nv_vertex_array_range;
    use_nv_vertex_array_range2 = has_nv_vertex_array_range2;
    use_s3tc = has_s3tc;
    use_vbo = has_vbo;
}

void OGLCapabilities::read_limits()
{
    max_lights = gl_integer(GL_MAX_LIGHTS);
    max_texture_size = gl_integer(GL_MAX_TEXTURE_SIZE);
    max_texture_units = 1;
    // Without multitexture, the query is skipped and the count stays at 1.
    if (use_multitexture)
        max_texture_units = gl_integer(GL_MAX_TEXTURE_UNITS_ARB);
    // The entry point is optional: a driver that lists the extension but
    // does not supply the query gets no local parameters.
    if (has_vertex_program && gl.glGetProgramivARB != nullptr) {
        GLint count = 0;
        gl.glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB, &count);
        max_vp_local_parameters = count;
    }
    // Vertex programs need at least four texture units. With 2 or 3 units, use_vertex_program is
    // cleared, while has_vertex_program stays set.
    if (max_texture_units <= 3)
        use_vertex_program = false;
}

bool OGLCapabilities::glx_version_offers_pbuffer(int major, int minor)
{
    // Only the 1.x line from 1.3 up qualifies. Version 1.2 gives false, 1.4 gives true, and 2.0
    // gives false because the major number must be 1.
    return major == 1 && minor > 2;
}

void OGLCapabilities::check_glx_version()
{
    SDL_SysWMinfo info;
    // SDL_GetWMInfo requires the version field to be filled in first.
    SDL_VERSION(&info.version);
    // Each early return logs why, and has_pbuffer stays false.
    if (SDL_GetWMInfo(&info) <= 0) {
        log_stream << "SDL_GetWMInfo failed." << std::endl;
        return;
    }
    if (info.subsystem != SDL_SYSWM_X11) {
        log_stream << "SDL subsystem is not X11." << std::endl;
        return;
    }
    int major = 0;
    int minor = 0;
    if (!gl.glXQueryVersion(reinterpret_cast<OGLXDisplay*>(info.info.x11.display), &major, &minor)) {
        log_stream << "glXQueryVersion returned false." << std::endl;
        return;
    }
    log_stream << "GLX Version " << major << "." << minor << std::endl;
    has_pbuffer = glx_version_offers_pbuffer(major, minor);
}

void OGLCapabilities::log_decisions() const
{
    log_stream << "Max texture units: " << max_texture_units << std::endl;
    log_stream << "Max texture size: " << max_texture_size << std::endl;
    // Flags are cast to int so they are logged as 0 or 1.
    log_stream << "Pbuffer: " << int(use_pbuffer) << std::endl;
    log_stream << "Using VP: " << int(use_vertex_program) << std::endl;
    log_stream << "Max VP local parameters: " << max_vp_local_parameters << std::endl;
    log_stream << "Using VBO: " << int(use_vbo) << std::endl;
}

}  // namespace vlx
