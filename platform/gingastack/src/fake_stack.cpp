// A fake of the Ginga middleware stack: every entry point journals its call
// and answers as the stack would; the emitters play the stack's
// notifications on its own thread. A variant is built by defining
// GINGA_FAKE_WITHOUT_<entry point> (or GINGA_FAKE_WITHOUT_ALL).
#include <pthread.h>

#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "gingastack/ginga_fake.h"
#include "ymx_ginga/ginga_stack.h"

namespace {
// Calls come in through the c_ginga_ entry points and notifications go out through the
// ginga_fake_emit functions, and both sides meet in one shared Fake guarded by its mutex. An entry
// point goes through record(), which runs the hook, looks up an injected result and journals the
// call; reg() then stores a handler, and lifecycle() moves the state and answers the handler
// given. An emitter copies the registrations with snapshot(), then calls the handler on a new
// thread and waits for it. A handler therefore has to be registered before its notification is
// emitted. No handler or hook runs with the mutex held, so either may call back into the fake.
constexpr size_t kJournalCap = 20000;
}  // namespace

namespace {

// One shared instance lives behind fake(), and its fields are read and written under m. The
// emitters also create short-lived local instances as plain holders for the copied registrations;
// those are private to one emission and need no locking.
struct Fake {
    std::mutex m;
    std::deque<std::string> journal;  // the newest kJournalCap calls
    // Holds non-zero results only, keyed by entry-point name; a name that is absent answers 0.
    std::map<std::string, int> results;
    // Moved by a lifecycle call that succeeds, or set directly by ginga_fake_set_state.
    GINGA_MW_STATE_T state = GINGA_MW_STATE_UNLOADED;
    // Set by c_ginga_load alone. The handlers given to the other lifecycle calls are answered
    // once, during the call, and not kept.
    x_ginga_eng_stat_nfy_fct eng = nullptr;
    void *engTag = nullptr;
    x_ginga_app_list_nfy_fct appList = nullptr;
    void *appListTag = nullptr;
    x_ginga_app_stat_nfy_fct appStat = nullptr;
    void *appStatTag = nullptr;
    x_ginga_av_aud_cfg_nfy_fct audCfg = nullptr;
    void *audCfgTag = nullptr;
    x_ginga_svc_change_nfy_fct svcChange = nullptr;
    void *svcChangeTag = nullptr;
    x_ginga_tv_vid_resize_nfy_fct vidResize = nullptr;
    void *vidResizeTag = nullptr;
    x_ginga_ott_status_nfy_fct ott = nullptr;
    void *ottTag = nullptr;
    x_ginga_resume_main_tv_nfy_fct resume = nullptr;
    void *resumeTag = nullptr;
    x_ginga_sc_status_nfy_fct sc = nullptr;
    void *scTag = nullptr;
    // The dialog and web-client handlers are called without a tag, so there is no tag field for
    // them; the tag given at registration appears in the journal only.
    c_ginga_callback_t dialog = nullptr;
    c_ginga_ws_list_nft_fct wsList = nullptr;
    std::vector<GINGA_APP_INFO_T> appRecords;  // what c_ginga_get_app_list2 writes
    // Independent of appRecords.size(), so a test can have the stack claim more records than it
    // delivers.
    unsigned appReported = 0;                  // the count it answers
};

// Called at the start of every entry point, outside the fake's lock.
std::atomic<void (*)(const char *)> s_hook{nullptr};

// The function-local static makes the first use create the instance, even when that use comes from
// another file's static initialiser, and C++ guarantees that concurrent first calls create just
// one.
Fake &fake() {
    static Fake *f = new Fake;  // never destroyed: emitter threads may outlive main
    return *f;
}

// Writes the "0x" itself instead of using %p, whose text for null differs between C libraries;
// null gives "0x0". A 64-bit address needs at most 2 + 16 characters and a terminator, well inside
// the 32 bytes.
[[maybe_unused]] std::string addr(const void *p) {
    char b[32];
    snprintf(b, sizeof b, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(p));
    return b;
}

// Function pointers do not convert to const void* implicitly, so handlers need this overload. The
// cast makes the inner call pick the plain function above, which wins over a template on an equal
// match, so this does not call itself.
template <typename F>
std::string addr(F *f) {
    return addr(reinterpret_cast<const void *>(f));
}

// Constructing a std::string from a null pointer is undefined, so null becomes a visible word in
// the journal.
[[maybe_unused]] std::string text(const char *s) { return s ? std::string(s) : std::string("(null)"); }

// Journals one call and gives its result (injected or 0). Caller holds no lock.
[[maybe_unused]] int record(const char *name, const std::string &args) {
    // Runs before the lock is taken and before the result is looked up. The hook may thus call the
    // ginga_fake_ functions, and a result it injects for this name already applies to the current
    // call.
    if (void (*h)(const char *) = s_hook.load()) h(name);
    Fake &f = fake();
    std::lock_guard<std::mutex> l(f.m);
    auto it = f.results.find(name);
    const int r = it == f.results.end() ? 0 : it->second;
    // Capped like the fake platform's journal, so a long run holds what a
    // test reads, not every call it ever made.
    if (f.journal.size() >= kJournalCap) f.journal.pop_front();
    // For example, starting "app00" with a flag of 1 is kept as "c_ginga_start_app(app00,1) = 0".
    // The line break is added when the journal is read.
    f.journal.push_back(std::string(name) + "(" + args + ") = " + std::to_string(r));
    return r;
}

[[maybe_unused]] std::string join(std::initializer_list<std::string> parts) {
    // Every argument keeps its place, an empty text included.
    std::string s;
    // A flag rather than a test for s being empty: with the parts "" and "5" the result must be
    // ",5", and an emptiness test would drop that comma and shift the arguments.
    bool first = true;
    for (const std::string &p : parts) {
        if (!first) s += ",";
        s += p;
        first = false;
    }
    return s;
}

// A lifecycle call: journal, move the state on success, answer the handler.
[[maybe_unused]] INT32 lifecycle(const char *name, x_ginga_eng_stat_nfy_fct h, void *tag, GINGA_MW_STATE_T next) {
    // Has to stay outside the block below, because record() takes the same non-recursive mutex.
    const int r = record(name, join({addr(h), addr(tag)}));
    GINGA_MW_STATE_T reported;
    {
        Fake &f = fake();
        std::lock_guard<std::mutex> l(f.m);
        if (r == 0) f.state = next;
        // On failure the handler hears the state that still holds. With the state at LOADED and -1
        // injected for c_ginga_active, the state stays LOADED, the handler gets 0 and LOADED, and
        // the call returns -1.
        reported = r == 0 ? next : f.state;
    }
    // Called on the caller's thread, before the entry point returns and after the lock is
    // released. A handler that asks c_ginga_get_state already sees the new state and does not
    // deadlock.
    if (h) h(r == 0 ? 1 : 0, reported, tag);
    return r;
}

// H is deduced from both the handler and the slot, so a handler cannot be stored in a slot of
// another type. There is one slot per kind: a later registration replaces the earlier one, and a
// null handler empties it. The slot is written whatever the result, so an injected failure changes
// the answer but not the registration.
template <typename H>
INT32 reg(const char *name, H h, void *tag, H &slot, void *&slotTag) {
    const int r = record(name, join({addr(h), addr(tag)}));
    Fake &f = fake();
    std::lock_guard<std::mutex> l(f.m);
    slot = h;
    slotTag = tag;
    return r;
}

}  // namespace

