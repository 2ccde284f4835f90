// Test peer of the binder transport, in a process of its own.
//   povatv_echo service NAME [THREADS]
//                              registers the echo service NAME and serves it
//                              (with at most THREADS pool threads)
//   povatv_echo client NAME    registers a callback with service NAME, prints
//                              "registered" and waits to be killed
//   povatv_echo calls NAME THREADS CALLS LEN HOLD
//                              THREADS threads each make CALLS synchronous
//                              calls of LEN reply bytes (after one HOLD when
//                              HOLD is 1) and prints what they got
//   povatv_echo nested NAME THREADS CALLS LIMIT [DEPTH [HOLD]]
//                              a callback that calls back in, and broadcasts
//                              of DEPTH that reach it
//   povatv_echo oneway NAME THREADS CALLS
//                              THREADS threads each make CALLS one-way calls
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "EchoProtocol.h"
#include "Latch.h"
#include "povatv/IServiceManager.h"
#include "povatv/RemoteCallbackList.h"
#include "toolargs/ToolArgs.h"

using namespace pova_android;
using namespace povatv_echo;

namespace {

// Requests share this object's state, so mKept sits behind mKeptLock and the counters are atomic;
// neither depends on which thread serves a call. A request is handled in a fixed order: code
// range, interface token, exception word, then the fields its case reads and writes.
class EchoService : public BBinder {
protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        // The range test relies on ECHO being the first code of the enum and FILL the last. A code
        // added after FILL goes to BBinder until this bound is moved.
        if (code < ECHO || code > FILL) return BBinder::onTransact(code, data, reply, flags);
        if (!data.enforceInterface(String16(kToken))) return PERMISSION_DENIED;
        // The exception word goes in before the switch, so a case that breaks early still returns
        // OK with a reply that holds this word and whatever it had written so far.
        reply->writeNoException();
        switch (code) {
            // The fields are read into locals in the order they were sent; a parcel has no field
            // names, so swapping two reads would misread both.
            case ECHO: {
                const int32_t a = data.readInt32();
                const int64_t b = data.readInt64();
                const String16 s = data.readString16();
                reply->writeInt32(a);
                reply->writeInt64(b);
                reply->writeString16(s);
                break;
            }
            case BLOB_OUT: {
                // Counted before the length is checked, so a request with a bad length counts as
                // begun too.
                ++mBlobOuts;
                const int32_t len = data.readInt32();
                if (len <= 0 || len > kMaxBlobOut) break;
                reply->writeInt32(len);
                Parcel::WritableBlob blob;
                // When the blob cannot be written the reply ends after the length, so a client
                // that goes on to read the blob finds none.
                if (reply->writeBlob(static_cast<size_t>(len), &blob) != OK) break;
                // More fields after the blob before it is filled: the
                // address must stay good.
                reply->writeInt32(0x5A5A5A5A);
                // The pattern is cut to a byte: i = 36 gives 253, i = 37 gives 260, stored as 4.
                // As 7 is odd it repeats only every 256 bytes, so data shifted by fewer bytes than
                // that does not match. Caller::run checks with the same formula, so the two must
                // change together.
                uint8_t* p = static_cast<uint8_t*>(blob.data());
                for (int32_t i = 0; i < len; ++i) p[i] = static_cast<uint8_t>(i * 7 + 1);
                reply->writeInt32(0x1234);
                // Released only after the last write through p, which points into the blob.
                blob.release();
                break;
            }
            case BLOB_IN: {
                const int32_t len = data.readInt32();
                Parcel::ReadableBlob blob;
                // -1 stands for a blob that was not read, including a len of 0 or less; a blob of
                // zero bytes sums to 0 instead. Bytes 1, 8 and 15 give 24.
                int32_t sum = -1;
                if (len > 0 && data.readBlob(static_cast<size_t>(len), &blob) == OK) {
                    sum = 0;
                    const uint8_t* p = static_cast<const uint8_t*>(blob.data());
                    for (int32_t i = 0; i < len; ++i) sum += p[i];
                }
                reply->writeInt32(sum);
                break;
            }
            case REGISTER:
                reply->writeInt32(mCallbacks.registerCallback(data.readStrongBinder(), nullptr) ? 1 : 0);
                break;
            case UNREGISTER:
                reply->writeInt32(mCallbacks.unregisterCallback(data.readStrongBinder()) ? 1 : 0);
                break;
            case BROADCAST: {
                const int32_t value = data.readInt32();
                const int32_t limit = data.readInt32();
                const int32_t depth = data.readInt32();
                // Stays in force until the case's closing brace, so it covers every callback call
                // of the loop below.
                ScopedCallTimeout scope(limit);
                int32_t answered = 0, sum = 0;
                // Must be paired with finishBroadcast, which is why the loop skips items with
                // continue and has no return. A callback given a depth above 0 sends BROADCAST
                // back before it answers, so another broadcast can begin while this one is still
                // open; a lock of this class held across the loop would block it.
                const int n = mCallbacks.beginBroadcast();
                for (int i = 0; i < n; ++i) {
                    sp<IBinder> cb = mCallbacks.getBroadcastItem(i);
                    if (!cb) continue;
                    Parcel req, rep;
                    req.writeInterfaceToken(String16(kCallbackToken));
                    req.writeInt32(value);
                    req.writeInt32(depth);
                    cb->transact(CB_VALUE, req, &rep, 0);
                    // A callback that answers with an exception adds to neither number. With value
                    // 5 and two good answers the reply is answered 2, sum 12, which is what
                    // broadcastAnswered expects: 2 * (5 + 1).
                    if (rep.readExceptionCode() != 0) continue;
                    ++answered;
                    sum += rep.readInt32();
                }
                mCallbacks.finishBroadcast();
                reply->writeInt32(answered);
                reply->writeInt32(sum);
                break;
            }
            case COUNT:
                reply->writeInt32(mCallbacks.getRegisteredCallbackCount());
                break;
            case SLEEP: {
                const int32_t ms = data.readInt32();
                // A value outside 1 to 59999 is echoed back without a sleep; the oneway mode sends
                // 0 for that reason. The largest product, 59999 * 1000, fits useconds_t.
                if (ms > 0 && ms < 60000) usleep(static_cast<useconds_t>(ms) * 1000);
                reply->writeInt32(ms);
                break;
            }
            case CALLER:
                // IPCThreadState::self() belongs to the current thread, so this is the caller of
                // the request that this thread is serving now.
                reply->writeInt32(IPCThreadState::self()->getCallingPid());
                reply->writeInt32(IPCThreadState::self()->getCallingUid());
                break;
            case HOLD:
                // One counter rises before the wait and the other after it, so begun minus ended
                // is the number of requests held at the moment. A test can poll COUNTS until
                // enough are held. A wait that times out counts as ended too, and once RELEASE has
                // run later HOLDs pass straight through.
                ++mHolds;
                reply->writeInt32(mLatch.wait(std::chrono::seconds(30)) ? 1 : 0);
                ++mHoldsEnded;
                break;
            case RELEASE:
                mLatch.open();
                reply->writeInt32(1);
                break;
            case KEEP: {
                const int32_t n = data.readInt32();
                status_t failed = OK;
                // Held over the whole loop, so the binders of one request stay next to each other
                // in mKept even when two KEEPs run at once.
                std::lock_guard<std::mutex> lk(mKeptLock);
                // At most 64 binders are read from one request, whatever n says. A failed read
                // does not stop the loop; the first failure is the one reported.
                for (int32_t i = 0; i < n && i < 64; ++i) {
                    sp<IBinder> b;
                    const status_t st = data.readStrongBinder(&b);
                    if (st != OK && failed == OK) failed = st;
                    // A null binder takes no place, so the indexes PASS and ASK use count only
                    // those kept: binder, null, binder become 0 and 1.
                    if (b) mKept.push_back(b);
                }
                reply->writeInt32(failed);
                reply->writeInt32(static_cast<int32_t>(mKept.size()));
                break;
            }
            case DROP: {
                // Let go here, before the reply is sent.
                std::vector<sp<IBinder>> gone;
                {
                    // The lock covers just the swap. The references are dropped after it, so
                    // whatever the release of a last reference sets off does not run under
                    // mKeptLock.
                    std::lock_guard<std::mutex> lk(mKeptLock);
                    gone.swap(mKept);
                }
                const int32_t n = static_cast<int32_t>(gone.size());
                gone.clear();
                reply->writeInt32(n);
                break;
            }
            case PASS: {
                // An index out of range gives a null b, and the call is still made with it; ASK
                // answers BAD_INDEX without calling.
                const sp<IBinder> b = kept(data.readInt32());
                const String16 to = data.readString16();
                const sp<IBinder> other = defaultServiceManager()->checkService(to);
                Parcel req, rep;
                req.writeInterfaceToken(String16(kToken));
                req.writeInt32(1);
                req.writeStrongBinder(b);
                const status_t st = other ? other->transact(KEEP, req, &rep) : NAME_NOT_FOUND;
                int32_t there = -1;
                if (st == OK && rep.readExceptionCode() == 0) {
                    // KEEP replies with its read status first and the count second, so the status
                    // has to be read past to reach the count.
                    rep.readInt32();
                    there = rep.readInt32();
                }
                reply->writeInt32(st);
                reply->writeInt32(there);
                break;
            }
            case ASK: {
                const sp<IBinder> b = kept(data.readInt32());
                Parcel req, rep;
                req.writeInterfaceToken(String16(kToken));
                // The kept binder must itself answer CALLER under kToken, as an EchoService does.
                // For one in another process the pid and uid that come back are this service's, as
                // the callee saw them, not those of the client that sent ASK.
                const status_t st = b ? b->transact(CALLER, req, &rep) : BAD_INDEX;
                int32_t pid = -1, uid = -1;
                if (st == OK && rep.readExceptionCode() == 0) {
                    pid = rep.readInt32();
                    uid = rep.readInt32();
                }
                reply->writeInt32(st);
                reply->writeInt32(pid);
                reply->writeInt32(uid);
                break;
            }
            case COUNTS:
                // Three separate loads, not one snapshot: a HOLD may end between the first and the
                // second.
                reply->writeInt32(mHolds.load());
                reply->writeInt32(mHoldsEnded.load());
                reply->writeInt32(mBlobOuts.load());
                break;
            case FILL: {
                const int32_t n = data.readInt32();
                // The exception word already written is 4 of the n bytes, so the loop adds n / 4 -
                // 1 words: n = 16 gives 0, 1, 2, 3, and n = 4 adds nothing.
                if (n < 4 || n > (1 << 20) || n % 4 != 0) break;
                for (int32_t i = 1; i < n / 4; ++i) reply->writeInt32(i);
                break;
            }
        }
        return OK;
    }

private:
    // Returns a strong reference of its own, so a DROP meanwhile cannot free the binder in use.
    // The lock is gone before the caller transacts: PASS to this same service runs KEEP, which
    // takes mKeptLock and would deadlock if it were still held.
    sp<IBinder> kept(int32_t i) {
        std::lock_guard<std::mutex> lk(mKeptLock);
        return i >= 0 && static_cast<size_t>(i) < mKept.size() ? mKept[static_cast<size_t>(i)] : nullptr;
    }

