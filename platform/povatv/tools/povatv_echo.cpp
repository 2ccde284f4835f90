// Test peer of the binder transport, in a process of its own.
//   povatv_echo service NAME [THREADS]
//                              registers the echo service NAME and serves it
//                              (with at most THREADS pool threads)
//   povatv_echo client NAME    registers a callback with service NAME, prints
//                              "registered" and waits to be killed
#include <unistd.h>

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

class EchoService : public BBinder {
protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        if (code < ECHO || code > ASK) return BBinder::onTransact(code, data, reply, flags);
        if (!data.enforceInterface(String16(kToken))) return PERMISSION_DENIED;
        reply->writeNoException();
        switch (code) {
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
                const int32_t len = data.readInt32();
                if (len <= 0 || len > 60000) break;
                reply->writeInt32(len);
                Parcel::WritableBlob blob;
                if (reply->writeBlob(static_cast<size_t>(len), &blob) != OK) break;
                // More fields after the blob before it is filled: the
                // address must stay good.
                reply->writeInt32(0x5A5A5A5A);
                uint8_t* p = static_cast<uint8_t*>(blob.data());
                for (int32_t i = 0; i < len; ++i) p[i] = static_cast<uint8_t>(i * 7 + 1);
                reply->writeInt32(0x1234);
                blob.release();
                break;
            }
            case BLOB_IN: {
                const int32_t len = data.readInt32();
                Parcel::ReadableBlob blob;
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
                ScopedCallTimeout scope(limit);
                int32_t answered = 0, sum = 0;
                const int n = mCallbacks.beginBroadcast();
                for (int i = 0; i < n; ++i) {
                    sp<IBinder> cb = mCallbacks.getBroadcastItem(i);
                    if (!cb) continue;
                    Parcel req, rep;
                    req.writeInterfaceToken(String16(kCallbackToken));
                    req.writeInt32(value);
                    req.writeInt32(depth);
                    cb->transact(CB_VALUE, req, &rep, 0);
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
                if (ms > 0 && ms < 60000) usleep(static_cast<useconds_t>(ms) * 1000);
                reply->writeInt32(ms);
                break;
            }
            case CALLER:
                reply->writeInt32(IPCThreadState::self()->getCallingPid());
                reply->writeInt32(IPCThreadState::self()->getCallingUid());
                break;
            case HOLD:
                reply->writeInt32(mLatch.wait(std::chrono::seconds(30)) ? 1 : 0);
                break;
            case RELEASE:
                mLatch.open();
                reply->writeInt32(1);
                break;
            case KEEP: {
                const int32_t n = data.readInt32();
                status_t failed = OK;
                std::lock_guard<std::mutex> lk(mKeptLock);
                for (int32_t i = 0; i < n && i < 64; ++i) {
                    sp<IBinder> b;
                    const status_t st = data.readStrongBinder(&b);
                    if (st != OK && failed == OK) failed = st;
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
                    std::lock_guard<std::mutex> lk(mKeptLock);
                    gone.swap(mKept);
                }
                const int32_t n = static_cast<int32_t>(gone.size());
                gone.clear();
                reply->writeInt32(n);
                break;
            }
            case PASS: {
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
        }
        return OK;
    }

private:
    sp<IBinder> kept(int32_t i) {
        std::lock_guard<std::mutex> lk(mKeptLock);
        return i >= 0 && static_cast<size_t>(i) < mKept.size() ? mKept[static_cast<size_t>(i)] : nullptr;
    }

    RemoteCallbackList mCallbacks;
    // The latch requests are held on, so a test decides how many are in
    // flight.
    Latch mLatch;
    // Binders held for KEEP until DROP.
    std::mutex mKeptLock;
    std::vector<sp<IBinder>> mKept;
};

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

}  // namespace

const char kUsage[] =
    "usage: povatv_echo service NAME [THREADS] | client NAME\n"
    "  service: serves the echo service NAME with at most THREADS (1 to 64) pool threads\n"
    "  client:  registers a callback with service NAME, prints \"registered\", waits to be killed\n";

int main(int argc, char** argv) {
    if (const int status = toolargs::PositionalOnly(argc, argv, kUsage, 2, 3); status >= 0) return status;
    const bool service_mode = std::strcmp(argv[1], "service") == 0;
    if (!service_mode && std::strcmp(argv[1], "client") != 0) return toolargs::Usage(kUsage, argv[1]);
    if (!service_mode && argc == 4) return toolargs::Usage(kUsage, argv[3]);
    unsigned long long threads = 0;
    if (argc == 4 && (!toolargs::ParseUnsigned(argv[3], 64, &threads) || threads == 0)) {
        return toolargs::BadValue("povatv_echo", "THREADS", argv[3], "1 to 64");
    }
    pbinder_start();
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
        std::fflush(stdout);
        for (;;) pause();
    }
    return 2;
}
