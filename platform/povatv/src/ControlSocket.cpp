// The control socket: a line-oriented Unix stream socket inside the service
// process (POVATV_CONTROL_SOCKET names its path), through which end-to-end
// tests drive the fake television. Each request is one line; each answer is
// zero or more lines beginning "| " and then "OK" or "ERR <reason>".
#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "FakeTv.h"
#include "Threads.h"
#include "Transport.h"
#include "UnixSocket.h"
#include "povatv/fake_tv.h"

namespace {

// Limit in bytes on what may wait in a client's buffer without a newline; serveClient ends the
// connection beyond it.
constexpr size_t kMaxLine = 4096;

// Sends the whole text, going on after partial sends and interrupted calls. MSG_NOSIGNAL turns a
// vanished client into a false return; without it SIGPIPE could end the service process.
bool writeAll(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        const ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// Accepts a word only if the whole of it is a number that fits 64 bits; on failure the target
// keeps its value, which lets callers preset a default.
bool toInt(const std::string& w, int64_t* out) {
    if (w.empty()) return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 takes the C prefixes: "0x10" gives 16, "010" gives 8 and "-1" gives -1, while "12x"
    // stops at the x and is refused below.
    const long long v = std::strtoll(w.c_str(), &end, 0);
    if (errno != 0 || *end != '\0') return false;
    *out = v;
    return true;
}

// The unread remainder of the request line without its leading spaces; inner and trailing spaces
// stay, so property values and console lines may contain them.
std::string rest(std::istringstream& in) {
    std::string r;
    std::getline(in, r);
    const size_t b = r.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : r.substr(b);
}

// Runs one request and returns its complete answer, final status line included. Words are read
// from the stream in order, and a missing word leaves an empty string, which toInt refuses.
std::string handle(const std::string& line) {
    using namespace povatv_fake;
    using povatv_fake_internal::escapeLine;
    std::istringstream in(line);
    std::string cmd, a, b;
    in >> cmd;
    std::string out;
    if (cmd == "ping") return "OK\n";
    if (cmd == "reset") { reset(); return "OK\n"; }
    if (cmd == "prop") {
        in >> a >> b;
        // The value may be empty: "prop set NAME" alone stores an empty text, whereas a missing
        // name falls through to the usage error.
        if (a == "set" && !b.empty()) return ymx_property_set(b.c_str(), rest(in).c_str()) == 0 ? "OK\n" : "ERR refused\n";
        if (a == "get" && !b.empty()) {
            const char* v = ymx_property_get(b.c_str(), "");
            // A null from the platform shows as "(null)", which keeps it apart from a property
            // whose text is empty.
            return std::string("| ") + (v ? escapeLine(v) : "(null)") + "\nOK\n";
        }
        return "ERR usage: prop set NAME VALUE | prop get NAME\n";
    }
    if (cmd == "set") {
        int64_t v = 0;
        in >> a >> b;
        // An unknown key gets the same usage error as a malformed number, since setValue returns
        // false for it.
        return toInt(b, &v) && setValue(a, v) ? "OK\n" : "ERR usage: set KEY NUMBER\n";
    }
    if (cmd == "get") {
        in >> a;
        return "| " + std::to_string(getValue(a)) + "\nOK\n";
    }
    if (cmd == "channel") {
        // channel ID NUMBER TYPE MASK MUX TSID SERVICEID FREQUENCY
        int64_t v[8];
        for (int64_t& x : v) {
            in >> a;
            if (!toInt(a, &x)) return "ERR usage: channel ID NUMBER TYPE MASK MUX TSID SERVICEID FREQUENCY\n";
        }
        ymx_channel_info_t c;
        // Fields the request does not carry, such as the name and the bandwidth, are thus zero in
        // the stored row.
        std::memset(&c, 0, sizeof(c));
        c.channelId = static_cast<uint32_t>(v[0]);
        c.channelNumber = static_cast<uint32_t>(v[1]);
        c.serviceType = static_cast<uint32_t>(v[2]);
        c.channelMask = static_cast<uint32_t>(v[3]);
        c.muxInfoId = static_cast<uint16_t>(v[4]);
        c.transportStreamId = static_cast<uint16_t>(v[5]);
        c.serviceId = static_cast<uint32_t>(v[6]);
        c.frequency = static_cast<int32_t>(v[7]);
        addChannel(c);
        return "OK\n";
    }
    if (cmd == "mux") {
        int64_t id = 0, nid = 0;
        in >> a >> b;
        if (!toInt(a, &id) || !toInt(b, &nid)) return "ERR usage: mux ID NETWORKID\n";
        ymx_dtv_mux_info_t m;
        std::memset(&m, 0, sizeof(m));
        m.muxInfoId = static_cast<uint32_t>(id);
        m.networkId = static_cast<uint16_t>(nid);
        addMux(m);
        return "OK\n";
    }
    if (cmd == "fail") {
        in >> a;
        if (a == "clear") { clearFailures(); return "OK\n"; }
        int64_t r = 0, times = -1;
        in >> b;
        std::string t;
        in >> t;
        // TIMES may be left out, and times then stays -1, meaning every call; if given, it must be
        // a number. "fail ymx_channel_play 1 2" makes the next two calls return 1.
        if (a.empty() || !toInt(b, &r) || (!t.empty() && !toInt(t, &times))) return "ERR usage: fail NAME RESULT [TIMES] | fail clear\n";
        failCall(a, static_cast<int32_t>(r), static_cast<int>(times));
        return "OK\n";
    }
    if (cmd == "msg") {
        int64_t v[3];
        for (int64_t& x : v) {
            in >> a;
            if (!toInt(a, &x)) return "ERR usage: msg ID DATA1 DATA2\n";
        }
        if (!injectMessage(static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2])))
            return "ERR no thread\n";
        // OK is sent only after delivery, so a test can check the effects of the message as soon
        // as it has read the answer.
        return waitMessagesDelivered(5000) ? "OK\n" : "ERR not delivered in time\n";
    }
    if (cmd == "console") {
        const int r = runConsole(rest(in));
        if (r == 0) return "OK\n";
        if (r == -4) return "ERR no thread\n";
        return r == -1 ? "ERR unknown command\n" : r == -2 ? "ERR bad arguments\n" : "ERR timed out\n";
    }
    if (cmd == "log") {
        in >> a;
        if (a == "clear") { clearLog(); return "OK\n"; }
        for (const LogRecord& r : logRecords()) {
            // One record per line as sink, level and text, with sink 0 for console, 1 for file and
            // 2 for plain. A raw newline in the text would read as a separate answer line, hence
            // escapeLine.
            out += "| " + std::to_string(r.sink) + " " + std::to_string(r.level) + " " + escapeLine(r.text) + "\n";
        }
        return out + "OK\n";
    }
    if (cmd == "journal") {
        in >> a;
        if (a == "clear") { clearJournal(); return "OK\n"; }
        for (const std::string& l : journal()) out += "| " + escapeLine(l) + "\n";
        return out + "OK\n";
    }
    if (cmd == "held") {
        const povatv_internal::HeldMost m = povatv_internal::heldMost();
        return "| requests " + std::to_string(m.requests) + "\n| request_bytes " + std::to_string(m.requestBytes) +
               "\n| queued_bytes " + std::to_string(m.queuedBytes) + "\nOK\n";
    }
    return "ERR unknown request\n";
}