    RemoteCallbackList mCallbacks;
    // The latch requests are held on, so a test decides how many are in
    // flight.
    Latch mLatch;
    // What was asked so far, so a test sees which requests ran.
    std::atomic<int32_t> mHolds{0}, mHoldsEnded{0}, mBlobOuts{0};
    // Binders held for KEEP until DROP.
    std::mutex mKeptLock;
    // Guarded by mKeptLock. A binder's position is the index PASS and ASK take, and it stays valid
    // until DROP because entries are only appended.
    std::vector<sp<IBinder>> mKept;
};

// Answers a broadcast with value + 1 and makes no call of its own, so it ends the chain at any
// depth; the depth field is left unread.
class QuietCallback : public BBinder {
protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        if (code != CB_VALUE) return BBinder::onTransact(code, data, reply, flags);
        if (!data.enforceInterface(String16(kCallbackToken))) return PERMISSION_DENIED;
        reply->writeNoException();
        reply->writeInt32(data.readInt32() + 1);
        return OK;
    }
};

// What a caller thread of the calls and nested modes does around its calls:
// one HOLD first (when `hold`), then `calls` calls, each counted good or
// failed.
struct CallerThread {
    // One object is shared by all threads of a run. The plain fields are set before runThreads
    // starts them and only read after that; the results are atomic because every thread adds to
    // them.
    sp<IBinder> service;
    int32_t calls = 0;
    bool hold = false;
    std::atomic<int> ok{0}, failed{0};
    // Starts the binder and finds service `name`; false (said) if it is not
    // there.
    bool connect(const char* name) {
        pbinder_start();
        service = defaultServiceManager()->getService(String16(name));
        if (!service) std::fprintf(stderr, "povatv_echo: no service %s\n", name);
        return service != nullptr;
    }
    template <typename Call>
    void each(Call call) {
        // A HOLD that fails, or is not released within the service's 30 seconds, counts as one
        // failure and the calls still follow. With 4 threads, 10 calls and hold set, ok and failed
        // add up to 4 * (1 + 10) = 44.
        if (hold) {
            Parcel data, reply;
            data.writeInterfaceToken(String16(kToken));
            const bool held = service->transact(HOLD, data, &reply, 0) == OK && reply.readExceptionCode() == 0 &&
                              reply.readInt32() == 1;
            ++(held ? ok : failed);
        }
        // The conditional picks the atomic itself, not a copy, so the increment lands on the
        // shared counter.
        for (int32_t i = 0; i < calls; ++i) ++(call(i) ? ok : failed);
    }
};

