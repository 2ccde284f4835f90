// The binder service "pbinder_new_ginga": one transaction per function of
// the bridge's API, the registration of client binders, and what a
// broadcast of the bridge's messages to them comes to (the calls
// themselves: ginga_broadcast.cpp).
#include "ymx_ginga/ginga_binder_service.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "ginga_broadcast.h"
#include "ginga_words.h"
#include "povatv/IServiceManager.h"
#include "ymx_ginga/ginga_log.h"
#include "ymx_ginga/ginga_storage.h"

using namespace pova_android;

namespace {

const char kToken[] = "pbinder_new_ginga";
const char kServerSource[] = "ymx_ginga/src/ginga_binder_service.cpp";

enum : uint32_t {
    TRANSACTION_ymx_ginga_send_state = 2,
    TRANSACTION_ymx_ginga_send_network_event = 3,
    TRANSACTION_ymx_ginga_set_country = 4,
    TRANSACTION_ymx_ginga_send_key_event = 5,
    TRANSACTION_ymx_ginga_get_applist = 6,
    TRANSACTION_ymx_ginga_set_app_state = 7,
    TRANSACTION_ymx_ginga_is_hw_support = 8,
    TRANSACTION_ymx_ginga_get_app_dialog_infos = 9,
    TRANSACTION_ymx_ginga_get_dialog_qr_info = 10,
    TRANSACTION_ymx_ginga_set_app_dialog_confirm = 11,
    TRANSACTION_ymx_ginga_get_webclient_num = 12,
    TRANSACTION_ymx_ginga_get_webclient_list = 13,
    TRANSACTION_ymx_ginga_set_web_client = 14,
    TRANSACTION_ymx_ginga_set_storage_infos = 15,
    TRANSACTION_ymx_ginga_add_callback = 16,
    TRANSACTION_ymx_ginga_remove_callback = 17,
    TRANSACTION_ymx_ginga_get_state = 18,
};

// A reply must fit one frame of the transport (64 KiB with its header and
// the other fields): a longer OUT blob cannot be reserved.
constexpr int32_t kMaxOutBlob = 60 * 1024;

std::mutex g_settingsLock;
std::vector<int32_t> g_allowedUids;
std::atomic<int32_t> g_callbackTimeoutMs{1000};
std::atomic<int32_t> g_callbackBackoffMs{60000};

// Codes kept for the allow-list's callers: all but the plain read-only
// status of the web clients. Code 6 rebuilds the application cache, 9 and
// 10 carry the pending PIN, application name and QR payload.
bool restricted(uint32_t code) { return code != 12 && code != 13; }

// Shares of the callback list (32 slots): a connection holds at most four,
// the process that made it eight however many connections it opens, a uid
// half the list however many processes it starts. So an ordinary client
// registering once is served whatever another process or uid holds.
constexpr int kCallbacksPerConnection = 4;
constexpr int kCallbacksPerProcess = 8;
constexpr int kCallbacksPerUid = pova_android::RemoteCallbackList::kDefaultCapacity / 2;

// Who a callback belongs to. The connection it is called back over is what
// hangs when its peer does not answer; the pid recorded for it is the one
// that connected, which its descriptor may outlive (inherited or passed on)
// and another process may carry by now. So callbacks are counted and
// dropped by connection, and the connecting process is known by its pid
// together with its start time.
struct CallbackOwner {
    std::shared_ptr<void> link;  // the connection; null for none
    int32_t pid = -1;
    int32_t uid = -1;
    uintptr_t started = 0;  // start time of pid's process when it registered; 0 unknown