extern "C" {

// Keeps these names in the library's dynamic symbol table even when the build hides symbols by
// default; dlsym could not find them otherwise.
#define GINGA_FAKE_EXPORT __attribute__((visibility("default")))

#if !defined(GINGA_FAKE_WITHOUT_ALL)
#if !defined(GINGA_FAKE_WITHOUT_c_ginga_load)
// Keeps the handler before the lifecycle step, so a hook that emits "state" during the load
// already reaches it, and it stays registered even when the load is made to fail. The inner block
// releases the lock that lifecycle() takes again.
GINGA_FAKE_EXPORT INT32 c_ginga_load(x_ginga_eng_stat_nfy_fct h, void *tag) {
    {
        Fake &f = fake();
        std::lock_guard<std::mutex> l(f.m);
        f.eng = h;
        f.engTag = tag;
    }
    return lifecycle("c_ginga_load", h, tag, GINGA_MW_STATE_LOADED);
}
#endif
GINGA_FAKE_EXPORT INT32 c_ginga_reg_app_list_cb(x_ginga_app_list_nfy_fct h, void *tag) {
    return reg("c_ginga_reg_app_list_cb", h, tag, fake().appList, fake().appListTag);
}
GINGA_FAKE_EXPORT INT32 c_ginga_reg_app_stat_cb(x_ginga_app_stat_nfy_fct h, void *tag) {
    return reg("c_ginga_reg_app_stat_cb", h, tag, fake().appStat, fake().appStatTag);
}
GINGA_FAKE_EXPORT INT32 c_ginga_reg_aud_cfg_cb(x_ginga_av_aud_cfg_nfy_fct h, void *tag) {
    return reg("c_ginga_reg_aud_cfg_cb", h, tag, fake().audCfg, fake().audCfgTag);
}
GINGA_FAKE_EXPORT INT32 c_ginga_reg_svc_change_cb(x_ginga_svc_change_nfy_fct h, void *tag) {
    return reg("c_ginga_reg_svc_change_cb", h, tag, fake().svcChange, fake().svcChangeTag);
}
GINGA_FAKE_EXPORT INT32 c_ginga_reg_tv_vid_resize_cb(x_ginga_tv_vid_resize_nfy_fct h, void *tag) {
    return reg("c_ginga_reg_tv_vid_resize_cb", h, tag, fake().vidResize, fake().vidResizeTag);
}
GINGA_FAKE_EXPORT INT32 c_ginga_reg_ott_status_cb(x_ginga_ott_status_nfy_fct h, void *tag) {
    return reg("c_ginga_reg_ott_status_cb", h, tag, fake().ott, fake().ottTag);
}
GINGA_FAKE_EXPORT INT32 c_ginga_reg_resume_main_tv_cb(x_ginga_resume_main_tv_nfy_fct h, void *tag) {
    return reg("c_ginga_reg_resume_main_tv_cb", h, tag, fake().resume, fake().resumeTag);
}
GINGA_FAKE_EXPORT INT32 c_ginga_sc_reg_status_cb(x_ginga_sc_status_nfy_fct h, void *tag) {
    return reg("c_ginga_sc_reg_status_cb", h, tag, fake().sc, fake().scTag);
}
// Journals the value and keeps nothing, like the other setters and senders below that consist of a
// single record() call; a test checks them through the journal.
GINGA_FAKE_EXPORT INT32 c_ginga_set_app_auto_start(uint8_t on) {
    return record("c_ginga_set_app_auto_start", std::to_string(on));
}
GINGA_FAKE_EXPORT INT32 c_ginga_screen_setResolution(unsigned w, unsigned h) {
    return record("c_ginga_screen_setResolution", join({std::to_string(w), std::to_string(h)}));
}
// Only the state changes. The registered handlers stay, so emitters still reach them after an
// unload.
GINGA_FAKE_EXPORT INT32 c_ginga_unload(x_ginga_eng_stat_nfy_fct h, void *tag) {
    return lifecycle("c_ginga_unload", h, tag, GINGA_MW_STATE_UNLOADED);
}
#if !defined(GINGA_FAKE_WITHOUT_c_ginga_uninitialize)
GINGA_FAKE_EXPORT INT32 c_ginga_uninitialize(x_ginga_eng_stat_nfy_fct h, void *tag) {
    return lifecycle("c_ginga_uninitialize", h, tag, GINGA_MW_STATE_UNINITIALIZED);
}
#endif
#if !defined(GINGA_FAKE_WITHOUT_c_ginga_initialize)
GINGA_FAKE_EXPORT INT32 c_ginga_initialize(x_ginga_eng_stat_nfy_fct h, void *tag) {
    return lifecycle("c_ginga_initialize", h, tag, GINGA_MW_STATE_INITIALIZED);
}
#endif
// The previous state is not checked here or in the other lifecycle calls: each one moves straight
// to its own target state, so tests can make them in any order.
GINGA_FAKE_EXPORT INT32 c_ginga_active(x_ginga_eng_stat_nfy_fct h, void *tag) {
    return lifecycle("c_ginga_active", h, tag, GINGA_MW_STATE_VISIBLE);
}
GINGA_FAKE_EXPORT INT32 c_ginga_deactive(x_ginga_eng_stat_nfy_fct h, void *tag) {
    return lifecycle("c_ginga_deactive", h, tag, GINGA_MW_STATE_HIDDEN);
}
GINGA_FAKE_EXPORT INT32 c_ginga_enable_screen(uint8_t on) {
    return record("c_ginga_enable_screen", std::to_string(on));
}
GINGA_FAKE_EXPORT INT32 c_ginga_set_svc_change_result(INT32 result) {
    return record("c_ginga_set_svc_change_result", std::to_string(result));
}
GINGA_FAKE_EXPORT INT32 c_ginga_send_network_event(INT32 e) {
    return record("c_ginga_send_network_event", std::to_string(e));
}
GINGA_FAKE_EXPORT INT32 c_ginga_send_network_event_ex(GINGA_EVENT_CODE_T e, UINT16 a, UINT16 b, UINT16 c,
                                                       UINT16 d, UINT32 x) {
    return record("c_ginga_send_network_event_ex",
                  join({std::to_string(e), std::to_string(a), std::to_string(b), std::to_string(c),
                        std::to_string(d), std::to_string(x)}));
}
#if !defined(GINGA_FAKE_WITHOUT_c_ginga_set_country)
GINGA_FAKE_EXPORT INT32 c_ginga_set_country(INT32 c) {
    return record("c_ginga_set_country", std::to_string(c));
}
#endif
#if !defined(GINGA_FAKE_WITHOUT_c_ginga_send_key_event)
GINGA_FAKE_EXPORT INT32 c_ginga_send_key_event(INT32 key, unsigned code, INT32 cond) {
    return record("c_ginga_send_key_event", join({std::to_string(key), std::to_string(code), std::to_string(cond)}));
}
#endif
GINGA_FAKE_EXPORT INT32 c_ginga_start_app(const char *id, BOOL b) {
    return record("c_ginga_start_app", join({text(id), std::to_string(b)}));
}
GINGA_FAKE_EXPORT INT32 c_ginga_stop_app(const char *id, BOOL b) {
    return record("c_ginga_stop_app", join({text(id), std::to_string(b)}));
}
// Journals the text without its terminator next to the full size. The bytes "abc" plus a zero with
// size 4 show as "abc" and 4, while the same pointer with size 3 shows as "(unterminated)".
GINGA_FAKE_EXPORT INT32 c_ginga_add_property(char *name, uint8_t *value, unsigned size, uint8_t a, uint8_t b) {
    // The value as the stack reads it: size bytes, the last one the terminator.
    std::string v = value ? std::string(reinterpret_cast<const char *>(value), size) : std::string("(null)");
    std::string shown = v;
    // Size 0 is tested first because size - 1 would wrap round to a huge index.
    if (value && (size == 0 || v[size - 1] != '\0')) shown = "(unterminated)";
    else if (value) shown = v.substr(0, size - 1);
    return record("c_ginga_add_property",
                  join({text(name), shown, std::to_string(size), std::to_string(a), std::to_string(b)}));
}
// The count works both ways: on entry it is the capacity of list, on return the number the fake
// claims. With 3 records stored, 10 reported and a capacity of 2, two records are written and the
// count becomes 10. A null list gets the count alone.
GINGA_FAKE_EXPORT INT32 c_ginga_get_app_list2(unsigned *count, GINGA_APP_INFO_T *list) {
    // Journalled before the count is overwritten, so the line shows the capacity the caller
    // offered.
    const int r = record("c_ginga_get_app_list2", join({count ? std::to_string(*count) : "(null)", addr(list)}));
    // An injected failure leaves both the count and the list as the caller passed them.
    if (r != 0 || !count) return r;
    Fake &f = fake();
    std::lock_guard<std::mutex> l(f.m);
    // At most the capacity is written; the count answered may say more.
    size_t n = f.appRecords.size() < *count ? f.appRecords.size() : *count;
    if (list && n > 0) memcpy(list, f.appRecords.data(), n * sizeof(GINGA_APP_INFO_T));
    *count = f.appReported;
    return r;
}
#if !defined(GINGA_FAKE_WITHOUT_c_ginga_get_state)
// The state is read before record() runs the hook, so a state set by the hook shows from the next
// call on. An injected result alters only the number in the journal line, which is not the state
// returned.
GINGA_FAKE_EXPORT GINGA_MW_STATE_T c_ginga_get_state(void) {
    GINGA_MW_STATE_T s;
    {
        Fake &f = fake();
        std::lock_guard<std::mutex> l(f.m);
        s = f.state;
    }
    record("c_ginga_get_state", "");
    return s;
}
#endif
GINGA_FAKE_EXPORT INT32 c_ginga_add_dialog_callback(c_ginga_callback_t cb, void *tag) {
    const int r = record("c_ginga_add_dialog_callback", join({addr(cb), addr(tag)}));
    Fake &f = fake();
    std::lock_guard<std::mutex> l(f.m);
    f.dialog = cb;
    return r;
}
// Clears the slot only if it still holds this same handler, so a late removal of an old handler
// does not drop its replacement.
GINGA_FAKE_EXPORT INT32 c_ginga_remove_dialog_callback(c_ginga_callback_t cb) {
    const int r = record("c_ginga_remove_dialog_callback", addr(cb));
    Fake &f = fake();
    std::lock_guard<std::mutex> l(f.m);
    if (f.dialog == cb) f.dialog = nullptr;
    return r;
}
GINGA_FAKE_EXPORT INT32 c_ginga_set_app_dialog_confirm(INT32 t, INT32 s) {
    return record("c_ginga_set_app_dialog_confirm", join({std::to_string(t), std::to_string(s)}));
}
GINGA_FAKE_EXPORT int c_ginga_wsc_trust_client(char *uuid, BOOL trusted) {
    return record("c_ginga_wsc_trust_client", join({text(uuid), std::to_string(trusted)}));
}
GINGA_FAKE_EXPORT int c_ginga_wsc_unregister_client(char *uuid) {
    return record("c_ginga_wsc_unregister_client", text(uuid));
}
// There is no matching removal call; registering null is what empties the slot.
GINGA_FAKE_EXPORT int c_ginga_regist_webclient(c_ginga_ws_list_nft_fct cb, void *tag) {
    const int r = record("c_ginga_regist_webclient", join({addr(cb), addr(tag)}));
    Fake &f = fake();
    std::lock_guard<std::mutex> l(f.m);
    f.wsList = cb;
    return r;
}
#endif  // !GINGA_FAKE_WITHOUT_ALL

// Meant to be called twice: with null and 0 to learn the length, then with a buffer one byte
// larger. With 21 bytes of journal and a cap of 10, 9 bytes and the terminator are copied and 21
// is returned. If calls are journalled between the two, the copy is cut to the buffer and the
// larger length returned.
GINGA_FAKE_EXPORT size_t ginga_fake_journal(char *out, size_t cap) {
    std::string all;
    {
        Fake &f = fake();
        std::lock_guard<std::mutex> l(f.m);
        for (const std::string &line : f.journal) all += line + "\n";
    }
    if (out && cap > 0) {
        // cap is known to be above 0 here, so cap - 1 cannot wrap.
        const size_t n = all.size() < cap - 1 ? all.size() : cap - 1;
        memcpy(out, all.data(), n);
        out[n] = '\0';
    }
    return all.size();
}

// The middleware state, the application list and the hook also survive, so a test that changed
// them has to reset them itself.
GINGA_FAKE_EXPORT void ginga_fake_clear(void) {
    Fake &f = fake();
    std::lock_guard<std::mutex> l(f.m);
    f.journal.clear();
    f.results.clear();
}

// The name is not checked against the entry points: it takes effect only if it matches the text an
// entry point passes to record().
GINGA_FAKE_EXPORT void ginga_fake_set_result(const char *name, int result) {
    if (!name) return;
    Fake &f = fake();
    std::lock_guard<std::mutex> l(f.m);
    if (result == 0) f.results.erase(name);
    else f.results[name] = result;
}

// Changes the stored value silently; emitting "state" afterwards is what tells the handler from
// c_ginga_load.
GINGA_FAKE_EXPORT void ginga_fake_set_state(int state) {
    Fake &f = fake();
    std::lock_guard<std::mutex> l(f.m);
    f.state = static_cast<GINGA_MW_STATE_T>(state);
}

GINGA_FAKE_EXPORT void ginga_fake_set_app_list(const void *records, unsigned n, unsigned reported) {
    Fake &f = fake();
    std::lock_guard<std::mutex> l(f.m);
    // Starts from n zeroed records, so null records with n above 0 yields n blank entries. The
    // records are copied, and the caller may free its own afterwards.
    f.appRecords.assign(n, GINGA_APP_INFO_T{});
    if (records && n > 0) memcpy(f.appRecords.data(), records, n * sizeof(GINGA_APP_INFO_T));
    f.appReported = reported;
}

// Atomic because entry points may read the hook on other threads while a test changes it. A call
// that has already loaded the old hook still runs it.
GINGA_FAKE_EXPORT void ginga_fake_set_hook(void (*hook)(const char *name)) { s_hook.store(hook); }

}  // extern "C"

