// ymx_ginga started as a real process in a temporary root (binder directory,
// the fake stack's library path, the platform's control socket, the fake
// stack's control socket), and client tool processes talking to it.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace servicetest {

inline std::vector<std::string> splitEmulator() {
    std::vector<std::string> argv;
#ifdef YMX_GINGA_EMULATOR
    const std::string emu = YMX_GINGA_EMULATOR;
    for (size_t a = 0, b; a <= emu.size(); a = b + 1) {
        b = emu.find(';', a);
        if (b == std::string::npos) b = emu.size();
        if (b > a) argv.push_back(emu.substr(a, b - a));
    }
#endif
    return argv;
}

// Polls (bounded) until pred holds.
template <typename F>
bool eventually(F pred, int timeoutMs = 10000) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (pred()) return true;
        usleep(10000);
    }
    return pred();
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A Unix-domain socket of the type connected to path; -1 when it cannot be.
inline int connectUnix(const std::string& path, int type) {
    const int fd = socket(AF_UNIX, type, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Request lines in turn over one connection to a line-oriented stream
// socket; for each, the answer's lines up to and including the final
// "OK..." or "ERR..." one. An answer that does not end so ends the list.
inline std::vector<std::vector<std::string>> lineRequests(const std::string& path,
                                                          const std::vector<std::string>& lines,
                                                          int timeoutMs = 10000) {
    std::vector<std::vector<std::string>> answers;
    const int fd = connectUnix(path, SOCK_STREAM);
    if (fd < 0) return answers;
    for (const std::string& line : lines) {
        const std::string req = line + "\n";
        if (send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) break;
        answers.emplace_back();
        std::vector<std::string>& out = answers.back();
        std::string cur;
        char buf[4096];
        bool done = false;
        pollfd p = {fd, POLLIN, 0};
        while (!done && poll(&p, 1, timeoutMs) == 1) {
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] != '\n') {
                    cur += buf[i];
                    continue;
                }
                out.push_back(cur);
                done = cur.compare(0, 2, "OK") == 0 || cur.compare(0, 3, "ERR") == 0;
                cur.clear();
            }
        }
        if (!done) break;
    }
    close(fd);
    return answers;
}

// One request line; its answer as lineRequests gives it.
inline std::vector<std::string> lineRequest(const std::string& path, const std::string& line, int timeoutMs = 10000) {
    std::vector<std::vector<std::string>> a = lineRequests(path, {line}, timeoutMs);
    return a.empty() ? std::vector<std::string>() : a[0];
}

// A child process; its standard output and error go to files (or its
// standard input and output to pipes), killed when it goes.
struct Proc {
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string buffered;