    bool sameProcess(const CallbackOwner& o) const {
        return (link && o.link == link) || (started != 0 && o.started == started && o.pid == pid);
    }
};

CallbackOwner owner_of(const sp<IBinder>& cb, void* cookie) {
    CallbackOwner o;
    if (BpBinder* bp = cb ? cb->remoteBinder() : nullptr) {
        o.link = bp->connection();
        o.pid = bp->peerPid();
        o.uid = bp->peerUid();
    }
    o.started = reinterpret_cast<uintptr_t>(cookie);
    return o;
}

// The start time of a process (clock ticks since boot, field 22 of its
// stat file); 0 when it is gone or cannot be read. On a 32-bit target the
// low 32 bits (497 days of 10 ms ticks) still tell two processes of one pid
// apart.
uintptr_t process_started(int32_t pid) {
    if (pid <= 0) return 0;
    char path[32];
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return 0;
    char buf[1024];
    struct stat st;
    ssize_t n = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return 0;
    buf[n] = '\0';
    // The command name in parentheses may hold blanks: fields count from
    // its last ')', which field 3 follows.
    const char* p = strrchr(buf, ')');
    if (!p) return 0;
    for (int field = 2; field < 22; ++field) {
        p = strchr(p + 1, ' ');
        if (!p) return 0;
    }
    char* end = nullptr;
    const unsigned long long v = strtoull(p + 1, &end, 10);
    return end != p + 1 ? static_cast<uintptr_t>(v) : 0;
}

// A connection dropped because its callback did not answer within the
// limit, and the process that made it: a registration from either is
// refused until the back-off ends, so one that hangs holds the stack's
// thread once per back-off, however often it registers again.
struct DroppedOwner {
    std::weak_ptr<void> link;
    int32_t pid;
    uintptr_t started;
    std::chrono::steady_clock::time_point until;
};
constexpr size_t kMaxDropped = 256;  // as many as connections a service takes

std::mutex g_registerLock;  // registrations and drops one at a time: the counts stay true
std::vector<DroppedOwner> g_dropped;  // under g_registerLock

// The back-off entry that refuses this owner now, if any (under
// g_registerLock); expired entries are forgotten.
const DroppedOwner* refusing_backoff(const CallbackOwner& o) {
    const auto now = std::chrono::steady_clock::now();
    g_dropped.erase(std::remove_if(g_dropped.begin(), g_dropped.end(),
                                   [&](const DroppedOwner& d) { return d.until <= now; }),
                    g_dropped.end());
    for (const DroppedOwner& d : g_dropped) {
        if (ginga_same_link(d.link, o.link)) return &d;
        if (o.started != 0 && d.started == o.started && d.pid == o.pid) return &d;
    }
    return nullptr;
}

// Logs the caller of a restricted code; false when the allow-list is set
// and does not hold the caller's uid.
bool caller_admitted(uint32_t code) {
    const int32_t uid = IPCThreadState::self()->getCallingUid();
    const int32_t pid = IPCThreadState::self()->getCallingPid();
    bool admitted;
    {
        std::lock_guard<std::mutex> lock(g_settingsLock);
        admitted = g_allowedUids.empty() ||
                   std::find(g_allowedUids.begin(), g_allowedUids.end(), uid) != g_allowedUids.end();
    }
    GINGA_LOG(2, "pbinder_new_ginga code=%d caller uid=%d pid=%d%s\n", static_cast<int>(code), uid, pid,
              admitted ? "" : " denied");
    return admitted;
}

// An OUT blob: placed in the reply at once when len > 0 and it can be
// reserved; data() null when the function gets no buffer.
struct OutBlob {
    int32_t len = 0;
    Parcel::WritableBlob blob;
    void* data() { return len > 0 ? blob.data() : nullptr; }
    // The buffer when it holds at least need bytes (a smaller one is still
    // carried in the reply but never written beyond its size).
    void* atLeast(size_t need) { return len > 0 && static_cast<size_t>(len) >= need ? blob.data() : nullptr; }
};

void place_out_blob(const Parcel& data, Parcel* reply, OutBlob* out) {
    const int32_t len = data.readInt32();
    if (len <= 0) return;
    if (len > kMaxOutBlob) {
        GINGA_LOG(2, "pbinder_new_ginga blob len=%d refused (at most %d)\n", len, static_cast<int>(kMaxOutBlob));
        return;
    }
    reply->writeInt32(len);
    if (reply->writeBlob(static_cast<size_t>(len), &out->blob) != OK) return;
    out->len = len;
}

// The record count a request asks for, cut to what its OUT blob holds.
int capacity_in_blob(int count, const OutBlob& b, size_t record) {
    if (count <= 0 || b.len <= 0) return count;
    const int room = static_cast<int>(static_cast<size_t>(b.len) / record);
    if (count <= room) return count;
    GINGA_LOG(2, "pbinder_new_ginga count=%d, blob holds %d\n", count, room);
    return room;
}

void log_end(uint32_t code) { GINGA_LOG(0, "pbinder_new_ginga end(code=%d)\n", static_cast<int>(code)); }

void* as_userdata(uint32_t v) { return reinterpret_cast<void*>(static_cast<uintptr_t>(v)); }

sp<IBinder> g_serviceRef;  // the process's own strong reference to the one service object

}  // namespace

