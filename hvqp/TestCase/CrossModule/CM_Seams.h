// The seams the cross-module suite stands on: the shell that runs its
// commands, the clock and sleeper, the console streams, and the reset of all
// suite state. On a board each has its plain form (system(), local time and
// real sleep, std::cout and std::cin); tests put their own in place.
#pragma once

#include <ctime>
#include <iosfwd>
#include <string>
#include <vector>

// ---- Shell -----------------------------------------------------------------

class CM_Shell {
 public:
  virtual ~CM_Shell() = default;
  // Runs one command line and waits for it; returns its exit status (0 ok).
  virtual int Run(const std::string& command) = 0;
  // The same with the command's standard output joined to the open
  // descriptor `out`, and, when `cwdFd` is not -1, that directory (entered
  // by its descriptor) as its working directory. A shell that only keeps or
  // fakes commands gets the line "<command> >&<out>", run in that directory.
  virtual int RunWithOutput(const std::string& command, int out, int cwdFd);
};

// system(), as on the board. With an output descriptor the child itself
// joins it to its standard output and enters the directory, and takes no
// other descriptor than 0, 1 and 2 into the command: no descriptor number
// has to be free in the suite, and none it holds leaks into a tool.
class CM_RealShell : public CM_Shell {
 public:
  int Run(const std::string& command) override;
  int RunWithOutput(const std::string& command, int out, int cwdFd) override;
};

// Keeps every command; runs none. With emulation on, the simple commands
// mkdir [-p], touch, rm [-f] [-r], cp and mv of a command line (parts joined
// by ";" or "&&") take effect on the files, but only on paths inside the
// sandbox directory; anything else is only recorded.
class CM_RecordingShell : public CM_Shell {
 public:
  explicit CM_RecordingShell(std::string sandbox = std::string(), bool emulate = false);
  int Run(const std::string& command) override;

  // A command containing `fragment` returns `status` (first match wins).
  void FailWhen(const std::string& fragment, int status = 1);

  const std::vector<std::string>& Commands() const { return commands_; }
  void Clear() { commands_.clear(); }

 private:
  struct Rule {
    std::string fragment;
    int status;
  };
  void Emulate(const std::string& command);
  std::string sandbox_;
  bool emulate_;
  std::vector<std::string> commands_;
  std::vector<Rule> rules_;
};

// Writes each command to a log stream, then hands it on (sandbox runs).
class CM_LoggingShell : public CM_Shell {
 public:
  CM_LoggingShell(CM_Shell& next, std::ostream& log) : next_(next), log_(log) {}
  int Run(const std::string& command) override;
  int RunWithOutput(const std::string& command, int out, int cwdFd) override;

 private:
  CM_Shell& next_;
  std::ostream& log_;
};

// The shell in use; null puts the real one back.
void CM_Set_Shell(CM_Shell* shell);
CM_Shell& CM_Get_Shell();
int CM_System(const std::string& command);
// CM_System with the command's standard output joined to `out` (and its
// working directory `cwdFd` when not -1).
int CM_System_With_Output(const std::string& command, int out, int cwdFd);

// ---- Clock and sleeper -----------------------------------------------------

class CM_Clock {
 public:
  virtual ~CM_Clock() = default;
  // Local time now; false when it cannot be had.
  virtual bool LocalTime(std::tm& out) = 0;
  virtual void SleepSeconds(unsigned seconds) = 0;
};

class CM_RealClock : public CM_Clock {
 public:
  bool LocalTime(std::tm& out) override;
  void SleepSeconds(unsigned seconds) override;
};

void CM_Set_Clock(CM_Clock* clock);  // null puts the real one back
CM_Clock& CM_Get_Clock();

// ---- Console ---------------------------------------------------------------

// Where the suite's messages go and where it reads the operator's answers.
void CM_Set_Console(std::ostream* out, std::istream* in);  // null: std::cout / std::cin
std::ostream& CM_Out();
// The first word of the answer line (an answer is one whole line, as at
// every console prompt: blank lines are skipped, the rest of the line is
// dropped); false at end of input. The console is flushed first.
bool CM_Read_Word(std::string& word);
// One word read as a decimal int (a word that is no number reads as 0);
// false at end of input.
bool CM_Read_Int(int& value);

// The number a text starts with, as atoi reads it (0 when it starts with none),
// clamped to the int range instead of overflowing.
int CM_Atoi(const std::string& text);

