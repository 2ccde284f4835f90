// The HDMI input tests of the "Vido Manual Test" section: display tests that
// follow the incoming signal, the switch test and one-shot receiver queries.
#pragma once

#include "Module.h"

class VfeHdmiModule : public Module {
public:
    static VfeHdmiModule* GetInstance();

private:
    VfeHdmiModule();
};