bool ginga_parse_uid_list(const char* text, std::vector<int32_t>* out) {
    out->clear();
    if (!text) return true;
    std::vector<int32_t> uids;
    const char* p = text;
    while (*p) {
        if (*p == ',' || *p == ' ' || *p == '\t') {
            ++p;
            continue;
        }
        char* end = nullptr;
        errno = 0;
        const long long v = strtoll(p, &end, 10);
        if (end == p || errno != 0 || v < 0 || v > INT32_MAX || (*end && *end != ',' && *end != ' ' && *end != '\t'))
            return false;
        uids.push_back(static_cast<int32_t>(v));
        p = end;
    }
    *out = uids;
    return true;
}

void ginga_service_configure(const ginga_service_settings_s& settings) {
    {
        std::lock_guard<std::mutex> lock(g_settingsLock);
        g_allowedUids = settings.allowed_uids;
    }
    g_callbackTimeoutMs = settings.callback_timeout_ms;
    g_callbackBackoffMs = settings.callback_backoff_ms;
}

bool pbinder_new_ginga_service::dropOwner(const sp<IBinder>& cb, void* cookie, bool hung, uint64_t epoch) {
    const CallbackOwner o = owner_of(cb, cookie);
    const int32_t backoff = g_callbackBackoffMs.load();
    std::lock_guard<std::mutex> lock(g_registerLock);
    // Dropped already, and what registered on it since is not this
    // failure's (read under the lock registrations take).
    if (ginga_callers_newer(o.link, epoch)) return false;
    // Every callback of that connection, those registered since the
    // broadcast began included.
    const int n = _cbList.beginBroadcast();
    for (int i = 0; i < n; ++i) {
        const sp<IBinder> other = _cbList.getBroadcastItem(i);
        if (other == cb || (o.link && owner_of(other, nullptr).link == o.link)) unregisterLocked(other);
    }
    _cbList.finishBroadcast();
    // Its later queued calls are not made; marked here, under the lock a
    // registration takes, so one after the drop finds it called again.
    ginga_callers_fail(o.link);
    keepCallersLocked();
    if (hung && backoff > 0) {
        if (g_dropped.size() >= kMaxDropped) g_dropped.erase(g_dropped.begin());
        g_dropped.push_back(DroppedOwner{o.link, o.pid, o.started,
                                         std::chrono::steady_clock::now() + std::chrono::milliseconds(backoff)});
    }
    return true;
}

// A registered client's connection went: its caller thread ends.
struct pbinder_new_ginga_service::CallerDeath : public IBinder::DeathRecipient {
    void binderDied(const wp<IBinder>&) override {
        if (!_instance) return;
        std::lock_guard<std::mutex> lock(g_registerLock);
        _instance->keepCallersLocked();
    }
};

sp<IBinder::DeathRecipient> pbinder_new_ginga_service::callerDeath() {
    static sp<IBinder::DeathRecipient>* d = new sp<IBinder::DeathRecipient>(new CallerDeath);
    return *d;
}

bool pbinder_new_ginga_service::unregisterLocked(const sp<IBinder>& cb) {
    if (!_cbList.unregisterCallback(cb)) return false;
    cb->unlinkToDeath(callerDeath(), nullptr);
    return true;
}

void pbinder_new_ginga_service::keepCallersLocked() {
    std::vector<std::shared_ptr<void>> links;
    const int n = _cbList.beginBroadcast();
    for (int i = 0; i < n; ++i) {
        std::shared_ptr<void> link = owner_of(_cbList.getBroadcastItem(i), nullptr).link;
        if (link && std::find(links.begin(), links.end(), link) == links.end()) links.push_back(std::move(link));
    }
    _cbList.finishBroadcast();
    ginga_callers_keep(links);
}

pbinder_new_ginga_service* pbinder_new_ginga_service::_instance = nullptr;

pbinder_new_ginga_service::pbinder_new_ginga_service() : _first(true) { (void)_first; }

pbinder_new_ginga_service::~pbinder_new_ginga_service() {
    GINGA_LOG(2, "pbinder_new_ginga_service destory\n");
    _cbList.kill();
}

