// Delivery of the files the suite makes for people (reports, dumps, the
// all-in-one package) to the USB stick and/or a TFTP server.
#pragma once

#include <cstdint>
#include <string>

// A customized automatic run is in progress (its rounds' dumps get stamped
// names).
extern uint8_t gCustomizedRunActive;

// Delivers one file to the destinations of the report-destination setting;
// says so when a copy or put fails. Nothing leaves a Tervix board.
void Send_Report_File(const std::string& path);
// Delivers the backed-up dumps of the current case; 0.
int CMplayback_Send_Dump_To_TFTP();
// Builds, delivers and removes the all-in-one package of the current case;
// 0, or 1 when no package was made (refused stamp, failed archiver).
int Package_AllinOne(bool withReport);
