// Delivery of the files the suite makes for people (reports, dumps, the
// all-in-one package) to the USB stick and/or a TFTP server.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A customized automatic run is in progress (its rounds' dumps get stamped
// names).
extern uint8_t gCustomizedRunActive;

// Every file whose loss matters (a delivered or staged copy, a golden
// table, a report, a package, a backup) is made here: dir/name whole or not
// at all. dir is opened once (CM_Open_Suite_Dir). The hidden name
// is its writer's own: dir/.name.part, made exclusively and relative to
// dir (a new regular file of mode 0644, or a new directory of mode 0755 with
// `directory`) and locked (flock) by its writer while it is filled. What
// already holds that name is removed by its own name when no live writer
// holds it (a link goes, never its target; a file or directory, one a
// killed writer left, once its lock can be had; a directory only when a
// directory is made), and the name made again; where a live writer holds
// it, this writer makes dir/.name.<six letters or digits>.part instead. When
// no name can be made, the copy fails, saying so (prefix of `op`). `fill` then fills what was made through the descriptor
// made (nothing opens the hidden name by path again) and says why when it
// fails; only once it succeeded, the descriptor is synced and the hidden
// name is still what was made, does it take the real one (renamed within
// dir, so a link at the real name is replaced, not followed). What a failed
// fill left goes. True when dir/name was made.
using CM_Whole_Fill = std::function<bool(int made)>;
bool CM_Make_Whole(const std::string& dir, const std::string& name, bool directory, const CM_Whole_Fill& fill,
                   const char* op);
// The same in a directory already open (dirFd), `shown` its path for the
// messages. With `keepHidden` the whole, synced file stays under its hidden
// name .name.part (the caller syncs dir and renames it), and true says it is
// whole there; only the dump backups do so, while they hold the home.
bool CM_Make_Whole_At(int dirFd, const std::string& shown, const std::string& name, bool directory,
                      const CM_Whole_Fill& fill, const char* op, bool keepHidden = false);
// The file `from` (a regular file; a link at its last name is followed only
// with `follow`) copied to dir/name through CM_Make_Whole, the bytes copied
// by the suite itself.
bool CM_Copy_Whole(const std::string& from, const std::string& dir, const std::string& name, const char* op,
                   bool follow = false);
bool CM_Copy_Whole_At(const std::string& from, int dirFd, const std::string& shown, const std::string& name,
                      const char* op, bool follow = false, bool keepHidden = false);
// Text written whole to dir/name.
bool CM_Write_Whole(const std::string& dir, const std::string& name, const std::string& text, const char* op);
// A fill of a regular file by a command: `command` runs through the shell
// seam with its standard output joined to the descriptor made, in the child
// itself (so the command writes it, never opening a name, and no descriptor
// number need be free), and, when `cwdFd` is not -1, with that directory as
// its working directory (taken by its descriptor, so no link on its path is
// followed). False (said) when the command failed.
bool CM_Fill_By_Command(int made, const std::string& command, int cwdFd, const char* op);

// The whole of the open file `in` written to `out`; `why` says what failed.
bool CM_Copy_Fd(int in, int out, std::string& why);
// A command run through the shell seam in the directory `cwdFd` (-1: where
// the suite runs); its exit status.
int CM_Run_At(const std::string& command, int cwdFd, const char* op);