fpi_error pbinder_new_ginga_service::ginga_module_callback(EN_YMX_GINGA_MSG_TYPE msg, int param0, int param1,
                                                           void* userdata) {
    pbinder_new_ginga_service* self = _instance;
    if (!self) return 1;
    // Every client gets its one synchronous transaction, the connections
    // side by side, each call within one limit from when it is sent (after
    // the calls of earlier notifications queued on its connection). The
    // thread that raised the message waits for room on a full queue within
    // one limit, and for each call sent within one limit to its end and no
    // other, so less than two limits however many clients hang, stop
    // reading or have calls queued; a call not sent by then is made
    // afterwards all the same. A client that does not answer within its
    // limit, is gone or does not keep up (its queue full and its oldest
    // queued call waiting a limit) is dropped with every callback of its
    // connection and (unless gone) it and its process are refused for the
    // back-off, as its call ends. The results are taken in list order, of
    // the calls ended by then.
    const int32_t limitMs = g_callbackTimeoutMs.load();
    // Noted before the list is taken: a connection dropped and registered
    // again after it gets none of these calls.
    const uint64_t epoch = ginga_callers_epoch();
    const int n = self->_cbList.beginBroadcast();
    GINGA_LOG(3, "pbinder_new_ginga module_callback size = %d ", n);
    std::vector<ginga_callback_call_s> calls;
    calls.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        sp<IBinder> cb = self->_cbList.getBroadcastItem(i);
        if (!cb) continue;
        void* const cookie = self->_cbList.getBroadcastCookie(i);
        ginga_callback_call_s c;
        c.cb = cb;
        c.cookie = cookie;
        c.link = owner_of(cb, cookie).link;
        calls.push_back(std::move(c));
    }
    ginga_broadcast_calls(&calls, epoch, msg, param0, param1, userdata, limitMs, [epoch](const ginga_callback_call_s& c) {
        pbinder_new_ginga_service* svc = _instance;
        if (!svc) return;
        const status_t st = c.status;
        const bool hung = st != DEAD_OBJECT;
        const int32_t backoff = hung ? g_callbackBackoffMs.load() : 0;
        char refusal[48] = "";
        if (backoff > 0) snprintf(refusal, sizeof refusal, ", refused for %d ms", static_cast<int>(backoff));
        if (!svc->dropOwner(c.cb, c.cookie, hung, epoch)) {
            GINGA_LOG(2, "pbinder_new_ginga_service callback of pid %d failed (%d), its connection dropped and registered again already\n",
                      static_cast<int>(owner_of(c.cb, c.cookie).pid), st);
        } else if (st == WOULD_BLOCK) {
            GINGA_LOG(2, "pbinder_new_ginga_service callback of pid %d: %d calls queued already, its connection's callbacks dropped%s\n",
                      static_cast<int>(owner_of(c.cb, c.cookie).pid), static_cast<int>(kGingaMaxQueuedPerConnection),
                      refusal);
        } else {
            GINGA_LOG(2, "pbinder_new_ginga_service callback of pid %d failed (%d), its connection's callbacks dropped%s\n",
                      static_cast<int>(owner_of(c.cb, c.cookie).pid), st, refusal);
        }
    });

    fpi_error result = 1;
    for (ginga_callback_call_s& c : calls) {
        // Not called (left the list, or its connection dropped already), or
        // made later.
        if (c.skipped || c.later) continue;
        if (!c.answered) {
            // Timed out, dead, failed or empty: an error, not an answer.
            GINGA_LOG(3, "pbinder_new_ginga_service ginga_module_callback return error");
            continue;
        }
        result = c.result;
    }
    self->_cbList.finishBroadcast();
    GINGA_LOG(3, "pbinder_new_ginga_service ginga_module_callback end");
    return result;
}

