// The thermal unit tests: notifier sessions in one or two child processes,
// each waiting for three of the library's thermal notifications.
#pragma once

#include "Module.h"

class UTThermalModule : public Module {
public:
    // Says so on every call.
    static UTThermalModule* GetInstance();

private:
    UTThermalModule();
};
