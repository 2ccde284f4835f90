#include "PtyHarness.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace hvqp_test {
namespace {

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::vector<std::string> WithEmulator(const std::vector<std::string>& argv) {
    std::vector<std::string> all;
#ifdef HVQP_TEST_EMULATOR
    std::stringstream list(HVQP_TEST_EMULATOR);
    std::string part;
    while (std::getline(list, part, '|'))
        if (!part.empty()) all.push_back(part);
#endif
    all.insert(all.end(), argv.begin(), argv.end());
    return all;
}

[[noreturn]] void Exec(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

}  // namespace

std::string StripTerminal(const std::string& raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\r') continue;
        if (c == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
            size_t j = i + 2;
            while (j < raw.size() && !(raw[j] >= 0x40 && raw[j] <= 0x7E)) ++j;
            i = j;  // the final byte ends the sequence
            continue;
        }
        out += c;
    }
    return out;
}

PtySession::~PtySession() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
}

bool PtySession::Start(const std::vector<std::string>& argv) { return Launch(argv, true); }

void PtySession::KillGroup() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

bool PtySession::StartWithoutTerminal(const std::vector<std::string>& argv) {
    return Launch(argv, false);
}

bool PtySession::Launch(const std::vector<std::string>& argv, bool terminal) {
    std::vector<std::string> all = WithEmulator(argv);
    if (terminal) {
        struct winsize ws = {50, 200, 0, 0};
        pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
        if (pid_ < 0) return false;
        if (pid_ == 0) Exec(all);
    } else {
        int out[2];
        if (pipe(out) != 0) return false;
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            close(out[0]);
            Exec(all);
        }
        close(out[1]);
        fd_ = out[0];
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    return true;
}

bool PtySession::Pump(int timeoutMs) {
    if (eof_) return false;
    struct pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return true;
    char buf[4096];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n > 0) {
        raw_.append(buf, size_t(n));
        clean_ = StripTerminal(raw_);
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    eof_ = true;  // a terminal reports EIO once the program has gone
    return false;
}

// Reads until the descriptor has nothing more. A read, not a poll, says so:
// a terminal's read that finds nothing first waits for what the program
// wrote to pass through the terminal driver.
void PtySession::Drain() {
    char buf[4096];
    while (!eof_) {
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n > 0) {
            raw_.append(buf, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno != EAGAIN) eof_ = true;  // a terminal reports EIO once the program has gone
        break;
    }
    clean_ = StripTerminal(raw_);
}

bool PtySession::Expect(const std::string& text, int timeoutMs) {
    int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        size_t at = clean_.find(text, consumed_);
        if (at != std::string::npos) {
            consumed_ = at + text.size();
            return true;
        }
        int64_t left = deadline - NowMs();
        if (left <= 0) return false;
        if (!Pump(int(left > 100 ? 100 : left)) && clean_.find(text, consumed_) == std::string::npos)
            return false;
    }
}

void PtySession::Send(const std::string& bytes) {
    // Before the bytes go: a read seen later counts only once the program has
    // blocked again, not the read it was blocked in when they were sent.
    switchesAtSend_ = VoluntarySwitches();
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += size_t(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    }
}

// 1 when the process is blocked in a read of fd 0, 0 when not, -1 when the
// kernel does not tell. The emulator's reads are the host's read call.
int PtySession::InRead() const {
    std::string file = "/proc/" + std::to_string(pid_) + "/syscall";
    int fd = open(file.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    char text[256] = {0};
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return -1;
    std::string want = std::to_string(HVQP_HOST_SYS_READ) + " 0x0 ";
    return std::string(text).compare(0, want.size(), want) == 0 ? 1 : 0;
}

// Times the program has gone to sleep of its own (a blocking read among
// them); -1 when the kernel does not tell.
long PtySession::VoluntarySwitches() const {
    if (pid_ <= 0) return -1;
    const std::string status = ReadFile("/proc/" + std::to_string(pid_) + "/status");
    const char key[] = "\nvoluntary_ctxt_switches:";
    size_t at = status.find(key);
    if (at == std::string::npos) return -1;
    return std::strtol(status.c_str() + at + sizeof key - 1, nullptr, 10);
}

bool PtySession::WaitReading(int timeoutMs) {
    int64_t deadline = NowMs() + timeoutMs;
    while (NowMs() < deadline) {
        int r = InRead();
        if (r < 0) {
            usleep(200000);  // not told: a pause instead
            return false;
        }
        // Seen twice in a row, so not a read that was just returning, and a
        // read it entered after the last bytes sent: one it has not yet woken
        // from holds what it was answered. What it printed before the read
        // is taken in before saying so.
        if (r == 1 && (switchesAtSend_ < 0 || VoluntarySwitches() > switchesAtSend_)) {
            usleep(2000);
            if (InRead() == 1) {
                Drain();
                return true;
            }
        }
        Pump(2);
    }
    return false;
}

void PtySession::Answer(const std::string& bytes) {
    WaitReading();
    Send(bytes);
}

int PtySession::Wait(int timeoutMs) {
    if (pid_ <= 0) return -1;
    int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            Drain();
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (NowMs() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return -1;
        }
        Pump(20);  // keep the terminal drained so the program never blocks on output
    }
}

