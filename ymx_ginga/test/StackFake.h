// Test access to the fake Ginga stack the bridge opened, and the bridge's
// state between tests.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "gingastack/ginga_fake.h"
#include "povatv/fake_tv.h"
#include "ymx_ginga/ginga_load.h"
#include "ymx_ginga/ginga_log.h"
#include "ymx_ginga/ginga_state.h"

namespace stackfake {

inline void* lib() { return dlopen("libginga_sp_client.so", RTLD_LAZY); }

inline std::vector<std::string> journal() {
    std::vector<std::string> lines;
    void* h = lib();
    if (!h) return lines;
    auto fn = reinterpret_cast<ginga_fake_journal_fn>(dlsym(h, "ginga_fake_journal"));
    if (!fn) return lines;
    std::string buf(fn(nullptr, 0) + 1, '\0');
    fn(&buf[0], buf.size());
    std::istringstream in(buf.c_str());
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

inline std::vector<std::string> journalMatching(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : journal())
        if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
}

inline void clear() {
    if (void* h = lib())
        if (auto fn = reinterpret_cast<ginga_fake_clear_fn>(dlsym(h, "ginga_fake_clear"))) fn();
}

inline void setResult(const char* name, int r) {
    if (void* h = lib())
        if (auto fn = reinterpret_cast<ginga_fake_set_result_fn>(dlsym(h, "ginga_fake_set_result"))) fn(name, r);
}

inline int emit(const char* which) {
    void* h = lib();
    auto fn = h ? reinterpret_cast<ginga_fake_emit_fn>(dlsym(h, "ginga_fake_emit")) : nullptr;
    return fn ? fn(which) : -2;
}

// An address as the fake writes it.
template <typename P>
std::string hx(P p) {
    char b[32];
    snprintf(b, sizeof b, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(reinterpret_cast<const void*>(p)));
    return b;
}

// File-log texts (each message reaches the file log once), in order.
inline std::vector<std::string> fileLog() {
    std::vector<std::string> out;
    for (const povatv_fake::LogRecord& r : povatv_fake::logRecords())
        if (r.sink == povatv_fake::kFileLog) out.push_back(r.text);
    return out;
}

inline bool logged(const std::string& text, int level) {
    for (const povatv_fake::LogRecord& r : povatv_fake::logRecords())
        if (r.sink == povatv_fake::kFileLog && r.text == text && r.level == level) return true;
    return false;
}

// Unloads whatever an earlier test left and starts from a clean platform.
inline void freshStart() {
    ginga_unload();
    povatv_fake::reset();
    clear();
}

}  // namespace stackfake
