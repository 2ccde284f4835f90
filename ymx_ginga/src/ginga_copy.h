// Copying what the stack or a client hands over: texts are read only up to
// the field they are bound for and always stored with a terminator;
// enumeration fields are taken as the 32-bit words they are on the wire, so
// an out-of-range value from a peer is carried, not loaded as an enum.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies the first at most max_chars characters of src into dst (room for
// max_chars + 1) and terminates it; reads at most max_chars bytes of src,
// so src need not be terminated within them. Returns the length copied.
inline size_t ginga_copy_text(char* dst, const char* src, size_t max_chars) {
    const size_t n = strnlen(src, max_chars);
    memcpy(dst, src, n);
    dst[n] = '\0';
    return n;
}

// The 32-bit word of an enumeration field, without loading it as the enum.
template <typename E>
int32_t ginga_enum_word(const E& field) {
    static_assert(sizeof(E) == 4, "a 32-bit enumeration field");
    int32_t v;
    memcpy(&v, &field, sizeof v);
    return v;
}

// Stores a 32-bit word into an enumeration field as it came.
template <typename E>
void ginga_set_enum_word(E& field, int32_t v) {
    static_assert(sizeof(E) == 4, "a 32-bit enumeration field");
    memcpy(&field, &v, sizeof v);
}
