/*
 * Passes rendering, layout, mouse, keyboard and focus events to the attached widgets in list
 * order. A mouse event first moves the pointer, then hit tests the widgets with y negated, and the
 * first widget that answers gets the focus. A click then activates the focus widget only if that
 * widget still answers for the point. Every focus change goes through set_focus, which tells the
 * old widget it lost the focus before the new one gains it.
 */
#include "quellario/gui/gui.h"

#include "vexlor/sprite.h"
#include "vexlor/timer.h"

GUI::GUI()
{
    colours.fill(GUIColour{0.0f, 0.0f, 0.0f, 1.0f});
}

void GUI::render(vlx::RenderDevice& device)
{
    for (GUIWidget* widget : widgets) {
        if (widget->visible)
            widget->render(device);
    }
    if (_pointer && _pointer->visible)
        _pointer->render(device);
}

void GUI::layout()
{
    for (GUIWidget* widget : widgets)
        widget->update_layout();
}

void GUI::refresh()
{
    for (GUIWidget* widget : widgets)
        widget->update();
}

void GUI::mouse_move(GUIPoint point)
{
    if (!_pointer || !_pointer->visible)
        return;
    _pointer->x = point.x;
    _pointer->y = point.y;

    // Hit tests count y downwards, so a pointer at (0.4, 0.3) is tested as (0.4, -0.3).
    const GUIPoint down{point.x, -point.y};
    for (GUIWidget* widget : widgets) {
        if (GUIWidget* hit = widget->hit_test(down)) {
            set_focus(hit);
            return;
        }
    }
}

void GUI::mouse_click(GUIPoint point)
{
    // Without a pointer the click cannot be placed: it counts as one over a
    // hidden pointer instead of being dereferenced.
    if (!_input_enabled || !_pointer || !_pointer->visible)
        return;
    mouse_move(point);
    // mouse_move may have left the old focus in place when no widget answered, so this second test
    // keeps a click over empty space from activating it.
    if (_focus && _focus->hit_test(GUIPoint{point.x, -point.y}))
        _focus->activate();
}

void GUI::key_typed(char character)
{
    if (_input_enabled && _focus)
        _focus->key_typed(character);
}

void GUI::set_focus(GUIWidget* widget)
{
    if (_focus && _focus != widget)
        _focus->set_focus(false);
    _focus = widget;
    if (widget)
        widget->set_focus(true);
}

bool GUI::navigate(int direction)
{
    const float now = static_cast<float>(vlx::Timer::instance().now());
    // On the first call, the last move is set 1.1 delays (0.55 s) in the past, so the first move
    // passes the delay check below.
    if (_last_navigation == -1.0f)
        _last_navigation = now - 1.1f * kNavigationDelay;
    if (!_focus)
        return false;
    if (now - _last_navigation <= kNavigationDelay)
        return false;
    if (direction < 0 || direction > 3)
        return false;
    GUIWidget* next = _focus->neighbour(direction);
    if (!next)
        return true;
    next->focus_entered(direction);
    set_focus(next);
    _last_navigation = now;
    return true;
}

void GUI::activate_focus()
{
    if (_focus)
        _focus->activate();
}

void GUI::set_pointer_visible(bool visible)
{
    if (_pointer)
        _pointer->visible = visible;
}
