// The service registry's side of the transport: the services this process
// added, the connections it makes to other processes' services (one per
// service, kept while something here uses it), and the service records of
// frames, reached when they are read.
//
// Bounds on what a peer's frames make this process create on its behalf:
// a connection to a service passed on in a record (a descriptor and a reader
// thread) counts against the process that sent the record, its uid, and
// all senders together; beyond them the record reads as NO_MEMORY.
#pragma once
#include <cstdint>
#include <string>

#include "povatv/Binder.h"
#include "povatv/Parcel.h"

namespace povatv_internal {

constexpr int kMaxPassedOnPerProcess = 16;
constexpr int kMaxPassedOnPerUid = 32;
constexpr int kMaxPassedOn = 64;

// The binder a service record names: this process's own service when the
// owner is this process, else a proxy over the connection to the service,
// made (bounded, 1 s) only when the process serving the name now is the
// owner the sender knew. DEAD_OBJECT when it is not or is gone, NO_MEMORY
// past a bound or when no reader thread can start; each logged.
pova_android::status_t reachServiceRecord(const pova_android::Parcel::ServiceRecord& record,
                                          pova_android::sp<pova_android::IBinder>* out);

// The binder this process added as service name; null when it added none.
pova_android::sp<pova_android::IBinder> localService(const std::string& name);

}  // namespace povatv_internal
