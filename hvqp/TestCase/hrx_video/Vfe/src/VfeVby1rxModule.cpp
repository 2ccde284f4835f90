/*
 * Registers the V-by-One input tests as a module of the console's video list, with one module
 * object built on first use and filled from a static table of test functions.
 */
#include "VfeVby1rxModule.h"

#include "VfeTestCase.h"

namespace {
ST_THAL_TEST_CASE_T g_rows[] = {
    {0, "Vfe HVQP 0", "VBY1RX Display 1", VfeVby1rxHVQPTestCase1, 1},
    {1, "Vfe HVQP 1", "VBY1RX Display 2", VfeVby1rxHVQPTestCase2, 1},
    {2, "Vfe HVQP 2", "VBY1RX Display change timing", VfeVby1rxHVQPTestCase3, 1},
    {3, "Vfe HVQP 3", "VBY1RX Get timing info", VfeVby1rxHVQP_GetTimingInfo, 1},
};
}  // namespace

VfeVby1rxModule* VfeVby1rxModule::GetInstance() {
    static VfeVby1rxModule* instance = new VfeVby1rxModule();
    return instance;
}

VfeVby1rxModule::VfeVby1rxModule() {
    SetTexts(EN_HVQP_LIST_VIDEO, "Vfe Vby1rx Function Test", "Test VBY1RX HVQP ");
    m_ModuleId = EN_HVQP_MODULE_VFE_VBY1RX;
    // The count follows the table, four rows now.
    FillList(EN_HVQP_LIST_VIDEO, g_rows, sizeof g_rows / sizeof g_rows[0]);
}