TempRoot::TempRoot() {
    char tmpl[] = "/tmp/hvqp_test_XXXXXX";
    if (mkdtemp(tmpl)) path_ = tmpl;
    std::string dir = path_ + "/tmp";
    mkdir(dir.c_str(), 0755);
    dir += "/var";
    mkdir(dir.c_str(), 0755);
    dir += "/log";
    mkdir(dir.c_str(), 0755);
}

namespace {
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
}  // namespace

TempRoot::~TempRoot() {
    if (!path_.empty()) nftw(path_.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string MenuNumberOf(const std::string& menu, const std::string& text) {
    size_t at = menu.rfind(text);
    if (at == std::string::npos) return "";
    size_t start = menu.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    size_t end = start;
    while (end < at && menu[end] >= '0' && menu[end] <= '9') ++end;
    return menu.substr(start, end - start);
}

std::string EntryNumberOf(const std::string& menu, const std::string& name) {
    // An entry line: its number, the padding of a short one, '.', the name,
    // then its own padding or the space before the description.
    const std::string key = "." + name + " ";
    for (size_t at = menu.rfind(key); at != std::string::npos; at = at ? menu.rfind(key, at - 1) : std::string::npos) {
        size_t start = menu.rfind('\n', at);
        start = start == std::string::npos ? 0 : start + 1;
        size_t end = start;
        while (end < at && menu[end] >= '0' && menu[end] <= '9') ++end;
        size_t dot = end;
        while (dot < at && menu[dot] == ' ') ++dot;
        if (end > start && dot == at) return menu.substr(start, end - start);
    }
    return "";
}

std::string LineOf(const std::string& text, const std::string& part, int nth) {
    size_t at = text.find(part);
    for (int i = 0; i < nth && at != std::string::npos; ++i) at = text.find(part, at + 1);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find('\n', at) - at);
}

void UseStandin(const TempRoot& root, const std::string& journal, const std::string& scenario) {
    setenv("Q5M_STANDIN_ROOT", root.path().c_str(), 1);
    if (journal.empty()) unsetenv("Q5M_STANDIN_JOURNAL");
    else setenv("Q5M_STANDIN_JOURNAL", journal.c_str(), 1);
    if (scenario.empty()) unsetenv("Q5M_STANDIN_SCENARIO");
    else setenv("Q5M_STANDIN_SCENARIO", scenario.c_str(), 1);
}

::testing::AssertionResult ExpectAll(PtySession& s, const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
        if (!s.Expect(text)) return ::testing::AssertionFailure() << "no \"" << text << "\" in:\n" << s.Unmatched();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult StartConsoleAt(PtySession& s, const TempRoot& root, const std::vector<MenuStep>& path) {
    if (!s.Start({HVQP_HALPROBE_FAST, "--root", root.path()})) return ::testing::AssertionFailure() << "not started";
    for (size_t i = 0; i < path.size(); ++i) {
        std::vector<std::string> shown = path[i].shows;
        shown.push_back(kPrompt);
        if (::testing::AssertionResult r = ExpectAll(s, shown); !r) return r << "\n(menu " << i << " of the way)";
        std::string number = path[i].choose;
        if (number.empty()) break;
        if (number.find_first_not_of("0123456789") != std::string::npos) {
            number = EntryNumberOf(s.Output(), path[i].choose);
            if (number.empty())
                return ::testing::AssertionFailure() << "no entry \"" << path[i].choose << "\" in menu " << i
                                                     << " of the way:\n" << s.Output();
        }
        s.SendLine(number);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult TempRoot::OnlyReport(std::string* text) const {
    std::vector<std::string> files = ReportFiles();
    if (files.size() != 1) return ::testing::AssertionFailure() << files.size() << " report files";
    *text = ReadFile(path_ + "/tmp/var/log/" + files[0]);
    return ::testing::AssertionSuccess();
}

std::vector<std::string> TempRoot::ReportFiles() const {
    std::vector<std::string> names;
    DIR* d = opendir((path_ + "/tmp/var/log").c_str());
    if (!d) return names;
    while (struct dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    return names;
}

}  // namespace hvqp_test
