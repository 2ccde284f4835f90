// HDCP 2 receiver flows against fixed test vectors: a match or a mismatch
// line for every value the library computes.
#pragma once

#include "Module.h"

class Hdcp2Module : public Module {
public:
    static Hdcp2Module* GetInstance();

private:
    Hdcp2Module();
};
