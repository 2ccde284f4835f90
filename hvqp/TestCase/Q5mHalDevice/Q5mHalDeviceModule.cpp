/*
 * Builds the device test module on the first GetInstance call and hands out that same object
 * afterwards. The constructor sets the texts and module id, then fills the ZLINK list from the
 * case table, whose size is computed, so a new row needs no count changed.
 */
#include "Q5mHalDeviceModule.h"

#include "Q5mHalDeviceTestCase.h"

namespace {
ST_THAL_TEST_CASE_T g_DeviceCases[] = {
    {0, "TestFunc_Device_Ready", "Test Device Ready.", Wrapper_TestFunc_Device_Ready, 1},
    {1, "TestFunc_Device_Healthy", "Test Device Healthy.", Wrapper_TestFunc_Device_Healthy, 1},
    {2, "TestFunc_Device_Get_Clock_Value", "Test Device Get Clock Value.", Wrapper_TestFunc_Device_Get_Clock_Value, 1},
    {3, "TestFunc_Slave_Ready", "Test Slave Ready.", Wrapper_TestFunc_Slave_Ready, 1},
};
}  // namespace

Q5mHalDeviceModule* Q5mHalDeviceModule::GetInstance() {
    // Never deleted, so the pointer stays valid even while other statics are destroyed at exit.
    static Q5mHalDeviceModule* instance = new Q5mHalDeviceModule();
    return instance;
}

Q5mHalDeviceModule::Q5mHalDeviceModule() {
    SetTexts(EN_HVQP_LIST_ZLINK, "Q5m_Hal_Device Module Test", "For Q5m_Hal_Device Module Test");
    m_ModuleId = EN_HVQP_MODULE_Q5M_HAL_DEVICE;
    FillList(EN_HVQP_LIST_ZLINK, g_DeviceCases, sizeof g_DeviceCases / sizeof g_DeviceCases[0]);
}
