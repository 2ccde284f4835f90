// What the video modules' tests share: the operator's answers on standard
// input and the stand-in HAL library's journal, without process ids and the
// family prefix.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <q5mhal/q5m_standin.h>

#include "Api_vsc_Misc.h"
#include "HvqpOs.h"
#include "TestRoot.h"

namespace video_test {

// A fresh start: virtual clock, the stand-in under the test root with its
// defaults, the helpers' start-of-run state.
inline void Fresh() {
    hvqp::os::UseVirtualClock(true);
    q5m_standin_set_root(hvqp_test::TestRootPath().c_str());
    q5m_standin_reset();
    Api_vsc_ResetState();
}

// Feeds the reads of standard input from this text.
inline void Answer(const char* text) {
    std::string file = hvqp_test::TestRootPath() + "/answers";
    FILE* f = fopen(file.c_str(), "w");
    fputs(text, f);
    fclose(f);
    ASSERT_TRUE(freopen(file.c_str(), "r", stdin));
}

// "VSC_Connect(wid=0, ...) = 0", leaving out the HDMI timing reads when told to.
inline std::vector<std::string> Calls(bool withReads = true) {
    std::vector<std::string> out;
    for (const std::string& l : q5m_standin_journal()) {
        std::string c = l.substr(l.find(' ') + 1);
        if (c.compare(0, 9, "Q5M_NHAL_") == 0) c = c.substr(9);
        if (!withReads && c.find("GetPortTimingInfo") != std::string::npos) continue;
        out.push_back(c);
    }
    return out;
}

// The names of those calls.
inline std::vector<std::string> Names(bool withReads = true) {
    std::vector<std::string> out;
    for (const std::string& c : Calls(withReads)) out.push_back(c.substr(0, c.find('(')));
    return out;
}

inline size_t CallCount(const std::string& name) {
    size_t n = 0;
    for (const std::string& c : Names()) n += c == name;
    return n;
}

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace video_test
