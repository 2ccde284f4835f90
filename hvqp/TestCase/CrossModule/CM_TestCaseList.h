// The test-case list, the current test case and every file name derived from
// a case: dump backups, golden tables, reports and packages.
#pragma once

#include <string>

#include "CM_DataModel.h"

int Init_TestCase_List();
// Every case's overwrite mark as golden_overwrite.config holds it now (one
// line each, in list order; a missing line or file reads as 0): another
// session may have changed the file since this one read it.
void CM_Read_Overwrite_Marks();
// The current case; the placeholder entry 0 ("unknown") when the stored
// number names no case, never null. The pointer is valid until the list
// changes: callers do not keep it across a change.
CM_TestCase* Get_Current_TestCase();
// Puts the user case (number 900) into the list: it replaces an earlier user
// case, else it is appended.
void Put_User_TestCase(const CM_TestCase& tc);
// Stores the user case in its file and in the list; -1 when a name is refused.
int Add_User_TestCase(const std::string& content, int hdr, const std::string& name);

std::string Get_Dump_Backup_Name(const CM_TestCase* tc, MODULE_TYPE m);
std::string Get_Dump_Backup_Path(const CM_TestCase* tc, MODULE_TYPE m);
std::string Get_Golden_Path(const CM_TestCase* tc, MODULE_TYPE m);

std::string Get_Report_Name(REPORT_TYPE type, int fail);
