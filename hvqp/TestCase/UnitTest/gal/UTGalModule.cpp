/*
 * Offers the graphics unit tests as rows of the unit-test menu: the file-local table ties each row
 * name to a function, and the constructor hands the table to the base class.
 */
#include "UTGalModule.h"

#include "UTGalTestCase.h"

namespace {
ST_THAL_TEST_CASE_T g_UTGalCases[] = {
    {1, "UTGal Test 0", "UTGalTest_Init", UTGalTest_Init, 1},
    {2, "UTGal Test 1", "UTGalTest_OsdSplit", UTGalTest_OsdSplit, 1},
    {3, "UTGal Test 2", "UTGalTest_Finalize", UTGalTest_Finalize, 1},
    {4, "UTGal Test 3", "UTGalTest_Zlink_Init", UTGalTest_Zlink_Init, 1},
    {5, "UTGal Test 4", "UTGalTest_Zlink_PanelOn", UTGalTest_Zlink_PanelOn, 1},
    {6, "UTGal Test 5", "UTGalTest_Zlink_PanelOff", UTGalTest_Zlink_PanelOff, 1},
    {7, "UTGal Test 6", "UTGalTest_Zlink_Finalize", UTGalTest_Zlink_Finalize, 1},
};
}  // namespace

UTGalModule* UTGalModule::GetInstance() {
    // Built on the first call and never deleted.
    static UTGalModule* instance = new UTGalModule();
    return instance;
}

UTGalModule::UTGalModule() {
    SetTexts(EN_HVQP_LIST_UNIT_TEST, "UTGal Function Test", "for example ****");
    m_ModuleId = EN_HVQP_MODULE_UT_GAL;
    // The count follows the table, 7 rows here.
    FillList(EN_HVQP_LIST_UNIT_TEST, g_UTGalCases, sizeof g_UTGalCases / sizeof g_UTGalCases[0]);
}
