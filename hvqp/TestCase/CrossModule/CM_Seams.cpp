/*
 * Gives the suite replaceable ways to run commands, read the clock and talk to the operator, and
 * opens files with checks on what stands behind a name. The shell, clock and console sit behind
 * file-scope pointers that start at the real ones; the free functions go through whichever is set,
 * so a replacement has to be in place before the calls it should catch. Paths take a shared root
 * as prefix. Writers get a checked descriptor first and fill it afterwards; readers of outside
 * files share one look, open and compare step, on which the settings reader adds a size limit and
 * a once-only error message.
 */
#include "CM_Seams.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <system_error>

#include "CM_DataModel.h"
#include "CM_Paths.h"
#include "ConsoleInput.h"

namespace fs = std::filesystem;

// ---- Shell -----------------------------------------------------------------

int CM_RealShell::Run(const std::string& command) {
  // The command writes to the same terminal from another process, so text still buffered here
  // would otherwise appear after its output.
  std::cout.flush();
  return std::system(command.c_str());
}

// For shells that offer nothing but Run: the suite's own working directory is switched for the
// length of the call. Returns -1 without running the command when the directory cannot be entered.
int CM_Shell::RunWithOutput(const std::string& command, int out, int cwdFd) {
  int saved = -1;
  if (cwdFd >= 0) {
    // Held as a descriptor, so the way back works even if the directory is renamed meanwhile. When
    // "." cannot be opened, "/" becomes the place to return to.
    saved = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (saved < 0) saved = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (saved < 0 || ::fchdir(cwdFd) != 0) {
      if (saved >= 0) ::close(saved);
      return -1;
    }
  }
  // With out 7, "ls" becomes "ls >&7", so the number has to be open in the process that runs the
  // line.
  const int status = Run(command + " >&" + std::to_string(out));
  if (saved >= 0) {
    if (::fchdir(saved) != 0) {
      // The suite's working directory is gone: nothing it opens is relative.
    }
    ::close(saved);
  }
  return status;
}

namespace {
// Every descriptor from 3 up closed in a child before exec.
void CloseFrom3() {
#ifdef SYS_close_range
  // One call covers 3 up to the highest possible number. On a kernel that lacks or refuses it the
  // result is not 0 and the loop below does the work.
  if (::syscall(SYS_close_range, 3u, ~0u, 0u) == 0) return;
#endif
  // sysconf gives -1 when there is no fixed limit; the cap keeps the loop short where the limit is
  // huge.
  long max = ::sysconf(_SC_OPEN_MAX);
  if (max < 0 || max > 65536) max = 65536;
  for (int fd = 3; fd < max; ++fd) ::close(fd);
}
}  // namespace

// Forks and runs /bin/sh itself, so that directory and output are set up in the child and the
// suite's own stay untouched. The result is a wait status as system() gives it: a child leaving
// with 126 shows here as 126 * 256 = 32256, and a failed fork as -1.
int CM_RealShell::RunWithOutput(const std::string& command, int out, int cwdFd) {
  std::cout.flush();
  // As system() does: the caller ignores the terminal's interrupt and quit
  // while the command runs, and reaps the child itself.
  struct sigaction ignore = {}, oldInt, oldQuit;
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // SIGCHLD is held back from before the fork until the child is reaped, so a handler elsewhere in
  // the process cannot collect its status first.
  sigset_t block, oldMask;
  sigemptyset(&block);
  sigaddset(&block, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &block, &oldMask);
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);
  const pid_t pid = ::fork();
  // Ignored signals and the signal mask survive exec, so the child restores the old ones first;
  // otherwise the command could not be interrupted from the terminal.
  if (pid == 0) {
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    ::sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    // _exit rather than exit: the child holds copies of the suite's unflushed buffers and must not
    // write them a second time.
    if (cwdFd >= 0 && ::fchdir(cwdFd) != 0) ::_exit(126);
    if (out != 1 && ::dup2(out, 1) != 1) ::_exit(126);
    // dup2 leaves its copy open across exec, but it is not called when out is already 1, so the
    // close-on-exec flag is cleared by hand.
    if (out == 1) ::fcntl(1, F_SETFD, 0);
    // Has to come after fchdir and dup2, since it closes cwdFd and out as well when they are 3 or
    // higher.
    CloseFrom3();
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = -1;
  if (pid > 0) {
    // A signal can interrupt the wait while the child still runs; only another error gives up and
    // reports -1.
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) {
        status = -1;
        break;
      }
    }
  }
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  ::sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  return status;
}

