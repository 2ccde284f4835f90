// The HAL device module: whether the companion chip is ready and healthy, its
// two clocks, and its readiness polled; listed under "JX4X Related Module Test".
#pragma once

#include "Module.h"

class Q5mHalDeviceModule : public Module {
public:
    static Q5mHalDeviceModule* GetInstance();

private:
    Q5mHalDeviceModule();
};
