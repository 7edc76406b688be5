#pragma once
// One global instance of a class, reached through the class:
//
//     class Timer : public vlx::Singleton<Timer> { ... };
//     Timer::instance().now();
//
// The derived object registers itself while it is built and unregisters while
// it is destroyed. Misuse (a second instance, access to a missing or hidden
// one) is a programming error: it ends the process through the C library's
// assertion failure, naming the broken check and its place (recorded by
// VLX_SOURCE_PLACE, as every failed check's is), also in builds without
// assertions. Instances are made and destroyed on the main thread, before the
// threads that use them start and after they end; there is no lock.

#include "vexlor/assertion.h"

extern "C" void __assert_fail(const char* assertion, const char* file, unsigned int line,
                              const char* function) noexcept __attribute__((__noreturn__));

namespace vlx {

template <class T>
class Singleton {
public:
    // The instance; ends the process when it is hidden or missing.
    static T& instance()
    {
        check(!_hidden, "!_hidden", VLX_SOURCE_PLACE, __PRETTY_FUNCTION__);
        check(_instance != 0, "_instance!=0", VLX_SOURCE_PLACE, __PRETTY_FUNCTION__);
        return *static_cast<T*>(_instance);
    }

    // The same as instance, for code that spells it this way.
    static T& get()
    {
        check(!_hidden, "!_hidden", VLX_SOURCE_PLACE, __PRETTY_FUNCTION__);
        check(_instance != 0, "_instance!=0", VLX_SOURCE_PLACE, __PRETTY_FUNCTION__);
        return *static_cast<T*>(_instance);
    }

    // Whether an instance exists and is not hidden.
    static bool exists() { return _instance != 0 && !_hidden; }

    // Makes the instance look absent to exists and instance; it lives on.
    static void hide()
    {
        check(_instance != 0, "_instance!=0", VLX_SOURCE_PLACE, __PRETTY_FUNCTION__);
        _hidden = true;
    }

    static void show()
    {
        check(_instance != 0, "_instance!=0", VLX_SOURCE_PLACE, __PRETTY_FUNCTION__);
        _hidden = false;
    }

    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

protected:
    Singleton()
    {
        check(_instance == 0, "_instance==0", VLX_SOURCE_PLACE, __PRETTY_FUNCTION__);
        // The base part is kept: the derived object is not built yet.
        _instance = this;
        _hidden = false;
    }

    ~Singleton()
    {
        check(_instance != 0, "_instance!=0", VLX_SOURCE_PLACE, __PRETTY_FUNCTION__);
        _instance = nullptr;
    }

private:
    static void check(bool condition, const char* expression, const SourcePlace& place, const char* function)
    {
        if (!condition)
            __assert_fail(expression, place.file, unsigned(place.line), function);
    }

    static inline Singleton* _instance = nullptr;
    static inline bool _hidden = false;
};

}  // namespace vlx
