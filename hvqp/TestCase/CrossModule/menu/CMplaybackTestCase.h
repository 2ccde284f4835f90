// The cross-module suite's menu items: each is a test function of the console
// (scratch buffer in, 0 PASS / 1 FAIL out) and a static member of one scope,
// and the helpers of the unattended rounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HvqpTypes.h"

// A combo run of the RD self-test is in progress.
extern uint8_t gRdComboActive;

class CMplaybackTestCase {
 public:
  static int CMplaybackTest_Env_Init(char*);
  static int CMplaybackTest_AutoTest_Customized(char*);
  static int CMplaybackTest_AutoTest_AVsync(char*);
  static int CMplaybackTest_AutoTest_RdTestCombo_Ossar3DemoBaord(char*);
  static int CMplayback_Config_Report_Send_To(char*);
  static int CMplaybackTest_Config_TFTP_IP(char*);
  static int CMplaybackTest_Enable_Android(char*);
  static int CMplaybackTest_StartTestCase(char*);
  static int CMplaybackTest_Overwrite_Local_Golden(char*);
  static int CMplaybackTest_Restore_Local_Golden(char*);
  static int CMplaybackTest_Mount_USB(char*);
  static int CMplaybackTest_Setup_PCB_IP(char*);
  static int CMplayback_Verify_One_Module(char*);
  static int CMplayback_Verify_All(char*);
  static int CMplayback_Verify_AVsync(char*);
  static int CMplaybackTest_SetTestCaseGolden(char*);
  static int CMplaybackTest_Switch_Usb_Http(char*);
  static int CMplaybackTest_Config_Freerun(char*);
  static int CMplaybackTest_Config_Debug_Level(char*);
  static int CMplaybackTest_Config_SendPassReport(char*);
  static int CMplaybackTest_Package_AllInOne(char*);
  static int CMplayback_Config_Auto_Send_DumpData(char*);
  static int CMplayback_Send_Dump_To_TFTP(char*);
  static int CMplaybackTest_AutoTest_All(char*);
};

// The playback module's and the auto-test module's rows.
extern ST_THAL_TEST_CASE_T gCMplaybackCases[26];
extern ST_THAL_TEST_CASE_T gCMAutoTestCases[5];

// The start banner every item prints first.
void CM_Item_Start(const char* op);

// The positions a case-list text names, in its order (repeats kept); every
// entry outside 1 .. listSize-1 is said ("Warming: ...") and skipped.
std::vector<int> CM_Parse_Case_List(const std::string& text, int listSize);
// Whether round r's overview report is delivered.
bool CM_Round_Report_Is_Sent(int r, int roundResult, int comboCount, int totalRounds);
// A user-given file or case name that may become part of a path and a shell
// word: one path component, printable, at most 64 characters.
bool CM_Is_Valid_User_Word(const std::string& word);
