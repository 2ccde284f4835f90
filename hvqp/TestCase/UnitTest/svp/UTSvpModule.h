// The secure video path's unit tests: two placeholder cases.
#pragma once

#include "Module.h"

class UTSvpModule : public Module {
public:
    static UTSvpModule* GetInstance();

private:
    UTSvpModule();
};
