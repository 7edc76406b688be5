#include "platform/displayloss.h"

#include "platform/nxqutils.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace {

nxq_display_lost_fn lost_function = nullptr;
void* lost_context = nullptr;

// Held by the thread that handles the loss until the process ends.
std::mutex handling;
thread_local bool handling_here = false;

int display_lost(Display* display)
{
    // The function met the loss again: it has had its chance.
    if (handling_here)
        _exit(nxq_display_lost_status);
    handling_here = true;
    handling.lock();   // never unlocked: another thread meeting the loss waits here for the end

    const char* name = XDisplayString(display);   // a field of the connection, no request
    if (lost_function) {
        lost_function(name ? name : "", lost_context);
    } else {
        const char* program = nxq_name();
        std::fprintf(stderr, "%s: lost the X display %s\n", program ? program : "", name ? name : "");
    }
    std::fflush(nullptr);
    _exit(nxq_display_lost_status);
}

}  // namespace

void nxq_install_display_loss_handler()
{
    XSetIOErrorHandler(&display_lost);
}

void nxq_on_display_loss(nxq_display_lost_fn function, void* context)
{
    lost_function = function;
    lost_context = context;
}
