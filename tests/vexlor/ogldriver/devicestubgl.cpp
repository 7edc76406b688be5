/*
 * Builds the function table that StubGL's loader serves. Each entry of the OpenGL entry-point
 * lists gets a generated recorder. Hand-written functions for the query calls and
 * glXMakeContextCurrent answer from the running StubGL's tables. The running pointer ties these
 * static functions to the live StubGL: its constructor sets it and its destructor clears it.
 */
#include "devicestubgl.h"

#include <map>
#include <type_traits>

namespace test {

namespace {

// Generated recorders skip recording while this is null.
StubGL* running = nullptr;

template <class T>
double numeric(T value)
{
    // Pointers and other non-arithmetic arguments record as 0.0, so args always has one entry per
    // parameter.
    if constexpr (std::is_arithmetic_v<T>)
        return double(value);
    else
        return 0.0;
}

template <auto Member, class F>
struct Stub;

// One recorder per table entry, typed as the entry.
template <auto Member, class R, class... A>
struct Stub<Member, R (*)(A...)> {
    static const char* name;
    // Returns a value-initialised R, such as 0 for an integer or null for a pointer.
    static R call(A... args)
    {
        if (running != nullptr)
            running->calls.push_back({name, {numeric(args)...}});
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};
template <auto Member, class R, class... A>
const char* Stub<Member, R (*)(A...)>::name = nullptr;

const GLubyte* get_string(GLenum name)
{
    running->calls.push_back({"glGetString", {double(name)}});
    // Static, so the returned pointer stays valid after return. Each call overwrites it, and a
    // name with no entry answers an empty string.
    static std::string answer;
    auto found = running->strings.find(name);
    answer = found != running->strings.end() ? found->second : std::string();
    return reinterpret_cast<const GLubyte*>(answer.c_str());
}

void get_integer(GLenum name, GLint* value)
{
    running->calls.push_back({"glGetIntegerv", {double(name)}});
    auto found = running->integers.find(name);
    *value = found != running->integers.end() ? found->second : 0;
}

void get_program(GLenum target, GLenum name, GLint* value)
{
    running->calls.push_back({"glGetProgramivARB", {double(target), double(name)}});
    // Looks up by name only, in the same table glGetIntegerv uses; target is recorded but not
    // consulted.
    auto found = running->integers.find(name);
    *value = found != running->integers.end() ? found->second : 0;
}

int make_context_current(vlx::OGLXDisplay*, vlx::OGLXDrawable draw, vlx::OGLXDrawable read, vlx::OGLXContext)
{
    running->calls.push_back({"glXMakeContextCurrent", {double(draw), double(read)}});
    return running->make_current_result;
}

std::map<std::string, void*> stub_addresses()
{
    std::map<std::string, void*> table;
// For each entry of the required and optional GL and GLX lists, instantiates a Stub typed as that
// member and stores its call under the entry's name.
#define STUB_ENTRY(entry, ...)                                                             \
    {                                                                                      \
        using S = Stub<&vlx::OGLEntryPoints::entry, decltype(vlx::OGLEntryPoints::entry)>; \
        S::name = #entry;                                                                  \
        table[#entry] = reinterpret_cast<void*>(&S::call);                                 \
    }
    VLX_OGL_REQUIRED_GL(STUB_ENTRY)
    VLX_OGL_REQUIRED_GLX(STUB_ENTRY)
    VLX_OGL_OPTIONAL_GL(STUB_ENTRY)
    VLX_OGL_OPTIONAL_GLX(STUB_ENTRY)
#undef STUB_ENTRY
    table["glGetString"] = reinterpret_cast<void*>(&get_string);
    // These assignments follow the macro lists, so they replace the generated recorders of the
    // same names.
    table["glGetIntegerv"] = reinterpret_cast<void*>(&get_integer);
    table["glGetProgramivARB"] = reinterpret_cast<void*>(&get_program);
    table["glXMakeContextCurrent"] = reinterpret_cast<void*>(&make_context_current);
    return table;
}

}  // namespace

StubGL::StubGL()
{
    running = this;
    // Built once per process. The lambda captures this, which is why the destructor clears the
    // loader.
    static const std::map<std::string, void*> addresses = stub_addresses();
    vlx::set_proc_loader([this](const char* name) -> void* {
        // missing is checked first, so a test can hide an entry point that the table does have.
        if (missing.count(name) != 0)
            return nullptr;
        auto found = addresses.find(name);
        return found != addresses.end() ? found->second : nullptr;
    });
}

StubGL::~StubGL()
{
    vlx::set_proc_loader(nullptr);
    // Resetting gl drops every address loaded through this loader.
    vlx::gl = vlx::OGLEntryPoints();
    running = nullptr;
}

int StubGL::count(const std::string& name) const
{
    int n = 0;
    for (const GLCall& call : calls)
        n += call.name == name;
    return n;
}

std::vector<GLCall> StubGL::named(const std::string& name) const
{
    std::vector<GLCall> found;
    for (const GLCall& call : calls)
        if (call.name == name)
            found.push_back(call);
    return found;
}

std::vector<std::string> StubGL::names() const
{
    std::vector<std::string> all;
    for (const GLCall& call : calls)
        all.push_back(call.name);
    return all;
}

}  // namespace test