namespace {

// The registrations as they stand, copied so no lock is held while a
// handler runs.
void snapshot(Fake &snap) {
    // The mutex makes Fake uncopyable, hence the copy field by field. A handler slot added to Fake
    // must be added here too, or its emitter would see the null of a new Fake and answer -1. A
    // handler removed after the copy can still be called by the emission under way.
    Fake &f = fake();
    std::lock_guard<std::mutex> l(f.m);
    snap.state = f.state;
    snap.eng = f.eng, snap.engTag = f.engTag;
    snap.appList = f.appList, snap.appListTag = f.appListTag;
    snap.appStat = f.appStat, snap.appStatTag = f.appStatTag;
    snap.audCfg = f.audCfg, snap.audCfgTag = f.audCfgTag;
    snap.svcChange = f.svcChange, snap.svcChangeTag = f.svcChangeTag;
    snap.vidResize = f.vidResize, snap.vidResizeTag = f.vidResizeTag;
    snap.ott = f.ott, snap.ottTag = f.ottTag;
    snap.resume = f.resume, snap.resumeTag = f.resumeTag;
    snap.sc = f.sc, snap.scTag = f.scTag;
    snap.dialog = f.dialog;
    snap.wsList = f.wsList;
}

// Carries the body and its result through the single pointer that a pthread start function
// receives. It lives in the waiting caller's frame.
struct StackCall {
    const std::function<int()> *body;
    int result;
};

void *runStackCall(void *p) {
    StackCall *c = static_cast<StackCall *>(p);
    c->result = (*c->body)();
    return nullptr;
}

// Runs body on a thread of the fake's own and waits for it, as the stack
// calls the bridge from its threads. A thread that cannot start is the
// caller's error (the negated error number, logged), not an abort.
int onStackThread(const std::function<int()> &body) {
    StackCall call{&body, -1};
    pthread_t t;
    // pthread_create returns the error number instead of setting errno, which is why e goes to
    // strerror.
    const int e = pthread_create(&t, nullptr, runStackCall, &call);
    if (e != 0) {
        fprintf(stderr, "gingastack: no thread for a notification (%s)\n", strerror(e));
        return -e;
    }
    // The join must come before the return: the thread uses call and body, which belong to this
    // frame and its caller. It also makes the result written by the thread visible here.
    pthread_join(t, nullptr);
    return call.result;
}

}  // namespace

