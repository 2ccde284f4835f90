/*
 * Puts the nine HDCP 2 tests in the HAL driver list: the table gives each row its texts and
 * function, and the constructor hands the table to the Module base when GetInstance first runs.
 */
#include "Hdcp2Module.h"

#include "Hdcp2TestCase.h"

namespace {
// Row numbers start at 0 while the names start at 1, so row 4 is "Hdcp2 HVQP 5".
ST_THAL_TEST_CASE_T g_Hdcp2Cases[] = {
    {0, "Hdcp2 HVQP 1", "Hdcp2Test_Init ", Hdcp2Test_Init, 1},
    {1, "Hdcp2 HVQP 2", "Hdcp2Test_SaveRxKey ", Hdcp2Test_SaveRxKey, 1},
    {2, "Hdcp2 HVQP 3", "Hdcp2Test_ReadTxKey ", Hdcp2Test_ReadTxKey, 1},
    {3, "Hdcp2 HVQP 4", "Hdcp2Test_ReadRxKey ", Hdcp2Test_ReadRxKey, 1},
    {4, "Hdcp2 HVQP 5", "Hdcp2Test_AuthWithNoStoredKm ", Hdcp2Test_AuthWithNoStoredKm, 1},
    {5, "Hdcp2 HVQP 6", "Hdcp2Test_AuthWithStoredKm", Hdcp2Test_AuthWithStoredKm, 1},
    {6, "Hdcp2 HVQP 7", "Hdcp2Test_SHAapi", Hdcp2Test_SHAapi, 1},
    {7, "Hdcp2 HVQP 8", "Hdcp2Test_GetHdcpStatus", Hdcp2Test_GetHdcpStatus, 1},
    {8, "Hdcp2 HVQP 9", "Hdcp2Test_OpteeKey", Hdcp2Test_OpteeKey, 1},
};
}  // namespace

Hdcp2Module* Hdcp2Module::GetInstance() {
    static Hdcp2Module* instance = new Hdcp2Module();
    return instance;
}

Hdcp2Module::Hdcp2Module() {
    SetTexts(EN_HVQP_LIST_HAL_DRIVER, "Hdcp2 Function Test", "for example ****");
    m_ModuleId = EN_HVQP_MODULE_HDCP2;
    FillList(EN_HVQP_LIST_HAL_DRIVER, g_Hdcp2Cases, sizeof g_Hdcp2Cases / sizeof g_Hdcp2Cases[0]);
}
