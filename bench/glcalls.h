#pragma once
// Counts every OpenGL call the device makes through its entry-point table,
// in total and per entry point (which shows where a frame's calls go), for
// the benchmarks that draw with the OpenGL device. count_gl_calls wraps the
// loaded entry points once the device has opened its library; wrapping
// twice is harmless. Setting stamp_next_call has the next counted call note
// its time in stamped (where a frame's drawing starts).

#include "vexlor/ogldriver/oglentrypoints.h"

#include <chrono>
#include <vector>

namespace glcount {

inline long gl_calls = 0;
inline bool stamp_next_call = false;
inline std::chrono::steady_clock::time_point stamped;

struct EntryCount {
    const char* name;
    long calls;
};
inline std::vector<EntryCount*> entry_counts;

template <auto Member, class F>
struct Counted;
template <auto Member, class R, class... A>
struct Counted<Member, R (*)(A...)> {
    static inline R (*real)(A...) = nullptr;
    static inline EntryCount count{};
    static R call(A... args)
    {
        ++gl_calls;
        ++count.calls;
        if (stamp_next_call) {
            stamp_next_call = false;
            stamped = std::chrono::steady_clock::now();
        }
        return real(args...);
    }
};

inline void count_gl_calls()
{
#define COUNT_ENTRY(entry, ...)                                                                  \
    if (vlx::gl.entry != nullptr) {                                                              \
        using C = Counted<&vlx::OGLEntryPoints::entry, decltype(vlx::OGLEntryPoints::entry)>;     \
        if (vlx::gl.entry != &C::call) {                                                         \
            C::real = vlx::gl.entry;                                                             \
            C::count.name = #entry;                                                              \
            entry_counts.push_back(&C::count);                                                   \
            vlx::gl.entry = &C::call;                                                            \
        }                                                                                        \
    }
    VLX_OGL_REQUIRED_GL(COUNT_ENTRY)
    VLX_OGL_OPTIONAL_GL(COUNT_ENTRY)
#undef COUNT_ENTRY
}

}  // namespace glcount
