// The picture-quality unit tests: 245 rows, each probing one library call
// with edge inputs (null pointers, minimum, maximum, random and past-the-range
// values) and judging nothing.
#pragma once

#include "Module.h"

class UTVpqModule : public Module {
public:
    static UTVpqModule* GetInstance();

private:
    UTVpqModule();
};
