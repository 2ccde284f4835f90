// The rows (menu name, description) of the link section's two modules and of
// the thermal module, as the console must show them; shared by the modules'
// tests and the whole-tree test.
#pragma once

#include <vector>

namespace hvqp_test {

// Holds the expected name and description of menu entries as three tables, one per module, with no
// logic of its own. Each Row only points at string literals, which live as long as the program, so
// copying a Row is cheap and nothing has to be freed. The tables are inline constants, so every
// source file that includes them shares one object. They are vectors filled during start-up, so
// another global's initializer should not read them.
struct Row {
    const char* name;
    const char* desc;
};

// A description alone does not identify a row: the _1 and _1_Send rows share theirs. Some names
// also begin others. MenuNumberOf takes the last match, so TestFunc_Buffer_Send can land on the
// later TestFunc_Buffer_Send_Multiple line; EntryNumberOf wants a dot before the name and a space
// after it, which tells these two apart.
inline const std::vector<Row> kZlinkRows = {
    {"TestFunc_OpenCloseSession", "Test opening & closing session."},
    {"TestFunc_SendAsync", "Test sending async command."},
    {"TestFunc_Multi_Zlink", "Test opening & closing two sessions in same thread."},
    {"TestFunc_Multi_Zlink_1", "Test sending command in different thread simultaneously."},
    {"TestFunc_Multi_Zlink_2", "Test opening & closing session in different process simultaneously."},
    {"TestFunc_Multi_Session", "Test sending async command in different session."},
    {"TestFunc_Buffer_Send", "Test sending buffer."},
    {"TestFunc_Buffer_Get_1", "Test getting data from buffer with method 1."},
    {"TestFunc_Buffer_Get_2", "Test getting data from buffer with method 2."},
    {"TestFunc_Multi_Zlink_Send", "Test sending command in different session."},
    {"TestFunc_Multi_Zlink_1_Send", "Test sending command in different thread simultaneously."},
    {"TestFunc_Multi_Zlink_2_Send", "Test sending command in different process simultaneously."},
    {"TestFunc_Send_Test1", "Testing sending command with specific parameter."},
    {"TestFunc_Send_Test2", "Testing sending command with another specific parameter."},
    {"TestFunc_Buffer_AllocateRelease", "Test allocating and releasing buffer only."},
    {"TestFunc_InvokeCommand_Test1", "Test receving invokecommand with specific parameter."},
    {"TestFunc_InvokeCommand_Test2", "Test receiving invokecommand with another specific parameter."},
    {"TestFunc_Send_Test1_Multiple", "Test sending command with specific parameter multiple times."},
    {"TestFunc_Send_Test2_Multiple", "Test sending command with another specific parameter multiple times."},
    {"TestFunc_Buffer_Send_Multiple", "Test sending buffer multiple times."},
    {"TestFunc_Buffer_Get_1_Multiple", "Test getting data from buffer with method 1 multiple times."},
    {"TestFunc_Buffer_Get_2_Multiple", "Test getting data from buffer with method 2 multiple times."},
    {"TestFunc_Buffer_Flush_Send", "Test flushing buffer for sending."},
    {"TestFunc_Buffer_Flush_Recv", "Test flushing buffer for receving."},
    {"TestFunc_Buffer_Flush_Send_Multiple", "Test flushing buffer for sending multiple times."},
    {"TestFunc_Buffer_Flush_Recv_Multiple", "Test flushing buffer for receving multiple times."},
    {"TestFunc_STC", "Test STC Tracking."},
};

// No name or description here is contained in another, so a plain text search is enough to tell
// these rows apart.
inline const std::vector<Row> kDeviceRows = {
    {"TestFunc_Device_Ready", "Test Device Ready."},
    {"TestFunc_Device_Healthy", "Test Device Healthy."},
    {"TestFunc_Device_Get_Clock_Value", "Test Device Get Clock Value."},
    {"TestFunc_Slave_Ready", "Test Slave Ready."},
};

// The first name followed by a space also begins the second, so that much text does not tell the
// two apart; the descriptions do.
inline const std::vector<Row> kThermalRows = {
    {"Thermal notifier test", "This case is used for single session thermal notifier testing"},
    {"Thermal notifier test (multi sessions)", "This case is used for multiple sessions thermal notifier testing"},
};

}  // namespace hvqp_test
