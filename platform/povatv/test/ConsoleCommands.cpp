// A console command registered from a static initialiser, as a program's
// own translation unit registers its commands before main.
#include <string>
#include <thread>

#include "povatv/ymx_tv.h"

namespace console_test {
int gParam = 0, gEnable = 0, gPriority = 0;
std::string gName;
std::thread::id gThread;
int gCalls = 0;
}  // namespace console_test

namespace {

void test_command(int param, int enable, char priority, char* name) {
    console_test::gParam = param;
    console_test::gEnable = enable;
    console_test::gPriority = priority;
    console_test::gName = name;
    console_test::gThread = std::this_thread::get_id();
    ++console_test::gCalls;
}

struct Register {
    Register() {
        ymx_nvqi_addCommand("test.console.cmd", "test_command", "please input 1: 2: 3: 4", "iiis",
                            reinterpret_cast<void*>(&test_command));
    }
} registerAtLoad;

}  // namespace
