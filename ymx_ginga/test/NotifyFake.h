// Test tools for the stack's notifications: the fake's emitters that take
// the test's own data, records written byte by byte at the stack's offsets,
// client records read back at their own offsets, a recorder of the relays
// and a probe that tells whether the bridge's state lock is free.
#pragma once
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "StackFake.h"

namespace notify {

template <typename F>
F sym(const char* name) {
    void* h = stackfake::lib();
    return h ? reinterpret_cast<F>(dlsym(h, name)) : nullptr;
}

inline int emitAppList(int cond, unsigned count, void* records) {
    auto f = sym<ginga_fake_emit_app_list_fn>("ginga_fake_emit_app_list");
    return f ? f(cond, count, records) : -2;
}
inline int emitAppStat(const char* id, int cond) {
    auto f = sym<ginga_fake_emit_app_stat_fn>("ginga_fake_emit_app_stat");
    return f ? f(id, cond) : -2;
}
inline int emitAudio(void* record) {
    auto f = sym<ginga_fake_emit_record_fn>("ginga_fake_emit_aud_cfg");
    return f ? f(record) : -2;
}
inline int emitSvcChange(void* record) {
    auto f = sym<ginga_fake_emit_record_fn>("ginga_fake_emit_svc_change");
    return f ? f(record) : -2;
}
inline int emitResume() {
    auto f = sym<ginga_fake_emit_resume_fn>("ginga_fake_emit_resume");
    return f ? f() : -2;
}
inline int emitDialog(const char* name, unsigned char enable, const char* data, unsigned type) {
    auto f = sym<ginga_fake_emit_dialog_fn>("ginga_fake_emit_dialog");
    return f ? f(name, enable, data, type) : -2;
}
inline int emitWsList(unsigned count, void* records) {
    auto f = sym<ginga_fake_emit_ws_list_fn>("ginga_fake_emit_ws_list");
    return f ? f(count, records) : -2;
}
inline void setAppList(const void* records, unsigned n, unsigned reported) {
    if (auto f = sym<ginga_fake_set_app_list_fn>("ginga_fake_set_app_list")) f(records, n, reported);
}
inline void setStackState(int state) {
    if (auto f = sym<ginga_fake_set_state_fn>("ginga_fake_set_state")) f(state);
}
inline void setHook(void (*hook)(const char*)) {
    if (auto f = sym<ginga_fake_set_hook_fn>("ginga_fake_set_hook")) f(hook);
}

// --- little-endian words -------------------------------------------------
inline void put32(uint8_t* p, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
inline int32_t get32(const void* base, size_t off) {
    const uint8_t* p = static_cast<const uint8_t*>(base) + off;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
    return static_cast<int32_t>(u);
}
inline uint8_t get8(const void* base, size_t off) { return static_cast<const uint8_t*>(base)[off]; }

// Raw bytes of a text into a field; a text as wide as the field leaves no
// terminator.
inline void putText(uint8_t* p, size_t width, const std::string& s) {
    memcpy(p, s.data(), s.size() < width ? s.size() : width);
}

// A text field of a client record: the bytes before the first NUL, or
// "<unterminated>" when the field holds none.
inline std::string textAt(const void* base, size_t off, size_t width) {
    const char* p = static_cast<const char*>(base) + off;
    const void* nul = memchr(p, 0, width);
    if (!nul) return "<unterminated>";
    return std::string(p, static_cast<const char*>(nul) - p);
}

// --- the stack's records (GINGA_APP_INFO_T 796, GINGA_WebServiceClient_T 516)
struct App {
    std::string id, name;
    int32_t ctrl = 1;
    uint8_t svcBounded = 0, userVisible = 1, persistent = 0;
};
constexpr size_t kAppSize = 796;
inline std::vector<uint8_t> appRecords(const std::vector<App>& apps) {
    std::vector<uint8_t> b(apps.size() * kAppSize, 0);
    for (size_t i = 0; i < apps.size(); ++i) {
        uint8_t* r = &b[i * kAppSize];
        putText(r + 0, 17, apps[i].id);
        putText(r + 17, 257, apps[i].name);
        put32(r + 788, apps[i].ctrl);
        r[792] = apps[i].svcBounded;
        r[793] = apps[i].userVisible;
        r[794] = apps[i].persistent;
    }
    return b;
}

struct Client {
    std::string uuid, name;
    int32_t state = 0;
    bool operator==(const Client& o) const { return uuid == o.uuid && name == o.name && state == o.state; }
};
constexpr size_t kWscSize = 516;
inline std::vector<uint8_t> wscRecords(const std::vector<Client>& list) {
    std::vector<uint8_t> b(list.size() * kWscSize, 0);
    for (size_t i = 0; i < list.size(); ++i) {
        uint8_t* r = &b[i * kWscSize];
        putText(r + 0, 256, list[i].uuid);
        putText(r + 256, 256, list[i].name);
        put32(r + 512, list[i].state);
    }
    return b;
}

// --- client records read at their offsets ---------------------------------
struct AppOut {
    std::string id, name;
    int32_t running;
    uint8_t persist;
};
inline AppOut readApp(const void* rec) {
    return {textAt(rec, 0, 17), textAt(rec, 17, 257), get32(rec, 276), get8(rec, 280)};
}
inline Client readClient(const void* rec) { return {textAt(rec, 0, 257), textAt(rec, 257, 257), get32(rec, 516)}; }

// --- the bridge's state lock ------------------------------------------------
// True when another thread can take the state lock within two seconds: a
// relay or a stack call made while the bridge holds it would read false.
inline bool stateLockFree() {
    auto got = std::make_shared<std::atomic<bool>>(false);
    std::thread([got] {
        GingaStateLock lock;
        got->store(true);
    }).detach();
    for (int i = 0; i < 2000 && !got->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return got->load();
}

// Every stack call is probed while the hook is set.
inline std::atomic<int>& stackCallsUnderLock() {
    static std::atomic<int> n{0};
    return n;
}
inline void probeHook(const char*) {
    if (!stateLockFree()) ++stackCallsUnderLock();
}

// --- relays ----------------------------------------------------------------
struct Relay {
    int msg, p0, p1;
    bool operator==(const Relay& o) const { return msg == o.msg && p0 == o.p0 && p1 == o.p1; }
};
inline std::ostream& operator<<(std::ostream& os, const Relay& r) {
    return os << "{" << r.msg << "," << r.p0 << "," << r.p1 << "}";
}

class Recorder {
public:
    static Recorder& get() {
        static Recorder* r = new Recorder;
        return *r;
    }
    // Records each relay. (A relay made under the state lock cannot get
    // here: the relay takes the lock itself to copy the slot.)
    static fpi_error callback(EN_YMX_GINGA_MSG_TYPE msg, int p0, int p1, void* userdata) {
        Recorder& r = *static_cast<Recorder*>(userdata);
        std::lock_guard<std::mutex> l(r.m_);
        r.relays_.push_back({msg, p0, p1});
        return 0;
    }
    void install() {
        {
            std::lock_guard<std::mutex> l(m_);
            relays_.clear();
        }
        ymx_ginga_add_callback(&Recorder::callback, this);
    }
    std::vector<Relay> take() {
        std::lock_guard<std::mutex> l(m_);
        std::vector<Relay> out;
        out.swap(relays_);
        return out;
    }

private:
    std::mutex m_;
    std::vector<Relay> relays_;
};

// Log lines (file log) that contain needle.
inline std::vector<std::string> logLinesWith(const std::string& needle) {
    std::vector<std::string> out;
    for (const std::string& l : stackfake::fileLog())
        if (l.find(needle) != std::string::npos) out.push_back(l);
    return out;
}

// The bridge loaded against the full fake with the relay recorder and the
// stack-call probe in place; every stack call must find the lock free.
class Loaded : public ::testing::Test {
protected:
    void SetUp() override {
        stackfake::freshStart();
        ASSERT_EQ(ginga_load(0), 0);
        stackfake::clear();
        povatv_fake::clearLog();
        povatv_fake::clearJournal();
        stackCallsUnderLock() = 0;
        setHook(&probeHook);
        Recorder::get().install();
    }
    void TearDown() override {
        setHook(nullptr);
        EXPECT_EQ(stackCallsUnderLock().load(), 0) << "a stack call made under the state lock";
        ymx_ginga_remove_callback(nullptr, nullptr);
        setAppList(nullptr, 0, 0);
        stackfake::freshStart();
        GingaStateLock lock;
        s_bWsc_test = 0;
    }
    std::vector<Relay> relays() { return Recorder::get().take(); }
};

}  // namespace notify
