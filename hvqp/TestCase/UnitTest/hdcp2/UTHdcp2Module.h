// HDCP 2 unit tests: every function once per invalid argument, then once
// normally, each return code printed.
#pragma once

#include "Module.h"

class UTHdcp2Module : public Module {
public:
    static UTHdcp2Module* GetInstance();

private:
    UTHdcp2Module();
};
