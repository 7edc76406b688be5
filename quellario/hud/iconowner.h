#pragma once
// What a HUD icon needs of the display that embeds it: the matrix that every
// instance's view transform starts with (the HUD's intro animation moves the
// whole display through it). Nothing is deleted through this interface.

#include "vexlor/matrix4.h"

class IconOwner {
public:
    virtual const vlx::Matrix4& intro_matrix() const = 0;

protected:
    ~IconOwner() = default;
};