// One caller thread of the calls mode: each reply is checked whole.
struct Caller : CallerThread {
    int32_t len = 0;
    void run() {
        each([this](int32_t) {
            Parcel data, reply;
            data.writeInterfaceToken(String16(kToken));
            data.writeInt32(len);
            // The && chain keeps the reads in reply order and stops at the first mismatch, so the
            // blob is read only after its length has matched.
            bool good = service->transact(BLOB_OUT, data, &reply, 0) == OK && reply.readExceptionCode() == 0 &&
                        reply.readInt32() == len;
            Parcel::ReadableBlob blob;
            good = good && reply.readBlob(static_cast<size_t>(len), &blob) == OK;
            if (good) {
                const uint8_t* p = static_cast<const uint8_t*>(blob.data());
                for (int32_t k = 0; k < len && good; ++k) good = p[k] == static_cast<uint8_t>(k * 7 + 1);
            }
            return good;
        });
    }
};

// What a broadcast of `value` answers when every callback it reached
// answered value + 1: at least one reached.
bool broadcastAnswered(Parcel& rep, int32_t value) {
    if (rep.readExceptionCode() != 0) return false;
    // No answers at all is a failure, though 0 would equal 0 * (value + 1). Three answers to value
    // 5 must sum to 18.
    const int32_t answered = rep.readInt32();
    return answered >= 1 && rep.readInt32() == answered * (value + 1);
}

