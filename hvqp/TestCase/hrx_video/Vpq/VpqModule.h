// Manual tests of the picture-quality functions: each sets a function to a
// starting value and lets the tester step it with single keys, switch levels
// or items, and fire minimum, maximum and random probes at it.
#pragma once

#include "Module.h"

class VpqModule : public Module {
public:
    static VpqModule* GetInstance();

private:
    VpqModule();
};
