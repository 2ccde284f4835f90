/*
 * Turns each row of the picture-quality test list into a table entry bound to its UTVpqTestCase
 * function, and lets the one module instance, built on the first GetInstance call, hand that table
 * over through FillList.
 */
#include "UTVpqModule.h"

#include "UTVpqTestCase.h"

namespace {
#define UTVPQ_TABLE_ROW(row, label, function) {row, "UTVpq Test " #row, label, UTVpqTestCase::function, 1},
ST_THAL_TEST_CASE_T g_UTVpqCases[] = {UTVPQ_ROWS(UTVPQ_TABLE_ROW)};
#undef UTVPQ_TABLE_ROW
static_assert(sizeof g_UTVpqCases / sizeof g_UTVpqCases[0] == utvpq::ROW_COUNT, "one row per test");
}  // namespace

UTVpqModule* UTVpqModule::GetInstance() {
    static UTVpqModule* instance = new UTVpqModule();
    return instance;
}

UTVpqModule::UTVpqModule() {
    SetTexts(EN_HVQP_LIST_UNIT_TEST, "UTVpq Function Test", "for example ****");
    m_ModuleId = EN_HVQP_MODULE_UT_VPQ;
    FillList(EN_HVQP_LIST_UNIT_TEST, g_UTVpqCases, sizeof g_UTVpqCases / sizeof g_UTVpqCases[0]);
}