// The nested mode's callback: each broadcast it is called with makes a
// synchronous call back into the service from inside the callback: at
// depth 0 an ECHO, deeper a broadcast of one depth less (which calls this
// callback again).
class CallingBackCallback : public BBinder {
public:
    // Set before the callback is registered: from then on a broadcast from any client of the
    // service may reach it and use both fields.
    sp<IBinder> service;
    int32_t limit = 0;
    // Failures of the calls made from inside the callback. They do not show in its answer, so
    // nested adds them to the callers' own count.
    std::atomic<int> failed{0};

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        if (code != CB_VALUE) return BBinder::onTransact(code, data, reply, flags);
        if (!data.enforceInterface(String16(kCallbackToken))) return PERMISSION_DENIED;
        const int32_t value = data.readInt32();
        const int32_t depth = data.readInt32();
        Parcel req, rep;
        req.writeInterfaceToken(String16(kToken));
        // The value is the first field of both BROADCAST and ECHO, so it is written once, before
        // the branch.
        req.writeInt32(value);
        bool good;
        // With this callback alone registered, a broadcast of depth 2 leads to broadcasts of depth
        // 1 and 0 and then one ECHO. Each further callback of this kind multiplies every level:
        // two of them at depth 1 make 2 inner broadcasts and 4 ECHOs.
        if (depth > 0) {
            req.writeInt32(limit);
            req.writeInt32(depth - 1);
            good = service->transact(BROADCAST, req, &rep, 0) == OK && broadcastAnswered(rep, value);
        } else {
            req.writeInt64(7);
            req.writeString16(String16("back"));
            good = service->transact(ECHO, req, &rep, 0) == OK && rep.readExceptionCode() == 0 &&
                   rep.readInt32() == value && rep.readInt64() == 7;
        }
        if (!good) ++failed;
        // The answer is value + 1 even when the inner call failed, so the outer broadcast still
        // counts as answered.
        reply->writeNoException();
        reply->writeInt32(value + 1);
        return OK;
    }
};