status_t pbinder_new_ginga_service::onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    GINGA_LOG(2, "pbinder_new_ginga_service - onTransact code=%d new ginga TRANSACTION_ymx_ginga_get_state=%d",
              static_cast<int>(code), 18);
    printf("pbinder_new_ginga_service - onTransact code=%d new ginga TRANSACTION_ymx_ginga_get_state=%d\n",
           static_cast<int>(code), 18);
    fflush(stdout);
    if (code < 2 || code > 18) return BBinder::onTransact(code, data, reply, flags);
    if (!data.enforceInterface(String16(kToken))) return PERMISSION_DENIED;
    if (restricted(code) && !caller_admitted(code)) return PERMISSION_DENIED;
    if (!reply) return BAD_VALUE;

    // Every field of the request is read before anything is called; a
    // request that ends early (or carries a forged object) calls nothing.
    auto fields_ok = [&]() {
        if (data.errorCheck() == OK) return true;
        GINGA_LOG(2, "pbinder_new_ginga code=%d request too short, refused\n", static_cast<int>(code));
        return false;
    };

    reply->writeNoException();
    switch (code) {
    case TRANSACTION_ymx_ginga_send_state: {
        const int32_t state = data.readInt32();
        if (!fields_ok()) return BAD_VALUE;
        reply->writeInt32(ginga_send_state_word(state));
        break;
    }
    case TRANSACTION_ymx_ginga_send_network_event: {
        const int32_t event = data.readInt32();
        if (!fields_ok()) return BAD_VALUE;
        reply->writeInt32(ginga_send_network_event_word(event));
        break;
    }
    case TRANSACTION_ymx_ginga_set_country: {
        const int32_t country = data.readInt32();
        if (!fields_ok()) return BAD_VALUE;
        reply->writeInt32(ginga_set_country_word(country));
        break;
    }
    case TRANSACTION_ymx_ginga_send_key_event: {
        const int32_t key = data.readInt32();
        const int32_t keyCode = data.readInt32();
        const int32_t keyType = data.readInt32();
        if (!fields_ok()) return BAD_VALUE;
        reply->writeInt32(ginga_send_key_event_word(key, keyCode, keyType));
        break;
    }
    case TRANSACTION_ymx_ginga_get_applist: {
        OutBlob b;
        place_out_blob(data, reply, &b);
        int count = data.readInt32();
        if (!fields_ok()) return BAD_VALUE;
        count = capacity_in_blob(count, b, sizeof(ymx_ginga_applist_t));
        const fpi_error r = ymx_ginga_get_applist(static_cast<ymx_ginga_applist_t*>(b.data()), &count);
        reply->writeInt32(count);
        reply->writeInt32(r);
        break;
    }
    case TRANSACTION_ymx_ginga_set_app_state: {
        const int32_t index = data.readInt32();
        const int32_t startorstop = data.readInt32();
        if (!fields_ok()) return BAD_VALUE;
        reply->writeInt32(ymx_ginga_set_app_state(index, startorstop));
        break;
    }
    case TRANSACTION_ymx_ginga_is_hw_support: {
        fpi_bool flag = static_cast<fpi_bool>(data.readInt32());
        if (!fields_ok()) return BAD_VALUE;
        const fpi_error r = ymx_ginga_is_hw_support(&flag);
        reply->writeInt32(static_cast<int8_t>(flag));
        reply->writeInt32(r);
        GINGA_LOG(2, "pbinder_new_ginga (is_support=%d)\n", static_cast<int8_t>(flag));
        break;
    }
    case TRANSACTION_ymx_ginga_get_app_dialog_infos: {
        OutBlob b;
        place_out_blob(data, reply, &b);
        if (!fields_ok()) return BAD_VALUE;
        reply->writeInt32(ymx_ginga_get_app_dialog_infos(
            static_cast<ymx_ginga_app_dialog_t*>(b.atLeast(sizeof(ymx_ginga_app_dialog_t)))));
        break;
    }
    case TRANSACTION_ymx_ginga_get_dialog_qr_info: {
        OutBlob b;
        place_out_blob(data, reply, &b);
        int32_t qrLen = data.readInt32();
        if (!fields_ok()) return BAD_VALUE;
        if (b.len > 0 && qrLen > b.len) qrLen = b.len;  // never more than the blob holds
        reply->writeInt32(ymx_ginga_get_dialog_qr_info(static_cast<char*>(b.data()), qrLen));
        break;
    }
    case TRANSACTION_ymx_ginga_set_app_dialog_confirm: {
        const int32_t ack = data.readInt32();
        const int32_t confirm = data.readInt32();
        if (!fields_ok()) return BAD_VALUE;
        reply->writeInt32(ginga_set_app_dialog_confirm_word(ack, confirm));
        break;
    }
    case TRANSACTION_ymx_ginga_get_webclient_num: {
        OutBlob b;
        place_out_blob(data, reply, &b);
        if (!fields_ok()) return BAD_VALUE;
        int* num = static_cast<int*>(b.atLeast(sizeof(int)));
        reply->writeInt32(ymx_ginga_get_webclient_num(num));
        break;
    }
    case TRANSACTION_ymx_ginga_get_webclient_list: {
        OutBlob b;
        place_out_blob(data, reply, &b);
        int count = data.readInt32();
        if (!fields_ok()) return BAD_VALUE;
        count = capacity_in_blob(count, b, sizeof(ymx_ginga_webclient_info_t));
        const fpi_error r = ymx_ginga_get_webclient_list(static_cast<ymx_ginga_webclient_info_t*>(b.data()), &count);
        reply->writeInt32(count);
        reply->writeInt32(r);
        break;
    }
    case TRANSACTION_ymx_ginga_set_web_client: {
        const int32_t len = data.readInt32();
        Parcel::ReadableBlob blob;
        std::string uuid;
        bool have = false;
        if (len > 0 && data.readBlob(static_cast<size_t>(len), &blob) == OK) {
            const char* p = static_cast<const char*>(blob.data());
            const void* nul = memchr(p, '\0', static_cast<size_t>(len));
            if (nul) {
                uuid.assign(p, static_cast<const char*>(nul));
                have = true;
            } else {
                GINGA_LOG(2, "pbinder_new_ginga uuid of %d bytes without a terminator, refused\n", len);
            }
        }
        const int32_t state = data.readInt32();
        if (!fields_ok()) return BAD_VALUE;
        // A writable copy: the function's argument is not const.
        std::vector<char> text(uuid.begin(), uuid.end());
        text.push_back('\0');
        reply->writeInt32(have ? ginga_set_web_client_word(text.data(), state) : 1);
        break;
    }
    case TRANSACTION_ymx_ginga_set_storage_infos: {
        const int32_t len = data.readInt32();
        Parcel::ReadableBlob blob;
        std::vector<ymx_ginga_storage_device_info_t> records;
        int32_t have = 0;
        if (len > 0 && data.readBlob(static_cast<size_t>(len), &blob) == OK) have = len;
        int size = data.readInt32();
        if (!fields_ok()) return BAD_VALUE;
        if (size > 0) {
            // Only the records the blob really holds; none: no buffer.
            const int n = have > 0 ? ginga_storage_records_in_blob(size, have) : 0;
            if (n <= 0) {
                reply->writeInt32(ymx_ginga_set_storage_infos(nullptr, size));
                break;
            }
            size = n;
            // Aligned copies of the records the blob really holds.
            records.resize(static_cast<size_t>(size));
            memcpy(records.data(), blob.data(), records.size() * sizeof records[0]);
        }
        reply->writeInt32(ymx_ginga_set_storage_infos(records.empty() ? nullptr : records.data(), size));
        break;
    }
    case TRANSACTION_ymx_ginga_add_callback: {
        sp<IBinder> binder;
        const status_t bs = data.readStrongBinder(&binder);
        const int64_t userdata = data.readInt64();
        if (bs != OK || !fields_ok()) {
            GINGA_LOG(2, "pbinder_new_ginga_service - TRANSACTION_ymx_ginga_add_callback bad binder %d \n", bs);
            return BAD_VALUE;
        }
        if (!binder) {
            if (ymx_ginga_add_callback(nullptr, nullptr) != 0) {
                GINGA_LOG(2, "pbinder_new_ginga_service - TRANSACTION_ymx_ginga_add_callback -1 \n");
                reply->writeInt32(-1);
            } else {
                reply->writeInt32(0);
            }
            break;
        }
        // The service itself (receiver handle 0) or any other binder of
        // this process is no client: it would never die and be called by
        // every broadcast.
        if (binder->localBinder()) {
            GINGA_LOG(2, "pbinder_new_ginga_service - own binder refused as a callback\n");
            GINGA_LOG(2, "pbinder_new_ginga_service - TRANSACTION_ymx_ginga_add_callback -3 \n");
            reply->writeInt32(-3);
            break;
        }
        // The binder is registered first, so a refused registration leaves
        // the slot as it was; one already registered only sets the slot
        // again (another client's code 17 may have emptied it). The cookie
        // is the start time of the process that made the connection, read
        // when the connection first registers.
        {
            CallbackOwner caller = owner_of(binder, nullptr);
            std::lock_guard<std::mutex> lock(g_registerLock);
            bool present = false, known = false;
            const int n = _cbList.beginBroadcast();
            std::vector<CallbackOwner> owners;
            for (int i = 0; i < n; ++i) {
                const sp<IBinder> other = _cbList.getBroadcastItem(i);
                if (other == binder) present = true;
                owners.push_back(owner_of(other, _cbList.getBroadcastCookie(i)));
                if (!known && caller.link && owners.back().link == caller.link) {
                    caller.started = owners.back().started;
                    known = true;
                }
            }
            _cbList.finishBroadcast();
            if (!known) caller.started = process_started(caller.pid);
            int fromConnection = 0, fromProcess = 0, fromUid = 0;
            for (const CallbackOwner& o : owners) {
                fromConnection += caller.link && o.link == caller.link;
                fromProcess += caller.sameProcess(o);
                fromUid += o.uid == caller.uid;
            }
            bool refused = false;
            const DroppedOwner* dropped = present ? nullptr : refusing_backoff(caller);
            if (dropped) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    dropped->until - std::chrono::steady_clock::now());
                GINGA_LOG(2, "pbinder_new_ginga_service - pid %d dropped for not answering, refused for %lld ms more\n",
                          static_cast<int>(caller.pid), static_cast<long long>(left.count()));
                refused = true;
            } else if (!present && fromConnection >= kCallbacksPerConnection) {
                GINGA_LOG(2, "pbinder_new_ginga_service - connection of pid %d holds %d callbacks already, refused\n",
                          static_cast<int>(caller.pid), fromConnection);
                refused = true;
            } else if (!present && fromProcess >= kCallbacksPerProcess) {
                GINGA_LOG(2, "pbinder_new_ginga_service - process %d holds %d callbacks already, refused\n",
                          static_cast<int>(caller.pid), fromProcess);
                refused = true;
            } else if (!present && fromUid >= kCallbacksPerUid) {
                GINGA_LOG(2, "pbinder_new_ginga_service - uid %d holds %d callbacks already, refused\n",
                          static_cast<int>(caller.uid), fromUid);
                refused = true;
            } else if (!present && !_cbList.registerCallback(binder, reinterpret_cast<void*>(caller.started))) {
                refused = true;
            } else if (!ginga_callers_ensure(caller.link)) {
                // Never called without a thread of its own: refused instead.
                if (!present) unregisterLocked(binder);
                GINGA_LOG(2, "pbinder_new_ginga_service - no caller thread for the connection of pid %d, refused\n",
                          static_cast<int>(caller.pid));
                refused = true;
            } else if (!present) {
                // Its connection's caller thread ends when the connection goes.
                binder->linkToDeath(callerDeath(), nullptr);
            }
            if (refused) {
                GINGA_LOG(2, "pbinder_new_ginga_service - TRANSACTION_ymx_ginga_add_callback -3 \n");
                reply->writeInt32(-3);
                break;
            }
        }
        // The low 32 bits, kept as a value; never read as an address.
        const uint32_t value = static_cast<uint32_t>(static_cast<uint64_t>(userdata));
        if (ymx_ginga_add_callback(ginga_module_callback, as_userdata(value)) != 0) {
            GINGA_LOG(2, "pbinder_new_ginga_service - TRANSACTION_ymx_ginga_add_callback -2 \n");
            {
                std::lock_guard<std::mutex> lock(g_registerLock);
                unregisterLocked(binder);
                keepCallersLocked();
            }
            reply->writeInt32(-2);
            break;
        }
        reply->writeInt32(0);
        break;
    }
    case TRANSACTION_ymx_ginga_remove_callback: {
        sp<IBinder> binder;
        const status_t bs = data.readStrongBinder(&binder);
        data.readInt64();
        if (bs != OK || !fields_ok()) return BAD_VALUE;
        const fpi_error r = ymx_ginga_remove_callback(nullptr, nullptr);
        bool removed;
        {
            std::lock_guard<std::mutex> lock(g_registerLock);
            removed = unregisterLocked(binder);
            keepCallersLocked();
        }
        if (!removed) reply->writeInt32(-1);
        else reply->writeInt32(r == 0 ? 0 : -1);
        break;
    }
    case TRANSACTION_ymx_ginga_get_state: {
        GINGA_LOG(2, "pbinder_new_ginga TRANSACTION_ymx_ginga_get_state 11");
        GINGA_LOG(2, "pbinder_new_ginga TRANSACTION_ymx_ginga_get_state 11");
        OutBlob b;
        place_out_blob(data, reply, &b);
        if (!fields_ok()) return BAD_VALUE;
        GINGA_LOG(2, "pbinder_new_ginga ymx_ginga_get_state 22 in");
        const fpi_error r = ymx_ginga_get_state(static_cast<fpi_bool*>(b.atLeast(1)));
        GINGA_LOG(2, "pbinder_new_ginga TRANSACTION_ymx_ginga_get_state 22 out");
        reply->writeInt32(r);
        break;
    }
    default:
        break;
    }
    if (code <= 8 || code == 17) log_end(code);
    return OK;
}

