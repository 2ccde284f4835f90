// The HDMI receiver's unit tests, judged by themselves.
#pragma once

#include "Module.h"

class UTVfeHdmiModule : public Module {
public:
    static UTVfeHdmiModule* GetInstance();

private:
    UTVfeHdmiModule();
};