// One caller thread of the nested mode: a held call (when HOLD), then
// broadcasts of DEPTH that reach this process's own callback (and those of
// other processes registered, each answering value + 1).
struct Broadcaster : CallerThread {
    int32_t limit = 0;
    int32_t depth = 0;
    void run() {
        // The call's index is the value sent, so successive calls of a thread expect different
        // sums and a reply to another call of that thread does not pass for this one.
        each([this](int32_t i) {
            Parcel req, rep;
            req.writeInterfaceToken(String16(kToken));
            req.writeInt32(i);
            req.writeInt32(limit);
            req.writeInt32(depth);
            return service->transact(BROADCAST, req, &rep, 0) == OK && broadcastAnswered(rep, i);
        });
    }
};

// One caller thread of the oneway mode: one-way calls (SLEEP 0), each
// counted good once sent.
struct OneWayCaller : CallerThread {
    void run() {
        each([this](int32_t) {
            Parcel data;
            data.writeInterfaceToken(String16(kToken));
            data.writeInt32(0);
            // There is no reply to read, so OK tells that the call was sent, not that the service
            // ran it.
            return service->transact(SLEEP, data, nullptr, IBinder::FLAG_ONEWAY) == OK;
        });
    }
};

// Runs what->run() on each thread and returns after all of them are joined, so `what` may live on
// the caller's stack. The ids returned are already joined; only their number is of use.
template <typename T>
std::vector<pthread_t> runThreads(T* what, int threads) {
    // Small stacks: a thousand callers fit a 32-bit address space.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // At 128 KiB, 1000 stacks take 125 MiB and the 4096 that main allows take 512 MiB.
    pthread_attr_setstacksize(&attr, 128 * 1024);
    std::vector<pthread_t> ids;
    for (int i = 0; i < threads; ++i) {
        pthread_t id;
        if (pthread_create(&id, &attr, [](void* p) -> void* {
                static_cast<T*>(p)->run();
                return nullptr;
            }, what) != 0) {
            // The threads already started are still joined, and the short list makes report return
            // 1.
            std::fprintf(stderr, "povatv_echo: thread %d of %d did not start\n", i + 1, threads);
            break;
        }
        ids.push_back(id);
    }
    pthread_attr_destroy(&attr);
    for (pthread_t id : ids) pthread_join(id, nullptr);
    return ids;
}

// Prints what the caller threads got: 0 when all `threads` started and no
// call failed.
int report(int ok, int failed, size_t started, int threads) {
    std::printf("ok %d failed %d\n", ok, failed);
    std::fflush(stdout);
    return failed == 0 && static_cast<int>(started) == threads ? 0 : 1;
}

