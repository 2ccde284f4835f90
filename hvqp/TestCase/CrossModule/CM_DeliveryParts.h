// What the delivery files share among themselves (not for the suite's other
// parts): making a hidden name as a new entry, knowing it again, and the
// small helpers of their lines.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

namespace cmdeliver {

// Makes `part` in `dir` as a new name: nothing already there is taken over.
// Returns the descriptor of what was made (a file open for writing, a
// directory open for reading), -1 with errno; `made` is what was made, to
// know it again before it is renamed.
int MakeNew(int dir, const char* part, bool directory, struct stat& made);
// Still the very file or directory MakeNew made.
bool SameAsMade(int dir, const char* part, const struct stat& made);
// A stamp that can name a directory right under the home: one path
// component, neither "." nor "..", of the stamp's own form or "-".
bool IsChildName(const std::string& stamp);
// `dir` without the slashes it ends in.
std::string Trimmed(std::string dir);
// All of `data` written to `fd`; false with errno.
bool WriteAll(int fd, const char* data, size_t size);
// "ERROR: '<name>' was not copied to <at>, <why>".
void SayNotCopied(const char* op, const std::string& name, const std::string& at, const std::string& why);
// `error`, from flock, says the file system keeps no locks.
bool NoLocksHere(int error);
// Another `count` letters or digits at each call. Only to keep names apart:
// every name drawn is made exclusively, and drawn again when one is there.
std::string DrawnTail(size_t count);

// Delivers `name` of `dir`. With `dirFd` (not -1) the file is read through
// that open directory, whatever now stands at the directory's path: the
// stick's copy opens it there, and the TFTP client runs in it. Without
// `mayAsk` the server is only the one stored.
void SendFrom(int dirFd, const std::string& dir, const std::string& name, bool mayAsk);

// A copy a session sends from (the dumps, the package): a directory of its
// own in `home`, made while the home is held (no sweep runs meanwhile),
// marked, and locked for as long as its descriptor is open, so that another
// session's sweep passes over it. The descriptor, or -1 with errno; `name`
// and `made` say what was made.
int MakeSendCopy(int home, std::string& name, struct stat& made);
// What a copy holds: its mark, the files it sends, nothing else the suite
// puts there. Sets `marked` and `foreign` (a directory, or what no copy can
// hold: never entered, never removed).
bool ReadSendCopy(int fd, std::vector<std::string>& names, bool& marked, bool& foreign);
// Removes the copy `name` of `home`, open as `fd` and still `made`: the
// entries in it, each by its own name, the mark last, then the copy. False
// with errno.
bool RemoveSendCopy(int home, const std::string& name, int fd, const struct stat& made,
                    const std::vector<std::string>& names);
// The line of a copy that holds a directory: never entered, so it stays.
void SayCopyHoldsADirectory(const std::string& shown, const char* op);

}  // namespace cmdeliver