CM_RecordingShell::CM_RecordingShell(std::string sandbox, bool emulate)
    : sandbox_(std::move(sandbox)), emulate_(emulate) {}

void CM_RecordingShell::FailWhen(const std::string& fragment, int status) {
  rules_.push_back({fragment, status});
}

// The command is recorded before the rules are tried, so a failing one is listed too, but it
// returns before the emulation and changes no file.
int CM_RecordingShell::Run(const std::string& command) {
  commands_.push_back(command);
  for (const Rule& r : rules_) {
    if (command.find(r.fragment) != std::string::npos) return r.status;
  }
  if (emulate_) Emulate(command);
  return 0;
}

namespace {

// Splits a command line into simple commands (at unquoted ";" and "&&") of
// words, undoing the quoting. A part with any other shell syntax (redirection,
// pipe, wildcard, expansion) is dropped: the emulation does not guess.
std::vector<std::vector<std::string>> SplitCommandLine(const std::string& line) {
  std::vector<std::vector<std::string>> parts(1);
  // Runs parallel to parts: plain[p] turns false once part p holds syntax that is not emulated.
  std::vector<bool> plain(1, true);
  std::string word;
  // Tells an empty quoted word from no word at all: touch '' yields two words, the second one
  // empty.
  bool inWord = false;
  auto endWord = [&] {
    if (inWord) parts.back().push_back(word);
    word.clear();
    inWord = false;
  };
  // Example: mkdir -p '/s/a b' && touch /s/x gives {mkdir, -p, /s/a b} and {touch, /s/x}.
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\'') {
      size_t end = line.find('\'', i + 1);
      // An unclosed quote drops the whole line, the parts already split off included.
      if (end == std::string::npos) return {};
      word += line.substr(i + 1, end - i - 1);
      inWord = true;
      i = end;
    } else if (c == '"') {
      inWord = true;
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        // An escaped character is taken literally here, so \$ inside double quotes does not mark
        // the part as an expansion.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        else if (line[i] == '$' || line[i] == '`') plain.back() = false;
        word += line[i];
      }
      if (i >= line.size()) return {};
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
      inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      endWord();
    } else if (c == ';' || (c == '&' && i + 1 < line.size() && line[i + 1] == '&')) {
      // A single "&" does not match; it falls to the last branch and marks the part as not plain.
      endWord();
      if (c == '&') ++i;
      parts.emplace_back();
      plain.push_back(true);
    } else {
      if (std::string("|&<>*?[$`(){}!~#").find(c) != std::string::npos) plain.back() = false;
      word += c;
      inWord = true;
    }
  }
  endWord();
  std::vector<std::vector<std::string>> out;
  for (size_t p = 0; p < parts.size(); ++p) {
    if (plain[p] && !parts[p].empty()) out.push_back(parts[p]);
  }
  return out;
}

// The prefix must end at a path component: with sandbox /tmp/sb, /tmp/sb/x is inside and /tmp/sbx
// is not. The sandbox is therefore given without a trailing slash. An empty one admits nothing,
// and a path with a ".." component after a slash is refused.
bool Inside(const std::string& sandbox, const std::string& path) {
  if (sandbox.empty() || path.compare(0, sandbox.size(), sandbox) != 0) return false;
  if (path.size() > sandbox.size() && path[sandbox.size()] != '/') return false;
  return path.find("/../") == std::string::npos &&
         (path.size() < 3 || path.compare(path.size() - 3, 3, "/..") != 0);
}

}  // namespace

