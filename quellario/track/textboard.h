#pragma once
// What the tutorial script needs of the race to show a text: the message
// list of the followed speeder, which the head-up display shows.

#include <string>

class TextBoard {
public:
    // Shows text for seconds of real time, after the texts already shown.
    virtual void show_text(const std::string& text, float seconds) = 0;

protected:
    ~TextBoard() = default;
};
