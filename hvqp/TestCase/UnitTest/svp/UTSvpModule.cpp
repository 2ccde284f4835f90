/*
 * Builds the one module object that offers the two cases in the table as a unit-test list. The
 * constructor sets the texts and module id, then passes the table with its element count to the
 * base class.
 */
#include "UTSvpModule.h"

#include "UTSvpTestCase.h"

namespace {
ST_THAL_TEST_CASE_T g_UTSvpCases[] = {
    {1, "UTSvp Test init", "This case must be run first", UTSvpTestCase1, 1},
    {2, "UTSvp Test do nothing", "This case is used for test AV1 play", UTSvpTestCase2, 1},
};
}  // namespace

UTSvpModule* UTSvpModule::GetInstance() {
    // Made on the first call and kept for the life of the process; later calls return the same
    // pointer.
    static UTSvpModule* instance = new UTSvpModule();
    return instance;
}

UTSvpModule::UTSvpModule() {
    SetTexts(EN_HVQP_LIST_UNIT_TEST, "UTSvp Function Test", "for example ****");
    m_ModuleId = EN_HVQP_MODULE_UT_SVP;
    FillList(EN_HVQP_LIST_UNIT_TEST, g_UTSvpCases, sizeof g_UTSvpCases / sizeof g_UTSvpCases[0]);
}
