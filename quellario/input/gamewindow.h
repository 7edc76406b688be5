#pragma once
// The game's record of its application window. SDL owns the real window; this
// keeps the size the game asked for, the link to the front end's widget root
// and the input system that is active. While a system is active the front
// end's pointer is hidden and the system's devices read input if the window
// has the focus; while none is active the pointer is shown.
// Created by the game object before the render device, deleted by its
// destructor. Main thread only.

class InputSystem;

// What the window needs of the front end's widget root: its input focus (kept
// from SDL's application-focus events) and the visible flag of the mouse
// pointer it draws. The front end's GUI implements it; a GUI without a
// pointer widget ignores set_pointer_visible.
class WindowGui {
public:
    virtual ~WindowGui() = default;
    virtual bool has_focus() const = 0;
    virtual void set_pointer_visible(bool visible) = 0;
};

class GameWindow {
public:
    // The title is not kept: the game sets SDL's caption itself.
    GameWindow(const char* title, int width, int height);
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Makes `system` (or none) the active input system. The old system's
    // devices are switched off when it is replaced. A system's devices are
    // switched on only if the window has the focus at this call; losing or
    // regaining the focus later does not switch them. Without a front end
    // the focus is unknown and the devices stay off.
    void set_input_system(InputSystem* system);

    // Iconifies the window when `shown` is false; nothing when true.
    void iconify(bool shown);

    // The platform window handle, unused on this platform: always 0.
    int handle() const { return _handle; }
    // Set by the front end when it is built, cleared by the game object when
    // it is gone. Not owned.
    WindowGui* gui() const { return _gui; }
    void set_gui(WindowGui* gui) { _gui = gui; }
    int width() const { return _width; }
    int height() const { return _height; }
    InputSystem* input_system() const { return _input_system; }  // not owned

private:
    int _handle = 0;
    WindowGui* _gui = nullptr;
    int _width;
    int _height;
    InputSystem* _input_system = nullptr;
};
