// The case report: banner, overview table, per-frame video table and column
// lists, written with colours to the console and without them to a file that
// is then named by the verdict and delivered; the one-line result of a single
// module; the banner and per-case result list of the automatic runs.
#pragma once

#include <iosfwd>
#include <string>

#include "CM_DataModel.h"

// The coloured copy of the case and round reports stays in gTmpDir under
// this name + ".Orig".
extern const char* const kReportTmpName;  // "report.verify.tmp.txt" in gTmpDir

// Writes, strips, names, stores and delivers the report of the current case;
// returns the failed-module mask (0 passed; CM_NOT_VERIFIED_BIT when no module
// had golden data).
int Print_Verify_Result();
// Case and configuration banner; the operator's preferences only on the
// console.
void Print_Info(std::ostream& s);
// The overview table, one row per module; returns the failed-module mask.
int Print_Simple_Table(std::ostream& s);
// The per-frame table of the six video modules with the stream's timing
// changes (console: pages after 25 rows when many frames remain).
void Print_Video_Integration_Table(std::ostream& s);
// Strips the suite's colour sequences from a text file in place; the coloured
// file stays as path + ".Orig". Returns path + ".tmp".
std::string Remove_Color_Code_From_File(std::string path);
// Stores a report from memory: its coloured text written whole as
// tmp + ".Orig", then its text stripped of colour written whole as report
// (tmp may be the report itself); nothing is read back. Every step is
// checked; when one fails, the line "ERROR: report <report> was not written
// whole, not delivered" (prefix of op) and false: such a report must not be
// delivered.
bool CM_Store_Report(const std::string& text, const std::string& tmp, const std::string& report, const char* op);
// True when the report at `report` was stored whole by CM_Store_Report in
// this process (and not failed since): a report of the same name there may
// be an earlier session's, which a package must not carry as this one's.
bool CM_Report_Stored_Here(const std::string& report);
// One module's result line and mismatch list on the console.
void Print_RWA_Verify_Result(CM_Verify_Result* r);
// Banner of an automatic run.
void Print_Info_AutoTest(std::ostream& s);
// Per-case result list of an automatic run; 0.
int Print_AutoTest_Report(std::ostream& s);
