// The link leaves of the Zlink module with the companion's fault switch that
// breaks each, run through the console's leaf against the companion stand-in.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "CZlinkModule.h"
#include "TestCase.h"
#include "TestRoot.h"
#include "Util.h"
#include "functests_cases.h"

struct LeafCase {
    int row;
    const char* name;    // the leaf's menu name
    const char* banner;  // the link test's banner name
    const char* faults;  // the switch that flips the leaf to FAIL
};

inline std::ostream& operator<<(std::ostream& os, const LeafCase& c) { return os << c.row << "/" << c.faults; }

// Runs the leaf as the menu does; returns its result (0 PASS, 1 FAIL) and
// leaves what it printed in *out.
inline int RunLeaf(int row, std::string* out) {
    static const bool reportMade = (hvqp_test::Printed([] { printReport(); }), true);
    (void)reportMade;
    Case* leaf = CZlinkModule::GetInstance()->GetZlinkModuleTestList(row);
    if (!leaf) return -1;
    int rc = -1;
    *out = hvqp_test::Printed([&] { rc = leaf->Run(); });
    return rc;
}

// The link test's banner is there once, the other verdict's not at all (the
// report's own line follows it).
inline bool ShowsBanner(const std::string& out, const std::string& name, bool passed) {
    size_t at = out.find(Banner(name, passed));
    return at != std::string::npos && out.find(Banner(name, passed), at + 1) == std::string::npos &&
           out.find(Banner(name, !passed)) == std::string::npos;
}

// PASS with no switch set, FAIL under the case's switch, no session left
// open either way.
inline void LeafPassesThenFails(const LeafCase& c) {
    Case* leaf = CZlinkModule::GetInstance()->GetZlinkModuleTestList(c.row);
    ASSERT_NE(leaf, nullptr);
    EXPECT_STREQ(leaf->getName(), c.name);
    zlinkcomp::ScopedCompanion svc;
    ASSERT_TRUE(svc.ok());
    std::string out;
    EXPECT_EQ(RunLeaf(c.row, &out), 0) << out;
    EXPECT_TRUE(ShowsBanner(out, c.banner, true)) << out;
    EXPECT_EQ(SessionsLeft(svc), 0);
    ASSERT_TRUE(svc->SetFaults(c.faults));
    EXPECT_EQ(RunLeaf(c.row, &out), 1) << out;
    EXPECT_TRUE(ShowsBanner(out, c.banner, false)) << out;
    ASSERT_TRUE(svc->SetFaults("none"));
    EXPECT_EQ(SessionsLeft(svc), 0);
}
