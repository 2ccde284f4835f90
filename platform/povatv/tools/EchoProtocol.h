// The echo service's request codes (a test peer of the transport).
#pragma once
#include <cstdint>

namespace povatv_echo {

constexpr const char* kToken = "povatv.echo";
constexpr const char* kCallbackToken = "povatv.echo.callback";
// The largest blob BLOB_OUT answers with: 60 KiB, its reply within a frame.
constexpr int32_t kMaxBlobOut = 60 * 1024;

enum : uint32_t {
    ECHO = 1,        // int32, int64, String16 -> the same three back
    BLOB_OUT = 2,    // int32 len (1 to kMaxBlobOut) -> int32 len, blob (byte i = i*7+1), int32 0x5A5A5A5A,
                     //   int32 0x1234
    BLOB_IN = 3,     // int32 len, blob -> int32 sum of the bytes
    REGISTER = 4,    // binder -> int32 1 registered / 0 not
    UNREGISTER = 5,  // binder -> int32 1 / 0
    BROADCAST = 6,   // int32 value, int32 time limit ms, int32 depth -> int32 answered, int32 sum of answers
    COUNT = 7,       // -> int32 registered callbacks
    SLEEP = 8,       // int32 ms -> int32 ms
    CALLER = 9,      // -> int32 pid, int32 uid of the caller
    HOLD = 10,       // waits until RELEASE (at most 30 s) -> int32 1 released, 0 not
    RELEASE = 11,    // opens the latch HOLD waits on, for good -> int32 1
    KEEP = 12,       // int32 n, n binders -> int32 status of the first read that failed (0: none),
                     //   int32 binders kept in all (the service holds each one read until DROP)
    DROP = 13,       // -> int32 binders let go
    PASS = 14,       // int32 i, String16 name -> the i-th binder kept sent on to service name's KEEP:
                     //   int32 status of that call, int32 binders kept there (-1 when it failed)
    ASK = 15,        // int32 i -> CALLER on the i-th binder kept: int32 status, int32 pid, int32 uid
    COUNTS = 16,     // -> int32 HOLDs begun, int32 HOLDs ended, int32 BLOB_OUTs begun (since the start)
    FILL = 17,       // int32 n (a multiple of 4, 4 to 1 MiB) -> a reply of exactly n bytes of data: exception 0,
                     //   then words i = 1, 2, ... (a reply too large for a frame fails the call)
};

// Callback codes (the service calls them on a client's callback binder).
enum : uint32_t {
    CB_VALUE = 1,  // int32 value, int32 depth -> exception 0, int32 answer
};

}  // namespace povatv_echo