// Errors of the file operations land in ec and are dropped; Run returns 0 whatever happens here.
void CM_RecordingShell::Emulate(const std::string& command) {
  for (const auto& argv : SplitCommandLine(command)) {
    const std::string& tool = argv[0];
    std::vector<std::string> ops;
    std::string flags;
    for (size_t i = 1; i < argv.size(); ++i) {
      // Options are gathered wherever they stand, so "-rf" adds "rf"; a lone "-" counts as an
      // operand.
      if (argv[i].size() > 1 && argv[i][0] == '-') flags += argv[i].substr(1);
      else ops.push_back(argv[i]);
    }
    bool ok = !ops.empty();
    // One operand outside the sandbox skips the whole simple command, its inside operands too;
    // later parts of the line still run.
    for (const std::string& p : ops) ok = ok && Inside(sandbox_, p);
    if (!ok) continue;
    std::error_code ec;
    if (tool == "mkdir") {
      for (const std::string& p : ops) {
        if (flags.find('p') != std::string::npos) fs::create_directories(p, ec);
        else fs::create_directory(p, ec);
      }
    } else if (tool == "touch") {
      for (const std::string& p : ops) {
        if (!fs::exists(p, ec)) {
          FILE* f = std::fopen(p.c_str(), "a");
          if (f) std::fclose(f);
        }
      }
    } else if (tool == "rm") {
      for (const std::string& p : ops) {
        // fs::remove would also delete an empty directory, which rm without -r does not, hence the
        // check.
        if (flags.find('r') != std::string::npos) fs::remove_all(p, ec);
        else if (!fs::is_directory(p, ec)) fs::remove(p, ec);
      }
    } else if ((tool == "cp" || tool == "mv") && ops.size() == 2) {
      fs::path to = ops[1];
      // A directory as target takes the file under its own name: cp /s/f /s/d writes /s/d/f.
      if (fs::is_directory(to, ec)) to /= fs::path(ops[0]).filename();
      if (tool == "cp") fs::copy_file(ops[0], to, fs::copy_options::overwrite_existing, ec);
      else fs::rename(ops[0], to, ec);
    }
  }
}

int CM_LoggingShell::Run(const std::string& command) {
  // endl flushes, so the line is in the log before the command starts, even if that never returns.
  log_ << "[shell] " << command << std::endl;
  return next_.Run(command);
}

int CM_LoggingShell::RunWithOutput(const std::string& command, int out, int cwdFd) {
  log_ << "[shell] " << command << " >&" << out << std::endl;
  // Handed on as it is rather than through the inherited version, so the next shell applies its
  // own way of joining descriptor and directory.
  return next_.RunWithOutput(command, out, cwdFd);
}

namespace {
CM_RealShell gRealShell;
// These pointers own nothing: an object set here must stay alive until it is replaced.
CM_Shell* gShell = &gRealShell;
CM_RealClock gRealClock;
CM_Clock* gClock = &gRealClock;
std::ostream* gOut = &std::cout;
std::istream* gIn = &std::cin;
}  // namespace

void CM_Set_Shell(CM_Shell* shell) { gShell = shell ? shell : &gRealShell; }
CM_Shell& CM_Get_Shell() { return *gShell; }
int CM_System(const std::string& command) {
  // The console may be another stream than std::cout, so it is flushed here besides what the shell
  // flushes.
  gOut->flush();
  return gShell->Run(command);
}
int CM_System_With_Output(const std::string& command, int out, int cwdFd) {
  gOut->flush();
  return gShell->RunWithOutput(command, out, cwdFd);
}

// ---- Clock -----------------------------------------------------------------

bool CM_RealClock::LocalTime(std::tm& out) {
  std::time_t t = std::time(nullptr);
  return localtime_r(&t, &out) != nullptr;
}

void CM_RealClock::SleepSeconds(unsigned seconds) { ::sleep(seconds); }

void CM_Set_Clock(CM_Clock* clock) { gClock = clock ? clock : &gRealClock; }
CM_Clock& CM_Get_Clock() { return *gClock; }

// ---- Console ---------------------------------------------------------------

void CM_Set_Console(std::ostream* out, std::istream* in) {
  gOut = out ? out : &std::cout;
  gIn = in ? in : &std::cin;
}

std::ostream& CM_Out() { return *gOut; }

bool CM_Read_Word(std::string& word) {
  gOut->flush();
  word.clear();
  if (gIn == &std::cin) {
    // The terminal: through the console's input layer, as every prompt.
    char first[256];
    if (!hvqp::ReadWord(first, sizeof first)) return false;
    word = first;
    return true;
  }
  // Any other stream follows the same rule: the first word of the first line
  // that holds one; the rest of that line is no later answer.
  std::string line;
  while (std::getline(*gIn, line)) {
    std::istringstream words(line);
    if (words >> word) return true;
  }
  return false;
}

