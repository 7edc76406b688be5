/*
 * Stands in for the OpenGL and GLX entry points: the table is first filled with no-ops that return
 * a zero value, and then selected entries are replaced. The replacements answer queries from
 * ProgramStubGL's static state (extensions, integers, a one-shot error) and append one text line
 * per call to ProgramStubGL::calls. install refills the table, resets that state and points the
 * proc loader at lookup, which resolves names by string comparison. matching and find then search
 * the recorded lines.
 */
#include "programstubgl.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace test {

namespace {

template <class F>
struct NoOp;
// Chosen for function-pointer types; call ignores its arguments and returns a value-initialized R,
// which is zero or null.
template <class R, class... A>
struct NoOp<R (*)(A...)> {
    static R call(A...)
    {
        // if constexpr lets the same template compile for functions that return void.
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};

// Filled again by each install; lookup hands out the pointers it holds at the moment of the call.
vlx::OGLEntryPoints stubs;

std::string hex(unsigned long v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%lx", v);
    return text;
}

std::string num(double v)
{
    char text[32];
    // -0.0 compares equal to 0.0, so it is replaced by +0 before printing; %g turns 0.25 into
    // "0.25" and 1 into "1".
    std::snprintf(text, sizeof text, "%g", v == 0.0 ? 0.0 : v);  // -0 prints as 0
    return text;
}

void rec(const char* name, std::initializer_list<std::string> args)
{
    // Builds the entry point's name followed by each argument after one space; with no arguments,
    // the name alone.
    std::string line = name;
    for (const std::string& a : args)
        line += " " + a;
    ProgramStubGL::calls.push_back(line);
}

std::string floats(const GLfloat* v, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? " " : "") + num(v[i]);
    return s;
}

// install never resets this counter, so names keep rising across tests in one run; textures,
// buffers and lists all draw from it.
GLuint next_name = 100;

void fill_stubs()
{
// Each X-macro list expands once per entry: core entries take their type from the table member,
// optional ones from the type the list supplies.
#define VLX_STUB_CORE(name) stubs.name = &NoOp<decltype(vlx::OGLEntryPoints::name)>::call;
#define VLX_STUB_EXT(name, type) stubs.name = &NoOp<type>::call;
    VLX_OGL_REQUIRED_GL(VLX_STUB_CORE)
    VLX_OGL_OPTIONAL_GL(VLX_STUB_EXT)
    VLX_OGL_REQUIRED_GLX(VLX_STUB_CORE)
    VLX_OGL_OPTIONAL_GLX(VLX_STUB_CORE)
#undef VLX_STUB_CORE
#undef VLX_STUB_EXT

    stubs.glGetString = [](GLenum name) -> const GLubyte* {
        static const char version[] = "1.5 stub";
        static const char other[] = "stub";
        // The pointer stays valid only until ProgramStubGL::extensions is next modified.
        if (name == GL_EXTENSIONS)
            return reinterpret_cast<const GLubyte*>(ProgramStubGL::extensions.c_str());
        return reinterpret_cast<const GLubyte*>(name == GL_VERSION ? version : other);
    };
    stubs.glGetIntegerv = [](GLenum name, GLint* out) {
        const auto it = ProgramStubGL::integers.find(name);
        // Only out[0] is written, and names not in the table read as 0.
        out[0] = it == ProgramStubGL::integers.end() ? 0 : it->second;
    };
    stubs.glGetFloatv = [](GLenum, GLfloat* out) { out[0] = 0.0f; };
    stubs.glGetError = []() -> GLenum {
        const GLenum e = ProgramStubGL::next_error;
        // The pending error is reported once and then cleared.
        ProgramStubGL::next_error = GL_NO_ERROR;
        return e;
    };
    stubs.glGenLists = [](GLsizei) -> GLuint {
        rec("glGenLists", {});
        // One name is returned, whatever count is asked for.
        return next_name++;
    };
    stubs.glGenTextures = [](GLsizei n, GLuint* out) {
        for (GLsizei i = 0; i < n; ++i)
            out[i] = next_name++;
    };
    stubs.glGenBuffersARB = stubs.glGenTextures;
    // Every program is named 7, whatever count is asked for.
    stubs.glGenProgramsARB = [](GLsizei, GLuint* out) { out[0] = 7; };
    stubs.glProgramStringARB = [](GLenum, GLenum, GLsizei length, const void* text) {
        // The length argument is used as given, so the source text needs no terminator.
        ProgramStubGL::program_text.assign(static_cast<const char*>(text), std::size_t(length));
        rec("glProgramStringARB", {});
    };
    stubs.glBindProgramARB = [](GLenum t, GLuint p) { rec("glBindProgramARB", {hex(t), hex(p)}); };
    stubs.glDeleteProgramsARB = [](GLsizei, const GLuint* p) { rec("glDeleteProgramsARB", {hex(p[0])}); };
    stubs.glProgramLocalParameter4fvARB = [](GLenum, GLuint i, const GLfloat* v) {
        // The register index in hex followed by four floats, the form uploaded() parses.
        rec("glProgramLocalParameter4fvARB", {hex(i), floats(v, 4)});
    };
    stubs.glEnable = [](GLenum c) { rec("glEnable", {hex(c)}); };
    stubs.glDisable = [](GLenum c) { rec("glDisable", {hex(c)}); };
    stubs.glMatrixMode = [](GLenum m) { rec("glMatrixMode", {hex(m)}); };
    stubs.glLoadMatrixf = [](const GLfloat* m) { rec("glLoadMatrixf", {floats(m, 16)}); };
    stubs.glMultMatrixf = [](const GLfloat* m) { rec("glMultMatrixf", {floats(m, 16)}); };
    stubs.glLoadIdentity = []() { rec("glLoadIdentity", {}); };
    stubs.glPushMatrix = []() { rec("glPushMatrix", {}); };
    stubs.glPopMatrix = []() { rec("glPopMatrix", {}); };
    stubs.glTexGeni = [](GLenum c, GLenum p, GLint v) { rec("glTexGeni", {hex(c), hex(p), hex(GLuint(v))}); };
    stubs.glActiveTextureARB = [](GLenum u) { rec("glActiveTextureARB", {hex(u)}); };
    stubs.glLightfv = [](GLenum l, GLenum p, const GLfloat* v) {
        rec("glLightfv", {hex(l), hex(p), floats(v, 4)});
    };
    stubs.glLightf = [](GLenum l, GLenum p, GLfloat v) { rec("glLightf", {hex(l), hex(p), num(v)}); };
    stubs.glMaterialfv = [](GLenum f, GLenum p, const GLfloat* v) {
        rec("glMaterialfv", {hex(f), hex(p), floats(v, 4)});
    };
    stubs.glColorMaterial = [](GLenum f, GLenum m) { rec("glColorMaterial", {hex(f), hex(m)}); };
    stubs.glNewList = [](GLuint l, GLenum m) { rec("glNewList", {hex(l), hex(m)}); };
    stubs.glEndList = []() { rec("glEndList", {}); };
    stubs.glCallList = [](GLuint l) { rec("glCallList", {hex(l)}); };
    stubs.glDeleteLists = [](GLuint l, GLsizei n) { rec("glDeleteLists", {hex(l), hex(GLuint(n))}); };
    stubs.glTexEnvi = [](GLenum t, GLenum p, GLint v) { rec("glTexEnvi", {hex(t), hex(p), hex(GLuint(v))}); };
    stubs.glTexEnvfv = [](GLenum t, GLenum p, const GLfloat* v) {
        rec("glTexEnvfv", {hex(t), hex(p), floats(v, 4)});
    };
    stubs.glTexBumpParameterfvATI = [](GLenum p, const GLfloat* v) {
        rec("glTexBumpParameterfvATI", {hex(p), floats(v, 4)});
    };
}

void* lookup(const char* name)
{
// Walks the same lists as fill_stubs; a name that matches none gives nullptr.
#define VLX_LOOKUP_CORE(entry) \
    if (std::strcmp(name, #entry) == 0) return reinterpret_cast<void*>(stubs.entry);
#define VLX_LOOKUP_EXT(entry, type) VLX_LOOKUP_CORE(entry)
    VLX_OGL_REQUIRED_GL(VLX_LOOKUP_CORE)
    VLX_OGL_OPTIONAL_GL(VLX_LOOKUP_EXT)
    VLX_OGL_REQUIRED_GLX(VLX_LOOKUP_CORE)
    VLX_OGL_OPTIONAL_GLX(VLX_LOOKUP_CORE)
#undef VLX_LOOKUP_CORE
#undef VLX_LOOKUP_EXT
    return nullptr;
}

}  // namespace

void ProgramStubGL::install()
{
    // The table is filled before the loader is set, so lookup never hands out empty entries.
    fill_stubs();
    calls.clear();
    extensions.clear();
    // Defaults: 8 lights, 2048 texture size, 1 texture unit, error position 17; a test may change
    // them after install.
    integers = {{GL_MAX_LIGHTS, 8}, {GL_MAX_TEXTURE_SIZE, 2048}, {GL_MAX_TEXTURE_UNITS_ARB, 1},
                {GL_PROGRAM_ERROR_POSITION_ARB, 17}};
    next_error = GL_NO_ERROR;
    program_text.clear();
    vlx::set_proc_loader(lookup);
}

std::vector<std::string> ProgramStubGL::matching(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : calls)
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

// Returns the index of the first line at or after from that equals line exactly, or -1.
long ProgramStubGL::find(const std::string& line, std::size_t from)
{
    for (std::size_t i = from; i < calls.size(); ++i)
        if (calls[i] == line)
            return long(i);
    return -1;
}

}  // namespace test
