// The console module of the cross-module playback items (module 89); its
// creation sets up the suite's directory paths.
#pragma once

#include "Module.h"

class CMplaybackModule : public Module {
public:
    static CMplaybackModule* GetInstance();

private:
    CMplaybackModule();
};
