#pragma once
// Builds every screen of the front end: the game object hands this to the
// Interface, whose toolkit knows no screen.

class GUI;
class Interface;

namespace vlx {
class Font;
}

// Builds the 24 screens with the GUI, the menu font and the front end, in
// the front end's order, and registers each with Interface::add_menu right
// after it is built (the front end owns them from then on). Called once,
// while the front end is built, after its interface model is loaded: the
// credits screen reads the model's credits animation. A screen's exception
// passes; the screens registered before it stay with the front end.
void build_screens(Interface& interface, GUI& gui, vlx::Font& font);