// Opens a directory the suite writes in: the home as the user set it (a link
// there is followed), and below it, or below the stick's mount point, every
// name opened without following a link. -1 with errno set; the real reason
// is CM_Dir_Refusal.
int CM_Open_Suite_Dir(const std::string& dir);
// Why CM_Open_Suite_Dir(dir) failed: "it does not exist", "it is a link",
// "it is no directory" or "it cannot be opened (<error>)".
std::string CM_Dir_Refusal(const std::string& dir, int error);
// While one lives, every wait for the home (CM_Lock_Home) in the item it
// covers shares one bound: the item's steps (its backup, its sending, its
// package) wait at most 120 s in all. Nested ones share the outermost's.
class CM_Home_Wait_Scope {
 public:
  CM_Home_Wait_Scope();
  ~CM_Home_Wait_Scope();
  CM_Home_Wait_Scope(const CM_Home_Wait_Scope&) = delete;
  CM_Home_Wait_Scope& operator=(const CM_Home_Wait_Scope&) = delete;
};
// Holds the home exclusively (a lock on its own descriptor `home`, so no
// file is made for it, and a killed session's lock goes with it) while one
// session packages or changes the golden data or its marks: two sessions
// would otherwise remove or overwrite each other's work. Waits, saying
// `waiting` in one line (prefix of `op`), for at most 120 s; false when the
// other session did not finish within that bound (inside a
// CM_Home_Wait_Scope, what is left of the item's bound; none left: refused at
// once, without a line). The lock goes when the descriptor is closed.
bool CM_Lock_Home(int home, const std::string& waiting, const char* op);
// Removes, each by its own name with a line, what sessions killed while
// packaging left in the home (`home`, held by the caller): work directories
// and hidden archives under stamps other than `current`, and packages under
// any stamp; only those exact name forms.
void CM_Remove_Left_Packages(int home, const std::string& current, const char* op);
// Removes `name` in the directory `dir`, and all it holds when it is a
// directory: each entry by its own name, no link followed.
bool CM_Remove_At(int dir, const char* name);
// The names the directory `dir` (a descriptor) holds, "." and ".." left
// out, sorted, in `names`; false when it cannot be read. Read through a
// descriptor of its own: `dir` is left as it was.
bool CM_Names_At(int dir, std::vector<std::string>& names);

// The dump backups of a run (dir: the backup directory, open) are replaced
// as one set, by renames within that directory only: each new backup is made
// whole first as its hidden `.<name>.part`; then a record `.backup.commit`,
// written whole, lists each name to take from its hidden file ("take
// <name>") and each of the case's backups to remove, those the run did not
// back up ("remove <name>"), and is applied as it stands, read back (the
// renames, the removals, the record removed). A kill before the record stands
// leaves the last run's set (and hidden files that go by their own names);
// after it, the next session applies it. All of it runs under the home's lock
// (CM_Lock_Home).
// `recorded` (when given) says whether the record was written.
bool CM_Commit_Backup_Set(int dir, const std::vector<std::string>& take, const std::vector<std::string>& remove,
                          const char* op, bool* recorded = nullptr);
// Applies a record a killed session left in the backup directory `dir`
// (renames of hidden files still there: those gone were done); true when
// there was none or it was applied. The caller holds the home's lock; each
// reader of the backups applies it before it reads them.
bool CM_Finish_Backup_Set(int dir, const char* op);
// The same for the home's backup directory, when it exists: false (said)
// when a record there could not be applied.
bool CM_Finish_Backups(const char* op);
// A name or line from a directory others write, as shown on the terminal:
// its control bytes (and backslashes) as \xNN, so none acts as one.
std::string CM_Shown(const std::string& text);

// Delivers one file to the destinations of the report-destination setting;
// says so when a copy or put fails. Nothing leaves a Tervix board. Without
// `mayAsk` the TFTP server is only the one stored, never asked for (a caller
// holding the home's lock asked before it took it).
void Send_Report_File(const std::string& path, bool mayAsk = true);
// Delivers the backed-up dumps of the current case; 0. A set that is not one
// run's (a record left that cannot be finished, this run's backup refused)
// is not sent: "ERROR: the dumps were not sent, <why>". The set is copied,
// under the home's lock, into a directory of the session's own in the home
// (".dump_tmp.send.<six letters or digits>/", locked while it is sent from)
// and sent from there after the lock is let go, so that it is one run's set
// whatever another session backs up meanwhile; the copy is then removed.
int CMplayback_Send_Dump_To_TFTP();
// Removes, each by its own name with a line, the copies sessions killed while
// they sent the dumps left in the home (`home`, held by the caller); a copy
// whose lock is held, a session's that is sending from it, is left.
void CM_Remove_Left_Send_Copies(int home, const char* op);
// Builds, delivers and removes the all-in-one package of the current case;
// 0, or 1 when no package was made (refused stamp, failed archiver). It is
// made while the home is held, in a copy of the session's own, and sent from
// there once the home is let go. A backup set that is not one run's is left
// out, saying so ("package ... holds no dumps, <why>").
int Package_AllinOne(bool withReport);
