// The rows of the playback module and of the auto-test module.
#include "CMplaybackTestCase.h"

using T = CMplaybackTestCase;

// Each row holds a number, a title, a description, the function to run and a last field that is 1
// throughout. The numbers repeat and are out of order (0, 1, 4, 1, ...), so they cannot identify a
// row; its place in the array can. The two rows with a null function are section headings with
// nothing to call. The bound 26 also stands in the header's extern declaration, so adding or
// removing a row means changing both. If the bound were larger than the list, the zeroed rows at
// the end would still be counted by sizeof and reach FillList.
ST_THAL_TEST_CASE_T gCMplaybackCases[26] = {
    {0, "Playback Test Environment init", "unzip GST lib & golden & disable Android", T::CMplaybackTest_Env_Init, 1},
    {1, "Playback AutoTest - Customized", "Auto Run specific TestCase for N times", T::CMplaybackTest_AutoTest_Customized, 1},
    {4, "Playback AutoTest - AV sync", "Run AV sync test, without CRC compare", T::CMplaybackTest_AutoTest_AVsync, 1},
    {1, "RD Test Combo - Ossar3", "RD self-test combo for Ossar3 Demo Board",
     T::CMplaybackTest_AutoTest_RdTestCombo_Ossar3DemoBaord, 1},
    {1, "[Config] Send Report to TFTP?", "For each time, send the report to USB or TFTP?",
     T::CMplayback_Config_Report_Send_To, 1},
    {2, "[Config] Change TFTP Server IP", "", T::CMplaybackTest_Config_TFTP_IP, 1},
    {3, "[Config] Enable/Diable Android", "", T::CMplaybackTest_Enable_Android, 1},
    {5, " <-------[Advanced Area]----->", "", nullptr, 1},
    {1, "Start Test & Verify a case", "", T::CMplaybackTest_StartTestCase, 1},
    {1, "[Config] Golden Data Overwrite", "Replace golden by dump data", T::CMplaybackTest_Overwrite_Local_Golden, 1},
    {1, "[Config] Golden Data Restore", "Restore golden to default", T::CMplaybackTest_Restore_Local_Golden, 1},
    {1, "Mount USB", "", T::CMplaybackTest_Mount_USB, 1},
    {1, "Setup PCB IP", "Get PCB IP to access network", T::CMplaybackTest_Setup_PCB_IP, 1},
    {5, " <-------[RD Debug Area]----->", "", nullptr, 1},
    {2, "Verify - Module", "verify one module", T::CMplayback_Verify_One_Module, 1},
    {3, "Verify - All Module", "verify all module ", T::CMplayback_Verify_All, 1},
    {4, "Verify - AV sync", "only do AV sync verify", T::CMplayback_Verify_AVsync, 1},
    {5, "[Config] Select Test Case Golden", "select which golden data to be verify", T::CMplaybackTest_SetTestCaseGolden, 1},
    {6, "[Config] Select USB/EMMC/HTTP", "default: USB", T::CMplaybackTest_Switch_Usb_Http, 1},
    {7, "[Config] FreeRun", "default: non-FreeRun", T::CMplaybackTest_Config_Freerun, 1},
    {8, "[Config] HVQP Log Level", "", T::CMplaybackTest_Config_Debug_Level, 1},
    {8, "[Config] Send Pass Report?", "default: no", T::CMplaybackTest_Config_SendPassReport, 1},
    {8, "Package AllInOne tar file", "manual package tar file & send to USB/TFTP", T::CMplaybackTest_Package_AllInOne, 1},
    {9, "Send Dump Data - for each time", "send dump Data to tftp after each test", T::CMplayback_Config_Auto_Send_DumpData, 1},
    {1, "Send Dump Data - the last time", "Send tha last dump data to your TFTP Server", T::CMplayback_Send_Dump_To_TFTP, 1},
    {1, "Playback AutoTest - ALL", "Auto Run ALL the TestCase", T::CMplaybackTest_AutoTest_All, 1},
};

// A short menu over five functions that the playback table lists as well, so a change to one of
// them shows in both modules. The titles and descriptions are separate copies and have to be
// edited in each table. Here the numbers run from 0 to 4 and match the row positions. The bound 5
// is repeated in the header.
ST_THAL_TEST_CASE_T gCMAutoTestCases[5] = {
    {0, "Test Environment init", "init process of playback", T::CMplaybackTest_Env_Init, 1},
    {1, "RD Test Combo - Ossar3", "RD self-test combo, only playback case",
     T::CMplaybackTest_AutoTest_RdTestCombo_Ossar3DemoBaord, 1},
    {2, "[Config] Send Report to TFTP?", "For each time, send the report to USB or TFTP?",
     T::CMplayback_Config_Report_Send_To, 1},
    {3, "[Config] Change TFTP Server IP", "", T::CMplaybackTest_Config_TFTP_IP, 1},
    {4, "[Config] Enable/Diable Android", "", T::CMplaybackTest_Enable_Android, 1},
};
