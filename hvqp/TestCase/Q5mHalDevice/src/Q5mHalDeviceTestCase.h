// The HAL device tests. Each takes the scratch text (unused) and returns 0
// for PASS, 1 for FAIL.
#pragma once

// PASS when the library says the device is ready.
int Wrapper_TestFunc_Device_Ready(char* scratch);
// PASS when the library says the device is healthy.
int Wrapper_TestFunc_Device_Healthy(char* scratch);
// Prints the media and the broadcast clock; always PASS.
int Wrapper_TestFunc_Device_Get_Clock_Value(char* scratch);
// Prints the slave's readiness once a second until a key is pressed or input
// ends; PASS when the last reading said ready.
int Wrapper_TestFunc_Slave_Ready(char* scratch);