extern "C" int pbinder_new_ginga_service_add() {
    if (pbinder_new_ginga_service::_instance) return 0;
    pbinder_new_ginga_service* svc = new pbinder_new_ginga_service;
    GINGA_LOG(2, "pbinder_new_ginga_service create\n");
    g_serviceRef = svc;
    pbinder_new_ginga_service::_instance = svc;
    const status_t st = defaultServiceManager()->addService(String16(kToken), g_serviceRef, false);
    GINGA_LOG(2, "pbinder_new_ginga_service Instance %d, pbinder_new_ginga\n", st);
    printf("pbinder_new_ginga_service Instance %d pbinder_new_ginga\n", st);
    fflush(stdout);
    return 0;
}

extern "C" void* serviceManagerLoop(void*) {
    pbinder_serv();
    return nullptr;
}

namespace {
void log_and_print(const char* text) {
    ymx_log_printf(kServerSource, 3, "%s\n", text);
    printf("%s\n", text);
    fflush(stdout);
}

void binder_server_start() {
    pbinder_start();
    pbinder_new_ginga_service_add();
    pthread_t t;
    if (pthread_create(&t, nullptr, serviceManagerLoop, nullptr) == 0) pthread_detach(t);
}
}  // namespace

extern "C" void ginga_proxy_server_init() {
    log_and_print("new ginga binder_servier_add");
    binder_server_start();
    log_and_print("new ginga binder_servier_add end");
}

