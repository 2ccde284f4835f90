#include "Q5mHalDeviceTestCase.h"

#include <cinttypes>
#include <cstdio>

#include "ConsoleInput.h"
#include "HvqpOs.h"
#include "q5mhal/q5m_hal.h"

namespace {

// Waits up to a second for a key, in tenths so that a key typed without
// Enter is seen too; true (the key taken) when one came or input ended.
bool KeyWithinASecond() {
    for (int tenth = 0; tenth < 10; ++tenth) {
        if (hvqp::KeyWaiting()) {
            hvqp::GetKey();
            return true;
        }
        hvqp::os::WaitInput(100);
    }
    return false;
}

}  // namespace

int Wrapper_TestFunc_Device_Ready(char*) {
    int32_t flag = 0;
    Q5M_NHAL_DEVICE_Ready(&flag);
    return flag != 0 ? 0 : 1;
}

int Wrapper_TestFunc_Device_Healthy(char*) {
    int32_t flag = 0;
    Q5M_NHAL_DEVICE_Healthy(&flag);
    return flag != 0 ? 0 : 1;
}

int Wrapper_TestFunc_Device_Get_Clock_Value(char*) {
    printf("Media Clock_Value = %" PRIu64 " \n", Q5M_NHAL_DEVICE_Get_Clock_Value(0));
    printf("Broadcast Clock_Value = %" PRIu64 " \n", Q5M_NHAL_DEVICE_Get_Clock_Value(1));
    return 0;
}

int Wrapper_TestFunc_Slave_Ready(char*) {
    hvqp::DiscardInput();  // the end of the menu choice's line is no key
    int ret;
    do {
        ret = Q5M_NHAL_slave_ready();
        printf("Q5M_NHAL_slave_ready ret = %d \n", ret);
    } while (!KeyWithinASecond());
    return ret > 0 ? 0 : 1;
}