bool CM_Read_Int(int& value) {
  std::string word;
  if (!CM_Read_Word(word)) return false;
  // Reached only when a word was read; at end of input value keeps what the caller put there.
  value = CM_Atoi(word);
  return true;
}

int CM_Atoi(const std::string& text) {
  // strtoll stops at its own limits on overflow, so the clamp holds for any length: "99999999999"
  // gives 2147483647, "12ab" gives 12.
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

std::string CM_Prefix(const char* op) {
  return std::string(cmsgr::kYellow) + "[CrossModule][" + op + "] " + cmsgr::kWhite;
}

std::ostream& CM_Say(const char* op) { return *gOut << CM_Prefix(op); }

// ---- Path root -------------------------------------------------------------

namespace {
std::string& Root() {
  // Built on first use, so a static initializer in another source file can already ask for a path.
  static std::string root;
  return root;
}
}  // namespace

// Plain joining with no separator added: root "/sb" and "/tmp/x" give "/sb/tmp/x", so the literal
// brings its own leading slash.
std::string CM_Path(const char* literal) { return Root() + literal; }
void CM_Set_Path_Root(const std::string& root) {
  // Set before the derive call, so that paths built there through CM_Path already carry the new
  // root.
  Root() = root;
  CM_Derive_Root_Paths();
}
const std::string& CM_Path_Root() { return Root(); }

// ---- Files in directories others can write ---------------------------------

namespace {
// Takes over the descriptor and closes it on success and failure alike. A negative one is just a
// failure, so the result of an open can be passed in unchecked.
bool WriteFd(int fd, const std::string& text) {
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a failure too; retrying it could loop without end.
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // close comes first in the condition so that it runs even after a failed write; it can also
  // report a write error that shows up late.
  return ::close(fd) == 0 && ok;
}
}  // namespace

int CM_Open_For_Write(const std::string& path, bool exclusive) {
  // Not blocking: a FIFO planted under the name must not stall the suite.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (exclusive ? O_EXCL : 0);
  const int fd = ::open(path.c_str(), flags, 0644);
  // A FIFO without a reader already fails in the non-blocking open; one with a reader opens and is
  // turned away by the file type check below.
  if (fd < 0) return -1;
  struct stat st;
  // Only a plain file of one name: emptying a second link of another file
  // would empty that file. Emptied only once this is known.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool CM_Write_File_NoFollow(const std::string& path, const std::string& text) {
  return WriteFd(CM_Open_For_Write(path, false), text);
}

bool CM_Create_File_Exclusive(const std::string& path, const std::string& text) {
  // When the name already exists this is -1, and the unlink below is skipped: someone else's file
  // is never removed.
  const int fd = CM_Open_For_Write(path, true);
  if (WriteFd(fd, text)) return true;
  // A file cut short (a full disk) is not left as if it were the whole.
  if (fd >= 0) ::unlink(path.c_str());
  return false;
}

int CM_Open_Outside_File(const std::string& path, bool follow, CM_Open_Refusal& why) {
  struct stat named;
  if ((follow ? ::stat(path.c_str(), &named) : ::lstat(path.c_str(), &named)) != 0) {
    // A path component that is no directory (ENOTDIR) also means that nothing is there.
    why = errno == ENOENT || errno == ENOTDIR ? CM_Open_Refusal::kMissing : CM_Open_Refusal::kFailed;
    return -1;
  }
  if (!S_ISREG(named.st_mode)) {
    why = CM_Open_Refusal::kNotRegular;
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    why = errno == ENOENT ? CM_Open_Refusal::kMissing : CM_Open_Refusal::kFailed;
    return -1;
  }
  struct stat st;
  // Device and inode number together identify a file, so a match proves that the opened file is
  // the one looked at.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != named.st_dev || st.st_ino != named.st_ino) {
    ::close(fd);
    why = CM_Open_Refusal::kNotRegular;  // replaced between the look and the open
    return -1;
  }
  why = CM_Open_Refusal::kNone;
  return fd;
}

CM_Open_Refusal CM_Look_At_Outside_File(const std::string& path, bool follow) {
  // Left unset on purpose: the open sets it on each of its return paths.
  CM_Open_Refusal why;
  const int fd = CM_Open_Outside_File(path, follow, why);
  if (fd >= 0) ::close(fd);
  return why;
}