extern "C" void server_ginga_init() {
    GINGA_LOG(2, " server_ginga_init 111 ");
    printf(" server_ginga_init 111 \n");
    ginga_proxy_server_init();
    GINGA_LOG(2, " server_ginga_init end ");
    printf(" server_ginga_init end \n");
    fflush(stdout);
}

int ginga_service_main(const ginga_service_settings_s& settings) {
    ginga_service_configure(settings);
    ginga_proxy_server_init();
    GINGA_LOG(2, "ginga_init end");
    printf("ginga_init end\n");
    fflush(stdout);

    int misses = 0;
    for (int i = 0; i < settings.ready_polls; ++i) {
        fpi_bool done = 0;
        ymx_setting_get_state(EN_FUNC_STATE_INIT_FINISH, &done);
        if (done == 1) break;
        ++misses;
        GINGA_LOG(2, "in %s,loop cnt=%d\n", "main", misses);
        usleep(settings.ready_sleep_us);
    }

    const char* d = "memory.support.ginga.is_support_ginga_d";
    const char* b = "memory.support.ginga.is_support_browser";
    // Set once, whatever the log takes: the macro may evaluate its
    // arguments twice or not at all.
    const fpi_error ds = ymx_property_set(d, "true");
    const fpi_error bs = ymx_property_set(b, "true");
    GINGA_LOG(2, "%s memory.support.ginga.is_support_ginga_d is %d \n", "main", ds);
    GINGA_LOG(2, "%s memory.support.ginga.is_support_browser is %d \n", "main", bs);
    const char* dv = ymx_property_get(d, "false");
    const char* bv = ymx_property_get(b, "false");
    GINGA_LOG(2, "%s get memory.support.ginga.is_suport_ginga_d is %s \n", "main", dv ? dv : "(null)");
    GINGA_LOG(2, "%s    get memory.support.ginga.is_support_browser is %s \n", "main", bv ? bv : "(null)");

    while (!(settings.stop && settings.stop())) usleep(settings.idle_sleep_us);
    return 0;
}
