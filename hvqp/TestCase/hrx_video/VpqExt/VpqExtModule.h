// The second picture-quality module: 111 tests of the picture settings a
// television's menu exposes, most of them one of a few shapes (show a value,
// step it, choose a level, switch it on and off, type a number).
#pragma once

#include "Module.h"

class VpqExtModule : public Module {
public:
    static VpqExtModule* GetInstance();

private:
    VpqExtModule();
};
