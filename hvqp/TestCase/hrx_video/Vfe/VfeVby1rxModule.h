// The V-by-One input tests of the "Vido Manual Test" section.
#pragma once

#include "Module.h"

class VfeVby1rxModule : public Module {
public:
    static VfeVby1rxModule* GetInstance();

private:
    VfeVby1rxModule();
};
