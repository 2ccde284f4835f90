/*
 * Builds the console's playback and auto-test modules, each created on the first GetInstance call
 * and kept for the rest of the run. Their constructors set the titles and module id, then pass a
 * row table to FillList. Only the playback constructor sets the path root and then calls
 * CM_Playback_Init.
 */
#include "CMplaybackModule.h"

#include "CMAutoTest.h"
#include "CM_Paths.h"
#include "CM_Settings.h"
#include "HvqpOs.h"
#include "CMplaybackTestCase.h"

CMplaybackModule* CMplaybackModule::GetInstance() {
    static CMplaybackModule* instance = new CMplaybackModule();
    return instance;
}

CMplaybackModule::CMplaybackModule() {
    SetTexts(EN_HVQP_LIST_CM_PLAYBACK, "Cross Module Test - playback", "For Cross Module Test for playback");
    m_ModuleId = EN_HVQP_MODULE_CM_PLAYBACK;
    // The header declares the array with its bound, so sizeof yields the row count here.
    FillList(EN_HVQP_LIST_CM_PLAYBACK, gCMplaybackCases, sizeof gCMplaybackCases / sizeof gCMplaybackCases[0]);
    // The suite's paths live under the console's root (empty on a board).
    CM_Set_Path_Root(hvqp::os::Path(""));
    CM_Playback_Init();
}

CMAutoTest* CMAutoTest::GetInstance() {
    static CMAutoTest* instance = new CMAutoTest();
    return instance;
}

CMAutoTest::CMAutoTest() {
    SetTexts(EN_HVQP_LIST_CM_AUTOTEST, "Cross Module Test - Auto Test", "For Cross Module - Auto Test");
    m_ModuleId = EN_HVQP_MODULE_CM_AUTOTEST;
    FillList(EN_HVQP_LIST_CM_AUTOTEST, gCMAutoTestCases, sizeof gCMAutoTestCases / sizeof gCMAutoTestCases[0]);
}