// Colour sequences of the suite's texts.
namespace cmsgr {
constexpr const char* kReset = "\x1b[m";
constexpr const char* kYellow = "\x1b[1;33m";
constexpr const char* kWhite = "\x1b[0;37m";
constexpr const char* kGrey = "\x1b[1;30m";
constexpr const char* kRed = "\x1b[1;31m";
constexpr const char* kDarkRed = "\x1b[0;32;31m";
constexpr const char* kGreen = "\x1b[1;32m";
constexpr const char* kCyan = "\x1b[1;36m";
}  // namespace cmsgr

// ESC[1;33m "[CrossModule][" op "] " ESC[0;37m
std::string CM_Prefix(const char* op);
// Writes the prefix of op to the console and returns the console.
std::ostream& CM_Say(const char* op);

// ---- Files in directories others can write ---------------------------------

// Every file the suite writes is opened by CM_Open_For_Write: the last
// component is never followed as a link ("/tmp/cross_module" is written by
// the media drivers and the player as well, so a name there may be a planted
// link), the open does not block (a FIFO), only a regular file with no second
// hard link is taken, and it is emptied only then; a new file gets mode 0644.
// With `exclusive` the name must not exist yet. Returns the descriptor, or -1.
// A file whose loss matters (a golden table, a report, a package, a backup,
// a delivered copy, a settings file) is made by CM_Make_Whole (CM_Delivery.h)
// instead: a hidden name made the same way, filled through its descriptor,
// renamed.
int CM_Open_For_Write(const std::string& path, bool exclusive);
// CM_Write_File_NoFollow replaces the content of a file (creating it),
// CM_Create_File_Exclusive makes a new file and fails when the name exists
// (a file it could not write whole is removed). Both return false when the
// file was not written whole.
bool CM_Write_File_NoFollow(const std::string& path, const std::string& text);
bool CM_Create_File_Exclusive(const std::string& path, const std::string& text);
// The whole content of a regular file, opened without following a link and
// without blocking; false when it cannot be read.
bool CM_Read_File_NoFollow(const std::string& path, std::string& text);

// ---- Files named from outside -----------------------------------------------

// Every file whose name comes from outside the suite (a setting, the stick,
// the golden store, a driver) is opened through CM_Open_Outside_File. The name
// is looked at first (following a link or not), so that nothing but a regular
// file is ever opened: a FIFO would block the open for ever, a device would be
// read without end (or armed by the open). The open does not block, and the
// descriptor is then checked to be that same regular file (nothing swapped in
// between). Returns the descriptor, or -1 with the reason in `why`.
enum class CM_Open_Refusal { kNone, kMissing, kNotRegular, kFailed };
int CM_Open_Outside_File(const std::string& path, bool follow, CM_Open_Refusal& why);
// The same look and open, closed again at once: what a name holds before it
// is handed to a command (a copy, the player). kNone: a regular file.
CM_Open_Refusal CM_Look_At_Outside_File(const std::string& path, bool follow);
// Why a file was refused, for the suite's messages ("it is no regular file").
const char* CM_Refusal_Text(CM_Open_Refusal why);
// Before a command copies a file named from outside: true when the name is
// a regular file or holds nothing (the copy then fails as it always did);
// otherwise says "<path> refused, <why>" in one line (prefix of `op`) and is
// false, and the file must not be copied (a copy of a FIFO blocks for ever,
// one of a device never ends).
bool CM_Copyable_Outside_File(const std::string& path, bool follow, const char* op);

// ---- Settings files ----------------------------------------------------------

// Every settings or one-value file the suite reads comes through
// CM_Read_Setting_File. A link is followed (the board installs some of these
// files as links), but only a regular file is opened at all: a FIFO would
// block the open for ever, a device would be read without end (or armed by
// the open). The open does not block, and a file of more than
// kCM_Setting_Max bytes is not taken, so memory stays bounded whatever the
// name holds. A file that is there but refused is said once (until it reads
// again) and then reads as missing, so its setting takes its default.
// False when the file is missing or refused.
constexpr size_t kCM_Setting_Max = 64 * 1024;
bool CM_Read_Setting_File(const std::string& path, std::string& text);
// Its first whitespace-delimited word (empty when it holds none).
bool CM_Read_Setting_Word(const std::string& path, std::string& word);

// ---- Reset (tests only) ----------------------------------------------------

// Puts every global, once-flag and cache of the suite back to its start value
// (paths taken under the current path root). Parts of the suite with state of
// their own add their reset with CM_Register_Reset.
void CM_Reset_State();
void CM_Register_Reset(void (*reset)());