extern "C" {

GINGA_FAKE_EXPORT int ginga_fake_emit_app_list(int e_cond, unsigned count, void *records) {
    Fake s;
    snapshot(s);
    if (!s.appList) return -1;
    // Capturing by reference works in the emitters because onStackThread returns only after the
    // thread has ended, so s and the arguments outlive the handler.
    return onStackThread([&] {
        s.appList(static_cast<GINGA_APP_LIST_STATE_T>(e_cond), count, static_cast<GINGA_APP_INFO_T *>(records),
                  s.appListTag);
        return 0;
    });
}

GINGA_FAKE_EXPORT int ginga_fake_emit_app_stat(const char *id, int e_cond) {
    Fake s;
    snapshot(s);
    if (!s.appStat) return -1;
    return onStackThread([&] {
        s.appStat(id, static_cast<GINGA_APP_STATE_T>(e_cond), s.appStatTag);
        return 0;
    });
}

GINGA_FAKE_EXPORT int ginga_fake_emit_aud_cfg(void *record) {
    Fake s;
    snapshot(s);
    if (!s.audCfg) return -1;
    return onStackThread([&] {
        s.audCfg(static_cast<GINGA_AV_AUD_CFG_T *>(record), s.audCfgTag);
        return 0;
    });
}

GINGA_FAKE_EXPORT int ginga_fake_emit_svc_change(void *record) {
    Fake s;
    snapshot(s);
    if (!s.svcChange) return -1;
    return onStackThread([&] {
        s.svcChange(static_cast<GINGA_NW_SVC_SELECT_T *>(record), s.svcChangeTag);
        return 0;
    });
}

GINGA_FAKE_EXPORT int ginga_fake_emit_resume(void) {
    Fake s;
    snapshot(s);
    if (!s.resume) return -1;
    // Passes on the handler's own result, whereas emitting "resume" by name drops it and gives 0.
    return onStackThread([&] { return static_cast<int>(s.resume(s.resumeTag)); });
}

GINGA_FAKE_EXPORT int ginga_fake_emit_dialog(const char *name, unsigned char enable, const char *data,
                                             unsigned type) {
    Fake s;
    snapshot(s);
    if (!s.dialog) return -1;
    return onStackThread([&] { return s.dialog(name, enable, data, type); });
}

GINGA_FAKE_EXPORT int ginga_fake_emit_ws_list(unsigned count, void *records) {
    Fake s;
    snapshot(s);
    if (!s.wsList) return -1;
    return onStackThread([&] { return s.wsList(count, static_cast<GINGA_WebServiceClient_T *>(records)); });
}

// The thread is started even for an unknown name or a missing handler; the body then falls through
// its cases to the final -1.
GINGA_FAKE_EXPORT int ginga_fake_emit(const char *which) {
    if (!which) return -1;
    const std::string w = which;
    Fake snap;
    snapshot(snap);
    return onStackThread([&]() -> int {
        const Fake &s = snap;
        // Lets one case serve a notification and its variants, which the case then tells apart by
        // the exact name. A suffix no case knows plays the plain notification: "app_list_x" acts
        // as "app_list".
        auto prefix = [&](const char *p) { return w.compare(0, strlen(p), p) == 0; };
        if (prefix("app_list") && s.appList) {
            // Counts above any list the bridge keeps; ids and names filled to
            // the brim without a terminator.
            std::vector<GINGA_APP_INFO_T> apps(w == "app_list_over" ? 64 : 3);
            for (size_t i = 0; i < apps.size(); ++i) {
                // Zeroing first leaves the fields not set below at 0.
                memset(&apps[i], 0, sizeof apps[i]);
                snprintf(apps[i].s_id, sizeof apps[i].s_id, "app%02u", static_cast<unsigned>(i % 100));
                snprintf(apps[i].s_name, sizeof apps[i].s_name, "Application %02u", static_cast<unsigned>(i % 100));
                apps[i].e_ctrl_code = GINGA_APP_CC_AUTOSTART;
                apps[i].b_user_visible = 1;
                if (w == "app_list_over") {
                    // Overwrites the whole field, including the terminator snprintf wrote, so this
                    // has to come after it.
                    memset(apps[i].s_id, 'i', sizeof apps[i].s_id);
                    memset(apps[i].s_name, 'n', sizeof apps[i].s_name);
                }
            }
            // The null variant still announces 3 records, so the handler meets a count that the
            // pointer does not back.
            s.appList(GINGA_APP_LIST_READY, static_cast<UINT32>(apps.size()),
                      w == "app_list_null" ? nullptr : apps.data(), s.appListTag);
            return 0;
        }
        if (prefix("app_stat") && s.appStat) {
            // An id as wide as the stack's id field, without a terminator.
            char *raw = static_cast<char *>(malloc(sizeof(GINGA_APP_INFO_T::s_id)));
            // The block is exactly as large as the field, so a read past the id leaves the
            // allocation and a memory checker can report it.
            memset(raw, 'x', sizeof(GINGA_APP_INFO_T::s_id));
            const char *id = w == "app_stat_null" ? nullptr : w == "app_stat_unterminated" ? raw : "app00";
            s.appStat(id, GINGA_APP_STARTED, s.appStatTag);
            // Freed as soon as the handler returns, so a handler that needs the id later must copy
            // it.
            free(raw);
            return 0;
        }
        if (prefix("aud_cfg") && s.audCfg) {
            GINGA_AV_AUD_CFG_T cfg = {GINGA_AV_AUD_CFG_TYPE_VOLUME, 30};
            s.audCfg(w == "aud_cfg_null" ? nullptr : &cfg, s.audCfgTag);
            return 0;
        }
        if (prefix("svc_change") && s.svcChange) {
            GINGA_NW_SVC_SELECT_T sel = {1, 2};
            s.svcChange(w == "svc_change_null" ? nullptr : &sel, s.svcChangeTag);
            return 0;
        }
        if (w == "vid_resize" && s.vidResize) {
            s.vidResize(s.vidResizeTag);
            return 0;
        }
        if (w == "resume" && s.resume) {
            // The handler's result is discarded; 0 means only that it was called.
            s.resume(s.resumeTag);
            return 0;
        }
        if (w == "ott" && s.ott) {
            s.ott(1, s.ottTag);
            return 0;
        }
        if (w == "sc" && s.sc) {
            s.sc(GINGA_SC_EVT_GINGA_APP_LAUNCH, s.scTag);
            return 0;
        }
        if (prefix("dialog") && s.dialog) {
            // A name as wide as the longest name a dialog shows (256) and a
            // payload longer than any QR code (8193), neither terminated.
            char *name = static_cast<char *>(malloc(256));
            char *data = static_cast<char *>(malloc(8193));
            // Filled to the last byte, in blocks of exactly these sizes, so neither text has a
            // terminator inside its allocation.
            memset(name, 'd', 256);
            memset(data, 'q', 8193);
            if (w == "dialog_null") s.dialog(nullptr, 1, nullptr, EN_C_GINGA_DIALOG_QR_CODE);
            else if (w == "dialog_unterminated") s.dialog(name, 1, data, EN_C_GINGA_DIALOG_QR_CODE);
            else s.dialog("Application", 1, "https://example.invalid/qr", EN_C_GINGA_DIALOG_QR_CODE);
            free(name);
            free(data);
            return 0;
        }
        if (prefix("ws_list") && s.wsList) {
            std::vector<GINGA_WebServiceClient_T> list(w == "ws_list_over" ? 64 : 2);
            for (size_t i = 0; i < list.size(); ++i) {
                memset(&list[i], 0, sizeof list[i]);
                snprintf(list[i].uuid, sizeof list[i].uuid, "uuid-%zu", i);
                snprintf(list[i].name, sizeof list[i].name, "client %zu", i);
                list[i].state = GINGA_WSC_STATE_UNDEFINED;
                // Unlike the application list, where the over-long variant is also the
                // unterminated one, these are separate: "ws_list_over" sends 64 terminated records
                // and "ws_list_unterminated" sends 2 filled ones.
                if (w == "ws_list_unterminated") {
                    memset(list[i].uuid, 'u', sizeof list[i].uuid);
                    memset(list[i].name, 'n', sizeof list[i].name);
                }
            }
            s.wsList(static_cast<UINT32>(list.size()), w == "ws_list_null" ? nullptr : list.data());
            return 0;
        }
        if (w == "state" && s.eng) {
            // Reports the state as it stood when the snapshot was taken, always with 1 as the
            // success flag.
            s.eng(1, s.state, s.engTag);
            return 0;
        }
        // Reached when the name matches no case or its handler is not registered.
        return -1;
    });
}

}  // extern "C"