// The callback is registered before the first thread starts, since a broadcast that reaches no
// callback counts as failed.
int nested(const char* name, int threads, int32_t calls, int32_t limit, int32_t depth, bool hold) {
    Broadcaster b;
    if (!b.connect(name)) return 1;
    b.calls = calls;
    b.limit = limit;
    b.depth = depth;
    b.hold = hold;
    sp<CallingBackCallback> cb = new CallingBackCallback;
    cb->service = b.service;
    cb->limit = limit;
    Parcel data, reply;
    data.writeInterfaceToken(String16(kToken));
    data.writeStrongBinder(cb);
    if (b.service->transact(REGISTER, data, &reply, 0) != OK || reply.readExceptionCode() != 0 ||
        reply.readInt32() != 1) {
        std::fprintf(stderr, "povatv_echo: service %s refused the callback\n", name);
        return 1;
    }
    const size_t started = runThreads(&b, threads).size();
    // The callback's failures include those met while serving other processes' broadcasts, so
    // failed can exceed the number of calls made here.
    return report(b.ok.load(), b.failed.load() + cb->failed.load(), started, threads);
}

int oneway(const char* name, int threads, int32_t calls) {
    OneWayCaller c;
    if (!c.connect(name)) return 1;
    c.calls = calls;
    const size_t started = runThreads(&c, threads).size();
    return report(c.ok.load(), c.failed.load(), started, threads);
}

int calls(const char* name, int threads, int32_t calls, int32_t len, bool hold) {
    Caller c;
    if (!c.connect(name)) return 1;
    c.calls = calls;
    c.len = len;
    c.hold = hold;
    const size_t started = runThreads(&c, threads).size();
    return report(c.ok.load(), c.failed.load(), started, threads);
}

}  // namespace

// The limits in this text repeat the tables in main, and 61440 is kMaxBlobOut; a changed bound has
// to be changed in both places.
const char kUsage[] =
    "usage: povatv_echo service NAME [THREADS] | client NAME | calls NAME THREADS CALLS LEN HOLD\n"
    "       | nested NAME THREADS CALLS LIMIT [DEPTH [HOLD]] | oneway NAME THREADS CALLS\n"
    "  service: serves the echo service NAME with at most THREADS (1 to 64) pool threads\n"
    "  client:  registers a callback with service NAME, prints \"registered\", waits to be killed\n"
    "  calls:   THREADS (1 to 4096) threads each make CALLS (1 to 100000) calls with LEN (1 to 61440)\n"
    "           bytes of reply, after one HOLD each when HOLD is 1; prints \"ok N failed M\"\n"
    "  nested:  registers a callback that calls the service back (a broadcast of one depth less, at\n"
    "           depth 0 an echo), then THREADS (1 to 4096) threads each make one HOLD (unless HOLD is 0)\n"
    "           and CALLS (1 to 100000) broadcasts of DEPTH (0 to 8, default 0), LIMIT (1 to 600000) ms\n"
    "           each; prints \"ok N failed M\"\n"
    "  oneway:  THREADS (1 to 4096) threads each make CALLS (1 to 100000) one-way calls; prints\n"
    "           \"ok N failed M\"\n";

