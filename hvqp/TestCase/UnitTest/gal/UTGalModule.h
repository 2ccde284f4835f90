// Unit tests of the graphics layer: the main chip's on-screen-display split
// and the panel power of the graphics path over the companion-chip link.
#pragma once

#include "Module.h"

class UTGalModule : public Module {
public:
    static UTGalModule* GetInstance();

private:
    UTGalModule();
};