const char* CM_Refusal_Text(CM_Open_Refusal why) {
  switch (why) {
    case CM_Open_Refusal::kNone: return "it is a regular file";
    case CM_Open_Refusal::kMissing: return "it does not exist";
    case CM_Open_Refusal::kNotRegular: return "it is no regular file";
    default: return "it cannot be read";
  }
}

bool CM_Copyable_Outside_File(const std::string& path, bool follow, const char* op) {
  const CM_Open_Refusal why = CM_Look_At_Outside_File(path, follow);
  if (why == CM_Open_Refusal::kNone || why == CM_Open_Refusal::kMissing) return true;
  CM_Say(op) << cmsgr::kDarkRed << "ERROR: " << path << " refused, " << CM_Refusal_Text(why) << cmsgr::kWhite << '\n';
  return false;
}

namespace {
enum class ReadOutcome { kRead, kMissing, kNotRegular, kTooLarge, kFailed };

// Reads a regular file named from outside whole, at most `limit` bytes.
ReadOutcome ReadRegular(const std::string& path, bool follow, size_t limit, std::string& text) {
  text.clear();
  CM_Open_Refusal why;
  const int fd = CM_Open_Outside_File(path, follow, why);
  if (fd < 0) {
    if (why == CM_Open_Refusal::kMissing) return ReadOutcome::kMissing;
    return why == CM_Open_Refusal::kNotRegular ? ReadOutcome::kNotRegular : ReadOutcome::kFailed;
  }
  struct stat st;
  ReadOutcome outcome = ReadOutcome::kRead;
  if (::fstat(fd, &st) != 0) outcome = ReadOutcome::kFailed;
  else if (static_cast<uintmax_t>(st.st_size) > limit) outcome = ReadOutcome::kTooLarge;
  char buf[4096];
  while (outcome == ReadOutcome::kRead) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) outcome = ReadOutcome::kFailed;
    if (n <= 0) break;
    // text never exceeds limit, so the subtraction cannot wrap. With a limit of 65536, sixteen
    // full reads of 4096 leave room 0: a file of exactly that size passes, one more byte is too
    // large.
    if (static_cast<size_t>(n) > limit - text.size()) outcome = ReadOutcome::kTooLarge;  // grew since the look
    else text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  // A caller never sees part of a file.
  if (outcome != ReadOutcome::kRead) text.clear();
  return outcome;
}

// Paths whose refusal has been reported and which have not since read well or gone missing.
std::set<std::string> gRefusedSettings;
// The initializer exists for its side effect: it registers the reset at program start, and the
// comma turns the call into a value for the constant.
[[maybe_unused]] const bool kResetRegistered = (CM_Register_Reset([] { gRefusedSettings.clear(); }), true);
}  // namespace

bool CM_Read_File_NoFollow(const std::string& path, std::string& text) {
  return ReadRegular(path, false, SIZE_MAX, text) == ReadOutcome::kRead;
}

bool CM_Read_Setting_File(const std::string& path, std::string& text) {
  const ReadOutcome outcome = ReadRegular(path, true, kCM_Setting_Max, text);
  if (outcome == ReadOutcome::kRead || outcome == ReadOutcome::kMissing) {
    // Forgetting the path lets a later refusal be reported again.
    gRefusedSettings.erase(path);
    return outcome == ReadOutcome::kRead;
  }
  // insert tells whether the path was new, so a setting polled again and again gives one message.
  if (gRefusedSettings.insert(path).second) {
    std::ostream& say = CM_Say("Read_Setting") << cmsgr::kDarkRed << "ERROR: " << path << " refused, ";
    if (outcome == ReadOutcome::kNotRegular) say << CM_Refusal_Text(CM_Open_Refusal::kNotRegular);
    else if (outcome == ReadOutcome::kTooLarge) say << "it holds more than " << kCM_Setting_Max << " bytes";
    else say << CM_Refusal_Text(CM_Open_Refusal::kFailed);
    say << "; using the default" << cmsgr::kWhite << '\n';
  }
  return false;
}

bool CM_Read_Setting_Word(const std::string& path, std::string& word) {
  word.clear();
  std::string text;
  if (!CM_Read_Setting_File(path, text)) return false;
  // A file of blanks only leaves word empty and still returns true; false is kept for a file that
  // is missing or refused.
  std::istringstream(text) >> word;
  return true;
}
