// UTF-16 text as the binder carries it (String16), and its UTF-8 view
// (String8) for logs and comparisons with plain C texts.
#pragma once
#include <string>

namespace pova_android {

class String16 {
public:
    String16() = default;
    String16(const char* utf8);                       // NOLINT: implicit like the framework's
    String16(const char16_t* units, size_t count) : m(units, count) {}
    explicit String16(std::u16string units) : m(std::move(units)) {}

    const char16_t* string() const { return m.c_str(); }
    size_t size() const { return m.size(); }
    const std::u16string& units() const { return m; }
    std::string toUtf8() const;

    bool operator==(const String16& o) const { return m == o.m; }
    bool operator!=(const String16& o) const { return m != o.m; }
    bool operator<(const String16& o) const { return m < o.m; }

private:
    std::u16string m;
};

class String8 {
public:
    String8() = default;
    String8(const char* text) : m(text ? text : "") {}  // NOLINT
    explicit String8(const String16& s) : m(s.toUtf8()) {}
    const char* string() const { return m.c_str(); }
    const char* c_str() const { return m.c_str(); }
    size_t length() const { return m.size(); }

private:
    std::string m;
};

}  // namespace pova_android
