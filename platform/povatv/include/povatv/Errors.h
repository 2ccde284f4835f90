// Status codes of the framework's binder calls, numbered as the framework's
// clients expect them (the negative errno values of Linux, or the three
// distinguished low values).
#pragma once
#include <cstdint>

namespace pova_android {

typedef int32_t status_t;

enum : status_t {
    OK = 0,
    NO_ERROR = 0,
    UNKNOWN_ERROR = INT32_MIN,
    BAD_TYPE = INT32_MIN + 1,
    FAILED_TRANSACTION = INT32_MIN + 2,
    PERMISSION_DENIED = -1,
    NAME_NOT_FOUND = -2,
    WOULD_BLOCK = -11,
    NO_MEMORY = -12,
    ALREADY_EXISTS = -17,
    NO_INIT = -19,
    BAD_VALUE = -22,
    DEAD_OBJECT = -32,
    INVALID_OPERATION = -38,
    NOT_ENOUGH_DATA = -61,
    UNKNOWN_TRANSACTION = -74,
    BAD_INDEX = -75,
    TIMED_OUT = -110,
};

// Exception codes carried at the head of a reply.
enum : int32_t {
    EX_NONE = 0,
    EX_TRANSACTION_FAILED = -129,
};

}  // namespace pova_android
