/*
 * Builds the one module object that lists the single-session and two-session thermal cases.
 * Callers reach it through GetInstance, which prints a line before handing it out; the constructor
 * passes the case table and its length to the base class.
 */
#include "UTThermalModule.h"

#include <cstdio>

#include "UTThermalTestCase.h"

namespace {
ST_THAL_TEST_CASE_T g_UTThermalCases[] = {
    {1, "Thermal notifier test", "This case is used for single session thermal notifier testing",
     UTThermalTestCase::TestCase1, 1},
    {2, "Thermal notifier test (multi sessions)", "This case is used for multiple sessions thermal notifier testing",
     UTThermalTestCase::TestCase2, 1},
};
}  // namespace

UTThermalModule* UTThermalModule::GetInstance() {
    // Stands outside the static's one-time initialisation, so it prints on later calls too.
    printf("%s(%d)\n", "GetInstance", int(EN_HVQP_MODULE_UT_THERMAL));
    static UTThermalModule* instance = new UTThermalModule();
    return instance;
}

UTThermalModule::UTThermalModule() {
    SetTexts(EN_HVQP_LIST_UNIT_TEST, "UTThermal Function Test", "for example ****");
    m_ModuleId = EN_HVQP_MODULE_UT_THERMAL;
    FillList(EN_HVQP_LIST_UNIT_TEST, g_UTThermalCases, sizeof g_UTThermalCases / sizeof g_UTThermalCases[0]);
}
