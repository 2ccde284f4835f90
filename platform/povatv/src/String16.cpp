/*
 * Converts zero-terminated UTF-8 to the UTF-16 units held in m and back; neither direction reports
 * an error, and a stray or cut-off sequence or a lone surrogate comes out as U+FFFD.
 */
#include "povatv/String16.h"

namespace pova_android {

String16::String16(const char* utf8) {
    if (!utf8) return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        uint32_t c = *p;
        int extra = 0;
        if (c >= 0xF0 && c < 0xF8) { c &= 0x07; extra = 3; }
        else if (c >= 0xE0) { c &= 0x0F; extra = 2; }
        else if (c >= 0xC0) { c &= 0x1F; extra = 1; }
        else if (c >= 0x80) { c = 0xFFFD; }  // stray continuation byte
        ++p;
        for (int i = 0; i < extra; ++i) {
            // The terminator is no continuation byte either, so a cut-off sequence ends here
            // without reading past the string; the byte that broke it is left to start the next
            // character.
            if ((*p & 0xC0) != 0x80) { c = 0xFFFD; break; }
            c = (c << 6) | (*p & 0x3F);
            ++p;
        }
        if (c >= 0x10000 && c <= 0x10FFFF) {
            // U+1F600 leaves 0xF600 here: its high ten bits, 0x3D, give 0xD83D and its low ten,
            // 0x200, give 0xDE00.
            c -= 0x10000;
            m.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            m.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            m.push_back(static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c));
        }
    }
}

std::string String16::toUtf8() const {
    std::string out;
    for (size_t i = 0; i < m.size(); ++i) {
        uint32_t c = m[i];
        // A high surrogate joins only with a low one right after it; the check on i + 1 keeps one
        // in last place from reading past m.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < m.size() && m[i + 1] >= 0xDC00 && m[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (m[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace pova_android
