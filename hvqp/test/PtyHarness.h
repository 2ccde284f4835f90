// Drives a console program through a pseudo-terminal, as an operator would:
// wait for a prompt (bounded), then answer. Colour sequences and carriage
// returns are stripped from what the program prints before matching. For the
// console itself: its stand-in environment, the walk down its menus to a
// module, and its report.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

#include <gtest/gtest.h>

namespace hvqp_test {

class PtySession {
public:
    ~PtySession();  // kills the program if it still runs

    // Starts argv[0] (a path) on a new terminal; under a cross build through
    // the emulator. false when it cannot start.
    bool Start(const std::vector<std::string>& argv);
    // Starts it with standard input from /dev/null and output into a pipe.
    bool StartWithoutTerminal(const std::vector<std::string>& argv);

    // Waits until text appears after the last match; true when it did.
    // Everything up to the end of the match is consumed.
    bool Expect(const std::string& text, int timeoutMs = kWaitMs);
    // Sends bytes as typed (no Enter added), at once: what the program has not
    // asked for yet is type-ahead.
    void Send(const std::string& bytes);
    // Waits (bounded) until the program blocks reading its standard input,
    // then sends; an answer typed after the question was asked.
    void Answer(const std::string& bytes);
    void SendLine(const std::string& line) { Answer(line + "\n"); }
    // True once the program is blocked in a read of standard input; all it
    // printed before that read is then in Output().
    bool WaitReading(int timeoutMs = kWaitMs);
    // Whether the program is blocked in a read of standard input now: 1, 0,
    // or -1 when the kernel does not tell. Reads nothing of its output.
    int InRead() const;
    // Waits for the program to end: its exit status, or -1 when it did not end
    // in time (it is then killed) or ended by a signal.
    int Wait(int timeoutMs = kWaitMs);

    // Kills the program and every process of its session's group at once
    // (a power cut, a dropped console) and waits for it.
    void KillGroup();
    // The program's process id, its group's too (-1 when it is not running).
    pid_t Pid() const { return pid_; }

    // All output so far, cleaned, and the part not yet consumed by Expect.
    const std::string& Output() const { return clean_; }
    std::string Unmatched() const { return clean_.substr(consumed_); }

    // A bound for a hang, not a measure: a package sent on two busy cores
    // beside other suites has taken more than 20 s.
    static const int kWaitMs = 60000;

private:
    bool Launch(const std::vector<std::string>& argv, bool terminal);
    bool Pump(int timeoutMs);  // reads what is there; false at end of output
    void Drain();  // reads all the descriptor holds now
    long VoluntarySwitches() const;
    long switchesAtSend_ = -1;  // the program's, when bytes were last sent
    std::string raw_;
    std::string clean_;
    size_t consumed_ = 0;
    int fd_ = -1;
    pid_t pid_ = -1;
    bool eof_ = false;
};

// Removes ANSI escape sequences and carriage returns.
std::string StripTerminal(const std::string& raw);

// The whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::string& path);
// The menu number of the last entry line holding `text` ("3 .Vsc ..." gives
// "3", "12.Vpq ..." gives "12"); "" when there is none.
std::string MenuNumberOf(const std::string& menu, const std::string& text);
// The menu number of the last entry named `name` as a whole: "Test 1" does
// not find the entry "Test 10", as MenuNumberOf would.
std::string EntryNumberOf(const std::string& menu, const std::string& name);
// The line of `text` holding the nth (from 0) `part`, from `part` to the end
// of the line; "" when there are not that many.
std::string LineOf(const std::string& text, const std::string& part, int nth = 0);

// The question the console asks at every menu.
inline constexpr char kPrompt[] = "Please enter a choice : ";

// A fresh temporary root directory with "tmp/var/log" inside (removed with
// all it holds at destruction).
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    const std::string& path() const { return path_; }
    // Files of the report directory.
    std::vector<std::string> ReportFiles() const;
    // The text of the report, when the directory holds exactly one.
    ::testing::AssertionResult OnlyReport(std::string* text) const;

private:
    std::string path_;
};

// Points the stand-in library of a console started from here at `root`, with
// its journal and scenario files ("" leaves either unset).
void UseStandin(const TempRoot& root, const std::string& journal = "", const std::string& scenario = "");

// Waits for each of `texts` in this order; a failure names the one missing.
::testing::AssertionResult ExpectAll(PtySession& s, const std::vector<std::string>& texts);

// A menu on the way down from the main one: texts it shows (in this order,
// before its prompt), then the entry chosen there, by its number or by its
// name; nothing to choose ends the walk at that prompt.
struct MenuStep {
    std::vector<std::string> shows;
    std::string choose;
};

// Starts the console on the virtual clock under `root` on a new terminal and
// walks the menus of `path` (none: it stops before the main menu's prompt).
::testing::AssertionResult StartConsoleAt(PtySession& s, const TempRoot& root, const std::vector<MenuStep>& path);

}  // namespace hvqp_test
