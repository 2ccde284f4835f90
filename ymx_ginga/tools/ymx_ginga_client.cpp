// ymx_ginga_client: a client of the bridge's binder service, for tests and
// for trying the service by hand. Reads one command per line on standard
// input, calls the service and prints what it answered; the callbacks the
// service sends arrive as "callback ..." lines in between. `help` lists the
// commands with their arguments; a command with a missing or non-numeric
// argument is not sent (its usage line is printed instead). The service is
// looked up the first time a command needs it, so `help` and the local
// commands work without it; when it is not there the tool prints
// "no service" and ends.
// Blobs are decoded at the records' byte offsets (little-endian); a reply
// blob is shown only when the service really placed one.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "povatv/IServiceManager.h"
#include "toolargs/ToolArgs.h"

using namespace pova_android;

namespace {

// Used twice: as the name the service is looked up by and as the interface token at the head of
// each request.
const char kToken[] = "pbinder_new_ginga";
// The token an incoming callback has to carry; with another one it is answered PERMISSION_DENIED.
const char kCallbackToken[] = "pbinder_new_ginga_callback";

// Callbacks can print while the command loop prints. Each line is written, ended and flushed under
// this lock, so lines stay whole and a reader on a pipe sees them at once.
std::mutex g_out;
void say(const std::string& s) {
    std::lock_guard<std::mutex> lock(g_out);
    fputs(s.c_str(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

int32_t i32(const uint8_t* p, size_t off) {
    // Copied with memcpy because the offset need not be aligned. There is no bounds check: the
    // caller must know that off + 4 lies inside the blob.
    int32_t v;
    memcpy(&v, p + off, 4);
    return v;
}
std::string text(const uint8_t* p, size_t off, size_t width) {
    // Stops at the first zero byte or at width, so a field filled to its end without a terminator
    // is not read past.
    return std::string(reinterpret_cast<const char*>(p + off), strnlen(reinterpret_cast<const char*>(p + off), width));
}

// Callers print the number beside the name, so a message outside 0 to 4 can still be told from
// another.
const char* msgName(int32_t msg) {
    switch (msg) {
    case 0: return "DIALOG";
    case 1: return "STATE";
    case 2: return "AUDIO_SETTING_CHANGE";
    case 3: return "APPLIST_CHANGE";
    case 4: return "TARGET_APP";
    default: return "unknown";
    }
}

// The framework's status codes the tool may print.
std::string statusText(status_t st) {
    const char* name = "unknown";
    switch (st) {
    case OK: name = "OK"; break;
    case PERMISSION_DENIED: name = "PERMISSION_DENIED"; break;
    case NAME_NOT_FOUND: name = "NAME_NOT_FOUND"; break;
    case WOULD_BLOCK: name = "WOULD_BLOCK"; break;
    case NO_MEMORY: name = "NO_MEMORY"; break;
    case BAD_VALUE: name = "BAD_VALUE"; break;
    case DEAD_OBJECT: name = "DEAD_OBJECT"; break;
    case INVALID_OPERATION: name = "INVALID_OPERATION"; break;
    case NOT_ENOUGH_DATA: name = "NOT_ENOUGH_DATA"; break;
    case UNKNOWN_TRANSACTION: name = "UNKNOWN_TRANSACTION"; break;
    case TIMED_OUT: name = "TIMED_OUT"; break;
    case FAILED_TRANSACTION: name = "FAILED_TRANSACTION"; break;
    case UNKNOWN_ERROR: name = "UNKNOWN_ERROR"; break;
    default: break;
    }
    return std::to_string(st) + " (" + name + ")";
}

// The service's answers to codes 16 and 17.
std::string registrationText(int32_t r) {
    switch (r) {
    case 0: return "0";
    case -1: return "-1 (not registered)";
    case -2: return "-2 (slot not set)";
    case -3: return "-3 (refused)";
    default: return std::to_string(r) + " (unknown)";
    }
}

// Guards g_service, which the command loop and a reentering callback may both ask for.
std::mutex g_serviceLock;
sp<IBinder> g_service;
std::atomic<int> g_hangMs{0};

// The service, looked up (bounded) on first use; the tool ends without it.
sp<IBinder> service() {
    // Held during the lookup as well, so a second caller waits for the first result instead of
    // looking up again.
    std::lock_guard<std::mutex> lock(g_serviceLock);
    if (!g_service) {
        g_service = defaultServiceManager()->getService(String16(kToken));
        if (!g_service) {
            say("no service");
            // _exit skips exit handlers and static destructors, which other threads could still
            // depend on. Nothing printed is lost, since say() flushes each line.
            _exit(1);
        }
    }
    return g_service;
}
// This and g_die are switched on by their commands and no command switches them off. They are
// atomic because a callback reads them while the command loop may write.
std::atomic<bool> g_reenter{false};
std::atomic<bool> g_die{false};

// Held callbacks: once `hold` is given, each callback waits for a `release`
// (one each, given before or after it comes), so a test decides when the
// service's call ends instead of guessing a time. Bounded, so a client
// nobody releases still answers, late.
std::mutex g_holdLock;
std::condition_variable g_holdCv;
bool g_hold = false;  // under g_holdLock
// A count and not a flag: two releases given early let the next two held callbacks through without
// a wait.
int g_releases = 0;   // under g_holdLock
constexpr std::chrono::seconds kMostHeld(60);

// Receives the service's broadcasts. The arguments are decoded first, then die, reenter, hang and
// hold take effect in that order, and the line and the reply come last. Each of those steps thus
// acts while the call is still unanswered.
class Callback : public BBinder {
protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        if (code != 2) return BBinder::onTransact(code, data, reply, flags);
        // Has to come before the reads below, because checking the token moves the parcel's
        // position past it.
        if (!data.enforceInterface(String16(kCallbackToken))) return PERMISSION_DENIED;
        // Declarators in one statement are initialised from left to right, so the reads follow the
        // order of the fields. Passing them as arguments of a single call would not guarantee
        // that.
        const int32_t msg = data.readInt32(), p0 = data.readInt32(), p1 = data.readInt32();
        const int32_t len = data.readInt32();
        std::string ud = "none";
        Parcel::ReadableBlob blob;
        // The userdata is shown as an unsigned 32-bit number, so four bytes of 0xFF print as
        // 4294967295. Another length, or a blob that cannot be read, leaves "none".
        if (len == 4 && data.readBlob(4, &blob) == OK) ud = std::to_string(static_cast<uint32_t>(i32(static_cast<const uint8_t*>(blob.data()), 0)));
        if (g_die) {
            say("dying");
            // Ends the process in the middle of the call, before a reply is written.
            _exit(0);
        }
        if (g_reenter) {
            // Call the service back from inside its broadcast.
            Parcel req, rep;
            req.writeInterfaceToken(String16(kToken));
            req.writeInt32(300);
            // The same request as the command "dialog 300". Only the transport status is printed;
            // the reply's contents are not looked at.
            const status_t st = service()->transact(9, req, &rep, 0);
            say("reentered status=" + std::to_string(st));
        }
        if (g_hangMs > 0) usleep(static_cast<useconds_t>(g_hangMs.load()) * 1000);
        const std::string what = "msg=" + std::to_string(msg) + " (" + msgName(msg) + ") param0=" + std::to_string(p0) +
                                 " param1=" + std::to_string(p1) + " userdata=" + ud;
        {
            // A unique_lock, since the wait below has to give the lock up for a release command to
            // get it.
            std::unique_lock<std::mutex> lock(g_holdLock);
            // say() takes g_out while g_holdLock is held, as the hold command also does. say()
            // takes no other lock, so the two are not taken in the opposite order.
            if (g_hold) {
                // Said before the wait: the call has come and is held.
                say("held " + what);
                // With a release already counted this returns at once. True uses up one release;
                // false means 60 seconds passed, and the callback goes on without taking one.
                if (g_holdCv.wait_for(lock, kMostHeld, [] { return g_releases > 0; })) --g_releases;
            }
        }
        say("callback " + what);
        // The exception status goes before the result, the order in which call() reads the
        // service's own replies.
        reply->writeNoException();
        reply->writeInt32(0);
        return OK;
    }
};

// One object for the whole run: register, unregister and publish pass the same binder, so the
// service can match an unregister to its register. Set in main before the first command is read.
sp<IBinder> g_callback;

// The commands: name, arguments (N a number, W a word, [..] optional), what.
struct Command {
    const char* name;
    // More than help text: run() counts the words here to decide how many arguments a command
    // takes. Separate them with spaces and begin an optional one with '['.
    const char* args;
    const char* what;
};
// A row makes a command known and sets its argument count, but run() needs a branch for it too.
// Without one the command is accepted and does nothing.
const Command kCommands[] = {
    {"register", "[USERDATA]", "code 16 with this client's callback (no USERDATA: 0)"},
    {"register-null", "", "code 16 with a null binder"},
    {"unregister", "", "code 17"},
    {"state", "S", "code 2"},
    {"netevent", "E", "code 3"},
    {"country", "C", "code 4"},
    {"key", "K CODE TYPE", "code 5"},
    {"applist", "LEN COUNT", "code 6"},
    {"appstate", "INDEX STARTORSTOP", "code 7"},
    {"hw", "FLAG", "code 8"},
    {"dialog", "LEN", "code 9"},
    {"qr", "LEN QRLEN", "code 10"},
    {"confirm", "ACK SELECTION", "code 11"},
    {"wsnum", "LEN", "code 12"},
    {"wslist", "LEN COUNT", "code 13"},
    {"setws", "UUID STATE", "code 14"},
    {"storage", "COUNT PATH", "code 15, COUNT records with PATH"},
    {"getstate", "LEN", "code 18"},
    {"publish", "NAME", "adds this client's callback object as service NAME"},
    {"hang", "MS", "later callbacks are answered after MS"},
    {"hold", "", "later callbacks each wait for a release (60 s at most)"},
    {"release", "", "lets one held callback through (or the next to come)"},
    {"reenter", "", "later callbacks call code 9 first"},
    {"die", "", "the next callback ends this client"},
    {"sleep", "MS", "waits MS (below 60000)"},
    {"help", "", "this list"},
    {"quit", "", "ends this client"},
};

const Command* findCommand(const std::string& name) {
    for (const Command& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

void usage(const Command& c) { say(std::string("usage: ") + c.name + (*c.args ? " " : "") + c.args); }

void help() {
    for (const Command& c : kCommands) {
        std::string l = std::string(c.name) + (*c.args ? " " : "") + c.args;
        // Pads the command to 28 columns so the descriptions line up. A longer one is left whole,
        // not cut.
        if (l.size() < 28) l.resize(28, ' ');
        say(l + " " + c.what);
    }
}

// The command's words after its name; false when the count does not fit.
bool words(std::istringstream& in, size_t least, size_t most, std::vector<std::string>* out) {
    // Reads to the end of the line, past most, so that surplus words are refused and not dropped.
    // Words split at white space, so a UUID or PATH argument cannot contain a space.
    for (std::string w; in >> w;) out->push_back(w);
    return out->size() >= least && out->size() <= most;
}

// Converts the whole word or refuses it. Base 0 also takes hexadecimal and octal: "0x10" is 16 and
// "010" is 8, while "12x" fails because the parse stops at the x.
bool number(const std::string& w, int32_t* v) {
    if (w.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long x = strtoll(w.c_str(), &end, 0);
    // errno catches what does not fit 64 bits, the two comparisons what does not fit 32:
    // 2147483648 parses but is refused.
    if (errno != 0 || *end != '\0' || x < INT32_MIN || x > INT32_MAX) return false;
    *v = static_cast<int32_t>(x);
    return true;
}

// Numbers from every word; false (usage printed) when one is not one.
bool numbers(const Command& c, const std::vector<std::string>& w, std::vector<int32_t>* out) {
    for (const std::string& x : w) {
        int32_t v;
        if (!number(x, &v)) {
            usage(c);
            return false;
        }
        // When a later word fails, the earlier ones are already in out, so the caller has to drop
        // it; run() returns at that point.
        out->push_back(v);
    }
    return true;
}

// One call: the reply positioned after its status; false (and a line) when
// the call or its exception status failed.
bool call(uint32_t code, Parcel& req, Parcel& rep, const std::string& name) {
    // Most writes into the request are made without looking at their result, and this one check
    // stands in for them before anything is sent.
    if (req.errorCheck() != OK) {
        say(name + " not sent: request not written");
        return false;
    }
    const status_t st = service()->transact(code, req, &rep, 0);
    // A transport failure and an exception are printed in different forms, so a reader can tell a
    // call that did not get through from one the service rejected.
    if (st != OK) {
        say(name + " status=" + statusText(st));
        return false;
    }
    const int32_t ex = rep.readExceptionCode();
    if (ex != 0) {
        say(name + " exception=" + std::to_string(ex));
        return false;
    }
    return true;
}

Parcel& start(Parcel& p) {
    // The token has to be the first thing in the request. Returning the parcel lets the first
    // field be chained, as in start(req).writeInt32(len).
    p.writeInterfaceToken(String16(kToken));
    return p;
}

// The reply's fields after its status, as the service really wrote them.
struct Reply {
    // A reference, so the parcel must outlive the Reply. next() moves the parcel's own position,
    // which is why out_blob has to run before the first next().
    const Parcel& rep;
    // Stays set after the first failed read. That read yields 0, and cutNote() marks it so it does
    // not pass for an answered 0.
    bool cut = false;
    int32_t next() {
        int32_t v = 0;
        if (rep.readInt32(&v) != OK) cut = true;
        return v;
    }
};

// [len, blob] when the service placed one: it writes len as asked, the
// blob right after, and then exactly `after` more int32 fields. Anything
// else: no blob, and the reply is read from where it was.
const uint8_t* out_blob(const Parcel& rep, int32_t asked, size_t after, int32_t* len, Parcel::ReadableBlob* blob) {
    *len = 0;
    // With nothing asked for there is no blob to find, and the position has not moved.
    if (asked <= 0) return nullptr;
    // Kept because the reads below are a trial: a reply without a blob has to be read again from
    // here.
    const size_t pos = rep.dataPosition();
    int32_t got = 0;
    // The length alone could match by chance. For "wslist 2 2" a reply of just count 2 and result
    // 0 passes got == asked, but then cannot also supply a blob and the 8 bytes that must remain.
    // The exact remainder tells the two layouts apart.
    if (rep.readInt32(&got) == OK && got == asked && rep.readBlob(static_cast<size_t>(got), blob) == OK &&
        rep.dataAvail() == after * 4) {
        *len = got;
        // Points into the blob's memory, so the caller's ReadableBlob must live as long as the
        // pointer is used.
        return static_cast<const uint8_t*>(blob->data());
    }
    rep.setDataPosition(pos);
    return nullptr;
}

std::string cutNote(const Reply& r) { return r.cut ? " (reply cut short)" : ""; }

// Sends a command whose request is nothing but int32 fields, in the order typed. run() has already
// checked how many there are.
void simple(uint32_t code, const std::vector<int32_t>& fields) {
    Parcel req, rep;
    start(req);
    for (int32_t v : fields) req.writeInt32(v);
    const std::string name = "code " + std::to_string(code);
    if (!call(code, req, rep, name)) return;
    Reply r{rep};
    if (code == 8) {
        // Each field is read in a statement of its own. Inside one long sum of strings the order
        // of the next() calls, and whether cutNote() comes after them, would be unspecified.
        const int32_t flag = r.next();
        const int32_t result = r.next();
        say(name + " flag=" + std::to_string(flag) + " result=" + std::to_string(result) + cutNote(r));
        return;
    }
    const int32_t result = r.next();
    say(name + " result=" + std::to_string(result) + cutNote(r));
}

void run(const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    // A blank line is skipped without a message.
    if (cmd.empty()) return;
    const Command* c = findCommand(cmd);
    if (!c) {
        say("unknown " + cmd + " (help lists the commands)");
        return;
    }
    // Words each command takes: at least, at most.
    size_t least = 0, most = 0;
    // Counts the words of the args text. "K CODE TYPE" gives at least 3 and at most 3,
    // "[USERDATA]" gives 0 and 1, and an empty text gives 0 and 0.
    for (const char* p = c->args; *p;) {
        const bool optional = *p == '[';
        ++most;
        if (!optional) ++least;
        while (*p && *p != ' ') ++p;
        while (*p == ' ') ++p;
    }
    std::vector<std::string> w;
    if (!words(in, least, most, &w)) {
        usage(*c);
        return;
    }
    // Words that are not all numbers, and the 64-bit userdata.
    const bool textArgs = cmd == "setws" || cmd == "storage" || cmd == "register" || cmd == "publish";
    std::vector<int32_t> v;
    // After this the branches below may index v without checking, since the word count is right
    // and each word was a number. For the text commands v stays empty and they read w.
    if (!textArgs && !numbers(*c, w, &v)) return;

    if (cmd == "help") {
        help();
    } else if (cmd == "register" || cmd == "register-null") {
        Parcel req, rep;
        start(req);
        int64_t userdata = 0;
        // Parsed here and not by number(), which would refuse values beyond 32 bits. register-null
        // takes no words, so its userdata is always 0.
        if (!w.empty()) {
            char* end = nullptr;
            errno = 0;
            userdata = strtoll(w[0].c_str(), &end, 0);
            if (errno != 0 || *end != '\0') {
                usage(*c);
                return;
            }
        }
        req.writeStrongBinder(cmd == "register" ? g_callback : sp<IBinder>());
        req.writeInt64(userdata);
        if (!call(16, req, rep, "register")) return;
        Reply r{rep};
        const int32_t st = r.next();
        say("register status=" + registrationText(st) + cutNote(r));
    } else if (cmd == "unregister") {
        Parcel req, rep;
        start(req);
        req.writeStrongBinder(g_callback);
        // Fills the place of register's userdata, so both requests have the same layout. It is 0
        // whatever was registered.
        req.writeInt64(0);
        if (!call(17, req, rep, "unregister")) return;
        Reply r{rep};
        const int32_t st = r.next();
        say("unregister status=" + registrationText(st) + cutNote(r));
    } else if (cmd == "state") {
        simple(2, v);
    } else if (cmd == "netevent") {
        simple(3, v);
    } else if (cmd == "country") {
        simple(4, v);
    } else if (cmd == "key") {
        simple(5, v);
    } else if (cmd == "appstate") {
        simple(7, v);
    } else if (cmd == "hw") {
        simple(8, v);
    } else if (cmd == "confirm") {
        simple(11, v);
    } else if (cmd == "applist" || cmd == "wslist") {
        const bool apps = cmd == "applist";
        const int32_t len = v[0], count = v[1];
        Parcel req, rep;
        start(req).writeInt32(len);
        req.writeInt32(count);
        const uint32_t code = apps ? 6 : 13;
        const std::string name = "code " + std::to_string(code);
        if (!call(code, req, rep, name)) return;
        int32_t got = 0;
        Parcel::ReadableBlob blob;
        // Two fields follow the blob here, the count and the result, so 8 bytes must be left for
        // the blob to be accepted.
        const uint8_t* p = out_blob(rep, len, 2, &got, &blob);
        Reply r{rep};
        const int32_t n = r.next();
        const int32_t result = r.next();
        say(name + " len=" + std::to_string(got) + " count=" + std::to_string(n) + " result=" + std::to_string(result) +
            cutNote(r));
        // Record sizes. An app has its id at 0, name at 17, running at 276 and persist at 280; a
        // client has its uuid at 0, name at 257 and state at 516.
        const size_t size = apps ? 284 : 520;
        // Bounded by the service's count and by the bytes that came: "wslist 1040 3" answered with
        // count 3 still shows two records, as 3 * 520 exceeds 1040. Without a blob nothing is
        // listed.
        for (int32_t i = 0; p && i < n && static_cast<size_t>(i + 1) * size <= static_cast<size_t>(got); ++i) {
            const uint8_t* q = p + static_cast<size_t>(i) * size;
            if (apps)
                say("app " + std::to_string(i) + " id=" + text(q, 0, 17) + " name=" + text(q, 17, 257) +
                    " running=" + std::to_string(i32(q, 276)) + " persist=" + std::to_string(q[280]));
            else
                say("wsc " + std::to_string(i) + " uuid=" + text(q, 0, 257) + " name=" + text(q, 257, 257) +
                    " state=" + std::to_string(i32(q, 516)));
        }
    } else if (cmd == "dialog" || cmd == "wsnum" || cmd == "getstate") {
        const int32_t len = v[0];
        const uint32_t code = cmd == "dialog" ? 9 : cmd == "wsnum" ? 12 : 18;
        Parcel req, rep;
        start(req).writeInt32(len);
        const std::string name = "code " + std::to_string(code);
        if (!call(code, req, rep, name)) return;
        int32_t got = 0;
        Parcel::ReadableBlob blob;
        const uint8_t* p = out_blob(rep, len, 1, &got, &blob);
        Reply r{rep};
        const int32_t result = r.next();
        std::string out = name + " len=" + std::to_string(got) + " result=" + std::to_string(result) + cutNote(r);
        // The last field read starts at 296 and takes 4 bytes, so a blob shorter than 300 is
        // reported without its fields.
        if (code == 9 && p && got >= 300)
            out += " type=" + std::to_string(i32(p, 0)) + " appId=" + text(p, 4, 17) + " appName=" + text(p, 21, 257) +
                   " timeout=" + std::to_string(i32(p, 280)) + " userControl=" + std::to_string(i32(p, 284)) +
                   " pin=" + text(p, 288, 5) + " qrcodeLen=" + std::to_string(i32(p, 296));
        if (code == 12 && p && got >= 4) out += " num=" + std::to_string(i32(p, 0));
        if (code == 18 && p && got >= 1) out += " state=" + std::to_string(p[0]);
        say(out);
    } else if (cmd == "qr") {
        const int32_t len = v[0], qrLen = v[1];
        Parcel req, rep;
        start(req).writeInt32(len);
        req.writeInt32(qrLen);
        if (!call(10, req, rep, "code 10")) return;
        int32_t got = 0;
        Parcel::ReadableBlob blob;
        const uint8_t* p = out_blob(rep, len, 1, &got, &blob);
        Reply r{rep};
        const int32_t result = r.next();
        // The text ends at the first zero byte or at the blob's length, and is empty when no blob
        // was placed.
        say("code 10 len=" + std::to_string(got) + " result=" + std::to_string(result) + cutNote(r) +
            " text=" + (p ? text(p, 0, static_cast<size_t>(got)) : std::string()));
    } else if (cmd == "setws") {
        const std::string& uuid = w[0];
        int32_t state = 0;
        if (!number(w[1], &state)) {
            usage(*c);
            return;
        }
        Parcel req, rep;
        // The length counts the terminator, so "uuid-1" is announced as 7 bytes. The blob below
        // has to be the same size.
        start(req).writeInt32(static_cast<int32_t>(uuid.size() + 1));
        Parcel::WritableBlob blob;
        if (req.writeBlob(uuid.size() + 1, &blob) != OK) {
            say("code 14 not sent: blob of " + std::to_string(uuid.size() + 1) + " bytes not written");
            return;
        }
        memcpy(blob.data(), uuid.c_str(), uuid.size() + 1);
        // Goes after the blob, since parcel fields are read in the order they were written.
        req.writeInt32(state);
        if (!call(14, req, rep, "code 14")) return;
        Reply r{rep};
        const int32_t result = r.next();
        say("code 14 result=" + std::to_string(result) + cutNote(r));
    } else if (cmd == "storage") {
        int32_t count = 0;
        if (!number(w[0], &count)) {
            usage(*c);
            return;
        }
        const std::string& path = w[1];
        Parcel req, rep;
        start(req);
        // Multiplied in 64 bits so that a large count cannot overflow before the check below:
        // 2072860 records still fit an int32 length, 2072861 do not. A count of zero or less gives
        // a length of 0.
        const int64_t bytes = count > 0 ? static_cast<int64_t>(count) * 1036 : 0;
        if (bytes > INT32_MAX) {
            say("code 15 not sent: " + std::to_string(count) + " records do not fit a blob");
            return;
        }
        const int32_t len = static_cast<int32_t>(bytes);
        req.writeInt32(len);
        // A zero length is sent with no blob behind it, yet the count still goes out as typed.
        // "storage -1 /x" sends 0 and then -1, which shows how the service answers such a count.
        if (len > 0) {
            Parcel::WritableBlob blob;
            if (req.writeBlob(static_cast<size_t>(len), &blob) != OK) {
                say("code 15 not sent: blob of " + std::to_string(len) + " bytes not written");
                return;
            }
            for (int32_t i = 0; i < count; ++i) {
                uint8_t* q = static_cast<uint8_t*>(blob.data()) + static_cast<size_t>(i) * 1036;
                memcpy(q, path.c_str(), std::min<size_t>(path.size(), 1023));
                // The values the bridge's storage test logs for a USB device and for ADD_DISK.
                // They fill the last 8 bytes of the 1036-byte record.
                const int32_t type = 2, state = 1;
                memcpy(q + 1028, &type, 4);
                memcpy(q + 1032, &state, 4);
            }
        }
        req.writeInt32(count);
        if (!call(15, req, rep, "code 15")) return;
        Reply r{rep};
        const int32_t result = r.next();
        say("code 15 result=" + std::to_string(result) + cutNote(r));
    } else if (cmd == "publish") {
        // As an application whose listener another process passes on.
        say("publish status=" + statusText(defaultServiceManager()->addService(String16(w[0].c_str()), g_callback, false)));
    } else if (cmd == "hang") {
        // Zero or a negative number turns the delay off again, as the callback sleeps only when
        // the value is above 0.
        g_hangMs = v[0];
        say("ok");
    } else if (cmd == "hold") {
        std::lock_guard<std::mutex> lock(g_holdLock);
        g_hold = true;
        say("ok");
    } else if (cmd == "release") {
        {
            std::lock_guard<std::mutex> lock(g_holdLock);
            ++g_releases;
        }
        // Wakes each held callback, but the count lets just one through per release; the others
        // find it at 0 and go on waiting. The count was raised under the lock, so a callback about
        // to wait cannot miss it.
        g_holdCv.notify_all();
        say("ok");
    } else if (cmd == "reenter") {
        g_reenter = true;
        say("ok");
    } else if (cmd == "die") {
        g_die = true;
        say("ok");
    } else if (cmd == "sleep") {
        // Outside 1 to 59999 there is no wait, and "ok" is printed all the same.
        if (v[0] > 0 && v[0] < 60000) usleep(static_cast<useconds_t>(v[0]) * 1000);
        say("ok");
    } else if (cmd == "quit") {
        _exit(0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    static const char kUsage[] =
        "usage: ymx_ginga_client   (no arguments; POVATV_BINDER_DIR names the service directory)\n"
        "  reads one command per line on standard input; the command help lists them\n";
    // A status of zero or more ends the tool with it; a negative one means the arguments were fine
    // and the run goes on.
    if (const int status = toolargs::PositionalOnly(argc, argv, kUsage, 0, 0); status >= 0) return status;
    pbinder_start();
    // Created before the first command is read, because register, unregister and publish pass it
    // on.
    g_callback = new Callback;
    // Tells whoever drives the tool that the callback object exists and commands can be sent.
    say("ready");
    for (std::string line; std::getline(std::cin, line);) run(line);
    // End of input ends the tool just as quit does, without running static destructors under a
    // callback that may still be in progress.
    _exit(0);
}