    // wrapper: words run before the emulator and the program (setpriv).
    Proc(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& outFile,
         bool pipes, const std::vector<std::string>& wrapper = {}) {
        std::vector<std::string> argv = wrapper;
        const std::vector<std::string> emu = splitEmulator();
        argv.insert(argv.end(), emu.begin(), emu.end());
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> a;
        for (auto& s : argv) a.push_back(&s[0]);
        a.push_back(nullptr);
        // The words given override this process's own (the first of a name
        // is the one a program reads).
        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e) {
            const std::string w = *e;
            const std::string name = w.substr(0, w.find('=') + 1);
            const bool given = std::any_of(env.begin(), env.end(),
                                           [&](const std::string& g) { return g.compare(0, name.size(), name) == 0; });
            if (!given) envs.push_back(w);
        }
        for (const std::string& e : env) envs.push_back(e);
        std::vector<char*> ev;
        for (auto& s : envs) ev.push_back(&s[0]);
        ev.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        int ip[2] = {-1, -1}, op[2] = {-1, -1};
        if (pipes) {
            if (pipe(ip) != 0 || pipe(op) != 0) return;
            posix_spawn_file_actions_adddup2(&fa, ip[0], 0);
            posix_spawn_file_actions_adddup2(&fa, op[1], 1);
            posix_spawn_file_actions_addclose(&fa, ip[1]);
            posix_spawn_file_actions_addclose(&fa, op[0]);
            posix_spawn_file_actions_addopen(&fa, 2, (outFile + ".err").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        } else {
            posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_addopen(&fa, 2, (outFile + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        if (posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), ev.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        if (pipes) {
            close(ip[0]);
            close(op[1]);
            in = ip[1];
            out = op[0];
        }
    }
    Proc(const Proc&) = delete;
    Proc& operator=(const Proc&) = delete;

    bool alive() {
        if (pid <= 0) return false;
        int st;
        return waitpid(pid, &st, WNOHANG) == 0;
    }
    void send(const std::string& line) {
        const std::string l = line + "\n";
        if (in >= 0 && write(in, l.data(), l.size()) < 0) {
        }
    }
    // The next line (bounded); empty when none came in time.
    bool nextLine(std::string* line, int timeoutMs) {
        for (;;) {
            const size_t nl = buffered.find('\n');
            if (nl != std::string::npos) {
                *line = buffered.substr(0, nl);
                buffered.erase(0, nl + 1);
                return true;
            }
            pollfd p = {out, POLLIN, 0};
            if (out < 0 || poll(&p, 1, timeoutMs) != 1) return false;
            char buf[4096];
            const ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return false;
            buffered.append(buf, static_cast<size_t>(n));
        }
    }
    // Lines read while waiting for one that begins with prefix.
    std::vector<std::string> seen;
    std::string expect(const std::string& prefix, int timeoutMs = 10000) {
        std::string l;
        while (nextLine(&l, timeoutMs)) {
            seen.push_back(l);
            if (l.compare(0, prefix.size(), prefix) == 0) return l;
        }
        return "";
    }
    std::string call(const std::string& line, const std::string& prefix, int timeoutMs = 10000) {
        send(line);
        return expect(prefix, timeoutMs);
    }
    void kill9() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~Proc() {
        kill9();
        if (in >= 0) close(in);
        if (out >= 0) close(out);
    }
};

// Each command sent in turn, and the line the client prints for it (found
// by its first two words) compared in full.
inline void expectAnswers(Proc& c, const std::vector<std::pair<std::string, std::string>>& rows) {
    for (const auto& r : rows) {
        SCOPED_TRACE(r.first);
        EXPECT_EQ(c.call(r.first, r.second.substr(0, r.second.find(' ', r.second.find(' ') + 1))), r.second);
    }
}

inline bool exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// A temporary root and the service running in it.
struct Service {
    std::string root, binderDir, control, stackControl, propFile, outFile;
    Proc* proc = nullptr;

    // extraEnv: more NAME=VALUE words for the service's environment;
    // pipedOutput: its standard output a pipe (proc->out) instead of a file;
    // uid >= 0: the service runs as that uid (the test runs as root), its
    // root open to it, with at most maxTasks tasks of that uid (> 0).
    explicit Service(const std::vector<std::string>& props = {}, int initPolls = 0,
                     const std::vector<std::string>& extraEnv = {}, bool pipedOutput = false, int uid = -1,
                     int maxTasks = 0) {
        char t[] = "/tmp/ymx_ginga_svc.XXXXXX";
        root = mkdtemp(t) ? t : "";
        binderDir = root + "/binder";
        mkdir(binderDir.c_str(), 0755);
        control = root + "/control";
        stackControl = root + "/stack";
        propFile = root + "/props";
        outFile = root + "/ymx_ginga.out";
        {
            std::ofstream pf(propFile);
            for (const std::string& p : props) pf << p << "\n";
        }
        setenv("POVATV_BINDER_DIR", binderDir.c_str(), 1);
        std::vector<std::string> e = env(initPolls);
        e.insert(e.end(), extraEnv.begin(), extraEnv.end());
        std::vector<std::string> wrapper;
        if (uid >= 0) {
            chmod(root.c_str(), 0777);
            chmod(binderDir.c_str(), 0777);
            const std::string id = std::to_string(uid);
            wrapper = {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
            if (maxTasks > 0) {
                const std::string n = std::to_string(maxTasks);
                wrapper.insert(wrapper.begin(), {"prlimit", "--nproc=" + n + ":" + n, "--"});
            }
        }
        proc = new Proc({YMX_GINGA_EXE}, e, outFile, pipedOutput, wrapper);
    }
    std::vector<std::string> env(int initPolls) const {
        return {"POVATV_BINDER_DIR=" + binderDir, "LD_LIBRARY_PATH=" GINGA_STACK_DIR,
                "POVATV_CONTROL_SOCKET=" + control, "GINGA_FAKE_CONTROL_SOCKET=" + stackControl,
                "POVATV_PROPERTY_FILE=" + propFile, "POVATV_INIT_POLLS=" + std::to_string(initPolls)};
    }
    // Up: the capability properties are set. Start-up logs its last lines
    // (the values read back) after that, so a test waits for those.
    bool waitUp(int timeoutMs = 60000) {  // a start under the emulator on a busy machine can take long
        return eventually(
            [&] {
                const std::vector<std::string> a =
                    lineRequest(control, "prop get memory.support.ginga.is_support_browser", 2000);
                return a.size() == 2 && a[0] == "| true";
            },
            timeoutMs);
    }
    std::vector<std::string> ctl(const std::string& line) { return lineRequest(control, line); }
    std::vector<std::string> stack(const std::string& line) { return lineRequest(stackControl, line); }
    // File-log texts, as the control socket gives them (line ends escaped).
    std::vector<std::string> fileLog() {
        std::vector<std::string> out;
        for (const std::string& l : ctl("log"))
            if (l.compare(0, 4, "| 1 ") == 0) out.push_back(l.substr(l.find(' ', 4) + 1));
        return out;
    }
    bool logged(const std::string& needle) {
        for (const std::string& l : fileLog())
            if (l.find(needle) != std::string::npos) return true;
        return false;
    }
    int logCount(const std::string& needle) {
        int n = 0;
        for (const std::string& l : fileLog())
            if (l.find(needle) != std::string::npos) ++n;
        return n;
    }
    std::string stdoutText() const { return readFile(outFile); }
    std::string stderrText() const { return readFile(outFile + ".err"); }
    // The root and the service's socket opened to every uid.
    void openToOtherUids() {
        chmod(root.c_str(), 0755);
        chmod((binderDir + "/pbinder_new_ginga").c_str(), 0777);
    }
    // uid >= 0: the client runs as that uid (the test runs as root); the
    // root and the service's socket are opened to it first.
    Proc* client(const std::string& name, int uid = -1) {
        std::vector<std::string> wrapper;
        if (uid >= 0) {
            openToOtherUids();
            const std::string id = std::to_string(uid);
            wrapper = {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
        }
        Proc* c = new Proc({YMX_GINGA_CLIENT}, {"POVATV_BINDER_DIR=" + binderDir}, root + "/" + name, true, wrapper);
        c->expect("ready", 20000);
        return c;
    }
    ~Service() {
        delete proc;
        if (DIR* d = opendir(binderDir.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') unlink((binderDir + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(binderDir.c_str());
        if (DIR* d = opendir(root.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') unlink((root + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(root.c_str());
    }
};

}  // namespace servicetest
