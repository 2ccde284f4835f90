// Storage-device records that clients send: only logged.
#pragma once
#include <cstdint>

// The number of storage records a request may hand on: its record count,
// cut to what a blob of blob_len bytes holds (a count of 0 or less stays as
// it is; the function then logs nothing per record).
int ginga_storage_records_in_blob(int size, int32_t blob_len);
