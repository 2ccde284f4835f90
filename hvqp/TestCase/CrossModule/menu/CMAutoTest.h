// The console module of the cross-module auto-test items (module 90).
#pragma once

#include "Module.h"

class CMAutoTest : public Module {
public:
    static CMAutoTest* GetInstance();

private:
    CMAutoTest();
};
