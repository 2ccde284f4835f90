// Manual tests of the display back end: panel, timing controller, mirror,
// mute, output, spread spectrum, frame rate, colours, screen shift, the 3D
// formatter, the HDMI output callback, the OLED orbit and the companion
// chip's panel configuration.
#pragma once

#include "Module.h"

class VbeModule : public Module {
public:
    static VbeModule* GetInstance();

private:
    VbeModule();
};