// The calls, oneway and nested branches each return on their own; service and client share the
// code after them. A status of 0 or more from PositionalOnly ends the program with it.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "calls") == 0) {
        if (const int status = toolargs::PositionalOnly(argc, argv, kUsage, 6, 6); status >= 0) return status;
        unsigned long long v[4];
        const char* what[4] = {"THREADS", "CALLS", "LEN", "HOLD"};
        const unsigned long long top[4] = {4096, 100000, static_cast<unsigned long long>(kMaxBlobOut), 1};
        const unsigned long long bottom[4] = {1, 1, 1, 0};
        for (int i = 0; i < 4; ++i) {
            // The values start at argv[3], after the mode and NAME. The lower bound is tested only
            // once parsing has succeeded and filled v[i].
            if (!toolargs::ParseUnsigned(argv[3 + i], top[i], &v[i]) || v[i] < bottom[i])
                return toolargs::BadValue("povatv_echo", what[i], argv[3 + i], "out of range");
        }
        return calls(argv[2], static_cast<int>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]), v[3] == 1);
    }
    if (argc > 1 && std::strcmp(argv[1], "oneway") == 0) {
        if (const int status = toolargs::PositionalOnly(argc, argv, kUsage, 4, 4); status >= 0) return status;
        unsigned long long v[2];
        const char* what[2] = {"THREADS", "CALLS"};
        const unsigned long long top[2] = {4096, 100000};
        for (int i = 0; i < 2; ++i) {
            if (!toolargs::ParseUnsigned(argv[3 + i], top[i], &v[i]) || v[i] < 1)
                return toolargs::BadValue("povatv_echo", what[i], argv[3 + i], "out of range");
        }
        return oneway(argv[2], static_cast<int>(v[0]), static_cast<int32_t>(v[1]));
    }
    if (argc > 1 && std::strcmp(argv[1], "nested") == 0) {
        if (const int status = toolargs::PositionalOnly(argc, argv, kUsage, 5, 7); status >= 0) return status;
        // Holds the defaults for what is left out: DEPTH 0 and HOLD 1. The loop overwrites only
        // the argc - 3 values given, so argc 6 sets the first three and argc 8 all five.
        unsigned long long v[5] = {0, 0, 0, 0, 1};
        const char* what[5] = {"THREADS", "CALLS", "LIMIT", "DEPTH", "HOLD"};
        const unsigned long long top[5] = {4096, 100000, 600000, 8, 1};
        const unsigned long long bottom[5] = {1, 1, 1, 0, 0};
        for (int i = 0; i < argc - 3; ++i) {
            if (!toolargs::ParseUnsigned(argv[3 + i], top[i], &v[i]) || v[i] < bottom[i])
                return toolargs::BadValue("povatv_echo", what[i], argv[3 + i], "out of range");
        }
        return nested(argv[2], static_cast<int>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
                      static_cast<int32_t>(v[3]), v[4] == 1);
    }
    if (const int status = toolargs::PositionalOnly(argc, argv, kUsage, 2, 3); status >= 0) return status;
    const bool service_mode = std::strcmp(argv[1], "service") == 0;
    if (!service_mode && std::strcmp(argv[1], "client") != 0) return toolargs::Usage(kUsage, argv[1]);
    // The shared argument check allows a third argument for service's THREADS; client takes none.
    if (!service_mode && argc == 4) return toolargs::Usage(kUsage, argv[3]);
    unsigned long long threads = 0;
    if (argc == 4 && (!toolargs::ParseUnsigned(argv[3], 64, &threads) || threads == 0)) {
        return toolargs::BadValue("povatv_echo", "THREADS", argv[3], "1 to 64");
    }
    pbinder_start();
    // Without THREADS the pool keeps its own default limit.
    if (argc == 4) ProcessState::self()->setMaxThreads(static_cast<int32_t>(threads));
    if (service_mode) {
        const status_t st = defaultServiceManager()->addService(String16(argv[2]), new EchoService, false);
        if (st != OK) {
            std::fprintf(stderr, "povatv_echo: addService %s: %d\n", argv[2], st);
            return 1;
        }
        pbinder_serv();
    }
    if (std::strcmp(argv[1], "client") == 0) {
        sp<IBinder> service = defaultServiceManager()->getService(String16(argv[2]));
        if (!service) {
            std::fprintf(stderr, "povatv_echo: no service %s\n", argv[2]);
            return 1;
        }
        // This reference lasts as long as the process, because the loop below does not end.
        sp<IBinder> cb = new QuietCallback;
        Parcel data, reply;
        data.writeInterfaceToken(String16(kToken));
        data.writeStrongBinder(cb);
        if (service->transact(REGISTER, data, &reply, 0) != OK || reply.readExceptionCode() != 0 ||
            reply.readInt32() != 1) {
            std::fprintf(stderr, "povatv_echo: service %s refused the callback\n", argv[2]);
            return 1;
        }
        std::printf("registered\n");
        // Into a pipe stdout is fully buffered, and this process is killed rather than exiting, so
        // without the flush a waiting test would not see the line.
        std::fflush(stdout);
        // pause returns after a handled signal, hence the loop.
        for (;;) pause();
    }
    // Reached only in service mode, if pbinder_serv returns.
    return 2;
}
