#pragma once
// The X display lost under a running program: the X server ended (a logout,
// a crash) or cut the connection. Xlib then calls its I/O error handler,
// which must not return: if it does, Xlib ends the process through exit(),
// whose handlers (SDL_Quit's among them) reach for the dead display again
// while the sound thread still runs, and, in the sanitizer build, the leak
// check counts what every library still holds.
//
// The handler installed here calls the program's function once, on the
// thread that met the loss and from inside the Xlib call that met it (SDL's
// event pump, a buffer swap, any OpenGL call that looks at the window),
// with the display's name. Then it flushes the C library's streams and
// ends the process at once with nxq_display_lost_status: no exit handler
// runs and nothing more is drawn. The function is the program's one chance
// to keep its data; it must leave the display and everything that draws
// alone. A second thread that meets the loss meanwhile waits for the end.
//
// Main thread only, like the display.

// The status a lost display ends the process with: an error, as Xlib's own
// handler ends it.
constexpr int nxq_display_lost_status = 1;

using nxq_display_lost_fn = void (*)(const char* display_name, void* context);

// Puts the handler in place of the one Xlib has (SDL sets its own when it
// opens the display: call this after that).
void nxq_install_display_loss_handler();

// The function the handler calls, with its context; null: the handler says
// only "<program>: lost the X display <name>" on the standard error stream.
void nxq_on_display_loss(nxq_display_lost_fn function, void* context);
