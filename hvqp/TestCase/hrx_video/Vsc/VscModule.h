// The video-scaler tests: forty interactive tests that put a picture up,
// change one scaler setting from the operator's answers and leave most of the
// judgement to the operator's eyes.
#pragma once

#include "Module.h"

class VscModule : public Module {
public:
    static VscModule* GetInstance();

private:
    VscModule();
};
