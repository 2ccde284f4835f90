// The companion-chip link module of the console: the functional link tests
// (the same code zlink_host_test runs) and the companion's clock tracking
// test, listed under "JX4X Related Module Test".
#pragma once

#include "Module.h"

class CZlinkModule : public Module {
public:
    static CZlinkModule* GetInstance();

private:
    CZlinkModule();
};