// Serves one connection on its own thread and owns fd, closing it on both ways out. Requests are
// answered strictly in order, and an unfinished last line is dropped when the client hangs up.
void serveClient(int fd) {
    std::string buf;
    char chunk[1024];
    for (;;) {
        const ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        buf.append(chunk, static_cast<size_t>(n));
        size_t nl;
        // One recv may bring several requests or only part of one, so complete lines are taken out
        // and the remainder waits for more data.
        while ((nl = buf.find('\n')) != std::string::npos) {
            std::string line = buf.substr(0, nl);
            buf.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!writeAll(fd, handle(line))) { close(fd); return; }
        }
        // Tested after the complete lines are gone, so several short requests sent together do not
        // count towards the limit.
        if (buf.size() > kMaxLine) {
            writeAll(fd, "ERR line too long\n");
            break;
        }
    }
    close(fd);
}

}  // namespace

bool povatv_fake::startControlSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A running instance keeps its socket; only a stale one is replaced.
    const povatv_internal::BindResult bound = povatv_internal::bindReplacingStale(fd, path, SOCK_STREAM);
    if (bound == povatv_internal::BindResult::kLive) {
        std::fprintf(stderr, "povatv: control socket %s answers in another process, left to it\n", path.c_str());
    }
    // A live socket of another process also ends here; the path is not unlinked, because it
    // belongs to that process.
    if (bound != povatv_internal::BindResult::kBound || listen(fd, 8) != 0) {
        close(fd);
        return false;
    }
    // A thread that cannot start fails what needed it: no control socket,
    // or that connection answered and closed.
    const bool started = povatv_internal::startDetached([fd] {
        for (;;) {
            const int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                // An interrupted wait, or a client that gave up before being accepted, must not
                // end the accept loop.
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            if (!povatv_internal::startDetached([c] { serveClient(c); })) {
                static const char kNoThread[] = "ERR no thread\n";
                if (send(c, kNoThread, sizeof kNoThread - 1, MSG_NOSIGNAL) < 0) {
                }
                // serveClient never ran for this connection, so its descriptor has to be closed
                // here.
                close(c);
            }
        }
    });
    if (!started) {
        std::fprintf(stderr, "povatv: no thread for the control socket %s\n", path.c_str());
        close(fd);
        // By now the path is bound, so the socket file has to be removed along with the
        // descriptor.
        unlink(path.c_str());
        return false;
    }
    return true;
}

namespace pova_android {

void povatv_start_control_socket_from_env() {
    const char* path = std::getenv("POVATV_CONTROL_SOCKET");
    // An unset or empty variable means no control socket. The result is ignored, so a failed start
    // does not stop the caller.
    if (path && *path) povatv_fake::startControlSocket(path);
}

}  // namespace pova_android
