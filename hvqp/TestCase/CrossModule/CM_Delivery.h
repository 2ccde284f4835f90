// Delivery of the files the suite makes for people (reports, dumps, the
// all-in-one package) to the USB stick and/or a TFTP server.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// A customized automatic run is in progress (its rounds' dumps get stamped
// names).
extern uint8_t gCustomizedRunActive;

// Every copy the suite delivers or stages (to the stick, to board storage,
// into the dump backups and the package) is made here: dir/name whole or
// not at all. The hidden name dir/.name.part is made first, exclusively and
// relative to dir opened without following a link: a new regular file of
// mode 0644, or a new directory of mode 0755 with `directory`. What already
// holds that name is removed by its own name (a link goes, never its
// target; a directory only when a directory is made), and the name made
// again once; when it cannot be, the copy fails, saying so (prefix of `op`).
// `fill` is the command that then fills the hidden name; only once it
// succeeded does the hidden name take the real one (renamed within dir, so
// a link at the real name is replaced, not followed). What a failed command
// left goes. True when dir/name was made.
bool CM_Make_Whole(const std::string& dir, const std::string& name, bool directory,
                   const std::function<std::string(const std::string& part)>& fill, const char* op);
// The file `from` copied to dir/name through CM_Make_Whole ("cp" fills the
// hidden name).
bool CM_Copy_Whole(const std::string& from, const std::string& dir, const std::string& name, const char* op);

// Delivers one file to the destinations of the report-destination setting;
// says so when a copy or put fails. Nothing leaves a Tervix board.
void Send_Report_File(const std::string& path);
// Delivers the backed-up dumps of the current case; 0.
int CMplayback_Send_Dump_To_TFTP();
// Builds, delivers and removes the all-in-one package of the current case;
// 0, or 1 when no package was made (refused stamp, failed archiver).
int Package_AllinOne(bool withReport);
