#pragma once
// What the tutorial script needs of the race's camera man: switching the
// race camera. Camera types: 1 inside, 2 first behind, 3 second behind,
// 4 spinning.

class CameraSwitch {
public:
    virtual void set_camera(int camera) = 0;

protected:
    ~CameraSwitch() = default;
};
