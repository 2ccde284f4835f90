// One playback run of a cross-module case: the media-framework environment,
// the drivers' test mode, the start and end of a run with its flag files, the
// player command, the dump backup, the start of an automatic round and the
// per-module verification.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "CM_DataModel.h"

extern uint8_t gGstEnvReady;
extern int gDumpBackedUp;
// This run's backup was refused (the home held past the wait, a record that
// could not be written or finished): the backups are not this run's set.
extern int gDumpBackupRefused;
extern uint8_t gAutoMode;
extern uint8_t gVerifyAllActive;

void Setup_GST_Env_Var(bool enable);
bool Check_If_CrossModulePlayback_Env_Setup();
void EnableDebugMode(bool enable, int hdrMode);
int Backup_Dump_File();
int Auto_Test_Start();
int Test_Start(int hdr);
int Test_End();
int Run_Playback_Test_Case(CM_TestCase* tc);
int Verify_Module(MODULE_TYPE m);

// The report writer's parts a run uses (the case information printed at the
// start and the result printed after a verification). The report module puts
// its own in place; without it nothing is printed.
using CM_Print_Info_Fn = void (*)(std::ostream&);
using CM_Print_Result_Fn = void (*)(CM_Verify_Result&);
void CM_Set_Run_Printers(CM_Print_Info_Fn info, CM_Print_Result_Fn result);
