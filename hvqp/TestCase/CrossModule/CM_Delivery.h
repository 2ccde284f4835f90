// Delivery of the files the suite makes for people (reports, dumps, the
// all-in-one package) to the USB stick and/or a TFTP server.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// A customized automatic run is in progress (its rounds' dumps get stamped
// names).
extern uint8_t gCustomizedRunActive;

// Makes dir/name whole or not at all: `fill` is the command that fills the
// hidden name dir/.name.part (a file, or a directory with `directory`),
// which takes the real name only once the command succeeded; what a failed
// command left goes. True when dir/name was made.
bool CM_Make_Whole(const std::string& dir, const std::string& name, bool directory,
                   const std::function<std::string(const std::string& part)>& fill);

// Delivers one file to the destinations of the report-destination setting;
// says so when a copy or put fails. Nothing leaves a Tervix board.
void Send_Report_File(const std::string& path);
// Delivers the backed-up dumps of the current case; 0.
int CMplayback_Send_Dump_To_TFTP();
// Builds, delivers and removes the all-in-one package of the current case;
// 0, or 1 when no package was made (refused stamp, failed archiver).
int Package_AllinOne(bool withReport);
