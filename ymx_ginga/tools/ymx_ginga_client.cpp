// ymx_ginga_client: a client of the bridge's binder service, for tests and
// for trying the service by hand. Reads one command per line on standard
// input, calls the service and prints what it answers; the callbacks the
// service sends arrive as "callback ..." lines in between.
//
//   register [USERDATA]   code 16 with this client's callback (no USERDATA:
//                         none); register-null: code 16 with a null binder
//   unregister            code 17
//   state S | netevent E | country C | key K CODE TYPE | appstate I S |
//   hw FLAG | confirm ACK SEL             codes 2, 3, 4, 5, 7, 8, 11
//   applist LEN COUNT | dialog LEN | qr LEN QRLEN | wsnum LEN |
//   wslist LEN COUNT | getstate LEN      codes 6, 9, 10, 12, 13, 18
//   setws UUID STATE | storage COUNT PATH  codes 14, 15
//   hang MS | reenter | die               how later callbacks are answered
//   sleep MS | quit
// Blobs are decoded at the records' byte offsets (little-endian).
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "povatv/IServiceManager.h"

using namespace pova_android;

namespace {

const char kToken[] = "pbinder_new_ginga";
const char kCallbackToken[] = "pbinder_new_ginga_callback";

std::mutex g_out;
void say(const std::string& s) {
    std::lock_guard<std::mutex> lock(g_out);
    fputs(s.c_str(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

int32_t i32(const uint8_t* p, size_t off) {
    int32_t v;
    memcpy(&v, p + off, 4);
    return v;
}
std::string text(const uint8_t* p, size_t off, size_t width) {
    return std::string(reinterpret_cast<const char*>(p + off), strnlen(reinterpret_cast<const char*>(p + off), width));
}

sp<IBinder> g_service;
std::atomic<int> g_hangMs{0};
std::atomic<bool> g_reenter{false};
std::atomic<bool> g_die{false};

class Callback : public BBinder {
protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        if (code != 2) return BBinder::onTransact(code, data, reply, flags);
        if (!data.enforceInterface(String16(kCallbackToken))) return PERMISSION_DENIED;
        const int32_t msg = data.readInt32(), p0 = data.readInt32(), p1 = data.readInt32();
        const int32_t len = data.readInt32();
        std::string ud = "none";
        Parcel::ReadableBlob blob;
        if (len == 4 && data.readBlob(4, &blob) == OK) ud = std::to_string(static_cast<uint32_t>(i32(static_cast<const uint8_t*>(blob.data()), 0)));
        if (g_die) {
            say("dying");
            _exit(0);
        }
        if (g_reenter) {
            // Call the service back from inside its broadcast.
            Parcel req, rep;
            req.writeInterfaceToken(String16(kToken));
            req.writeInt32(300);
            const status_t st = g_service->transact(9, req, &rep, 0);
            say("reentered status=" + std::to_string(st));
        }
        if (g_hangMs > 0) usleep(static_cast<useconds_t>(g_hangMs.load()) * 1000);
        say("callback msg=" + std::to_string(msg) + " param0=" + std::to_string(p0) + " param1=" + std::to_string(p1) +
            " userdata=" + ud);
        reply->writeNoException();
        reply->writeInt32(0);
        return OK;
    }
};

sp<IBinder> g_callback;

// One call: the request after the token, then the reply after its status.
bool call(uint32_t code, Parcel& req, Parcel& rep, const std::string& name) {
    const status_t st = g_service->transact(code, req, &rep, 0);
    if (st != OK) {
        say(name + " status=" + std::to_string(st));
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
    p.writeInterfaceToken(String16(kToken));
    return p;
}

// Reads [len, blob] when the request's len was above 0.
const uint8_t* out_blob(const Parcel& rep, int32_t asked, int32_t* len, Parcel::ReadableBlob* blob) {
    *len = 0;
    if (asked <= 0) return nullptr;
    *len = rep.readInt32();
    if (*len <= 0 || rep.readBlob(static_cast<size_t>(*len), blob) != OK) return nullptr;
    return static_cast<const uint8_t*>(blob->data());
}

void simple(uint32_t code, std::istringstream& in, int fields) {
    Parcel req, rep;
    start(req);
    for (int i = 0; i < fields; ++i) {
        int32_t v = 0;
        in >> v;
        req.writeInt32(v);
    }
    const std::string name = "code " + std::to_string(code);
    if (!call(code, req, rep, name)) return;
    if (code == 8) {
        const int32_t flag = rep.readInt32();
        say(name + " flag=" + std::to_string(flag) + " result=" + std::to_string(rep.readInt32()));
        return;
    }
    say(name + " result=" + std::to_string(rep.readInt32()));
}

void run(const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd.empty()) return;
    if (cmd == "register" || cmd == "register-null") {
        Parcel req, rep;
        start(req);
        std::string ud;
        in >> ud;
        req.writeStrongBinder(cmd == "register" ? g_callback : sp<IBinder>());
        req.writeInt64(ud.empty() ? 0 : strtoll(ud.c_str(), nullptr, 0));
        if (call(16, req, rep, "register")) say("register status=" + std::to_string(rep.readInt32()));
    } else if (cmd == "unregister") {
        Parcel req, rep;
        start(req);
        req.writeStrongBinder(g_callback);
        req.writeInt64(0);
        if (call(17, req, rep, "unregister")) say("unregister status=" + std::to_string(rep.readInt32()));
    } else if (cmd == "state") {
        simple(2, in, 1);
    } else if (cmd == "netevent") {
        simple(3, in, 1);
    } else if (cmd == "country") {
        simple(4, in, 1);
    } else if (cmd == "key") {
        simple(5, in, 3);
    } else if (cmd == "appstate") {
        simple(7, in, 2);
    } else if (cmd == "hw") {
        simple(8, in, 1);
    } else if (cmd == "confirm") {
        simple(11, in, 2);
    } else if (cmd == "applist" || cmd == "wslist") {
        const bool apps = cmd == "applist";
        int32_t len = 0, count = 0;
        in >> len >> count;
        Parcel req, rep;
        start(req).writeInt32(len);
        req.writeInt32(count);
        const uint32_t code = apps ? 6 : 13;
        const std::string name = "code " + std::to_string(code);
        if (!call(code, req, rep, name)) return;
        int32_t got = 0;
        Parcel::ReadableBlob blob;
        const uint8_t* p = out_blob(rep, len, &got, &blob);
        const int32_t n = rep.readInt32();
        const int32_t r = rep.readInt32();
        say(name + " len=" + std::to_string(got) + " count=" + std::to_string(n) + " result=" + std::to_string(r));
        const size_t size = apps ? 284 : 520;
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
        int32_t len = 0;
        in >> len;
        const uint32_t code = cmd == "dialog" ? 9 : cmd == "wsnum" ? 12 : 18;
        Parcel req, rep;
        start(req).writeInt32(len);
        const std::string name = "code " + std::to_string(code);
        if (!call(code, req, rep, name)) return;
        int32_t got = 0;
        Parcel::ReadableBlob blob;
        const uint8_t* p = out_blob(rep, len, &got, &blob);
        std::string out = name + " len=" + std::to_string(got) + " result=" + std::to_string(rep.readInt32());
        if (code == 9 && p && got >= 300)
            out += " type=" + std::to_string(i32(p, 0)) + " appId=" + text(p, 4, 17) + " appName=" + text(p, 21, 257) +
                   " timeout=" + std::to_string(i32(p, 280)) + " userControl=" + std::to_string(i32(p, 284)) +
                   " pin=" + text(p, 288, 5) + " qrcodeLen=" + std::to_string(i32(p, 296));
        if (code == 12 && p && got >= 4) out += " num=" + std::to_string(i32(p, 0));
        if (code == 18 && p && got >= 1) out += " state=" + std::to_string(p[0]);
        say(out);
    } else if (cmd == "qr") {
        int32_t len = 0, qrLen = 0;
        in >> len >> qrLen;
        Parcel req, rep;
        start(req).writeInt32(len);
        req.writeInt32(qrLen);
        if (!call(10, req, rep, "code 10")) return;
        int32_t got = 0;
        Parcel::ReadableBlob blob;
        const uint8_t* p = out_blob(rep, len, &got, &blob);
        const int32_t r = rep.readInt32();
        say("code 10 len=" + std::to_string(got) + " result=" + std::to_string(r) +
            " text=" + (p ? text(p, 0, static_cast<size_t>(got)) : std::string()));
    } else if (cmd == "setws") {
        std::string uuid;
        int32_t state = 0;
        in >> uuid >> state;
        Parcel req, rep;
        start(req).writeInt32(static_cast<int32_t>(uuid.size() + 1));
        Parcel::WritableBlob blob;
        req.writeBlob(uuid.size() + 1, &blob);
        memcpy(blob.data(), uuid.c_str(), uuid.size() + 1);
        req.writeInt32(state);
        if (call(14, req, rep, "code 14")) say("code 14 result=" + std::to_string(rep.readInt32()));
    } else if (cmd == "storage") {
        int32_t count = 0;
        std::string path;
        in >> count >> path;
        Parcel req, rep;
        start(req);
        const int32_t len = count > 0 ? count * 1036 : 0;
        req.writeInt32(len);
        if (len > 0) {
            Parcel::WritableBlob blob;
            req.writeBlob(static_cast<size_t>(len), &blob);
            for (int32_t i = 0; i < count; ++i) {
                uint8_t* q = static_cast<uint8_t*>(blob.data()) + static_cast<size_t>(i) * 1036;
                memcpy(q, path.c_str(), std::min<size_t>(path.size(), 1023));
                const int32_t type = 2, state = 1;
                memcpy(q + 1028, &type, 4);
                memcpy(q + 1032, &state, 4);
            }
        }
        req.writeInt32(count);
        if (call(15, req, rep, "code 15")) say("code 15 result=" + std::to_string(rep.readInt32()));
    } else if (cmd == "hang") {
        int ms = 0;
        in >> ms;
        g_hangMs = ms;
        say("ok");
    } else if (cmd == "reenter") {
        g_reenter = true;
        say("ok");
    } else if (cmd == "die") {
        g_die = true;
        say("ok");
    } else if (cmd == "sleep") {
        int ms = 0;
        in >> ms;
        if (ms > 0 && ms < 60000) usleep(static_cast<useconds_t>(ms) * 1000);
        say("ok");
    } else if (cmd == "quit") {
        _exit(0);
    } else {
        say("unknown " + cmd);
    }
}

}  // namespace

int main() {
    pbinder_start();
    g_service = defaultServiceManager()->getService(String16(kToken));
    if (!g_service) {
        say("no service");
        return 1;
    }
    g_callback = new Callback;
    say("ready");
    for (std::string line; std::getline(std::cin, line);) run(line);
    _exit(0);
}
