// The two secure-video-path cases: the first passes, the second fails.
#include <string>

#include <gtest/gtest.h>

#include "TestCase.h"
#include "TestRoot.h"
#include "UTSvpModule.h"

using hvqp_test::Printed;

// Checks the module's name and id, then runs both leaves and compares their texts, results and
// printed banners with the expected rows. The second row expects 1, so a failing result is the
// correct outcome there.
TEST(UTSvp, InitPassesAndDoNothingFails) {
    UTSvpModule* m = UTSvpModule::GetInstance();
    EXPECT_STREQ(m->getModuleUnitTestName(), "UTSvp Function Test");
    EXPECT_EQ(m->GetModuleId(), 70);
    const struct {
        const char* name;
        const char* description;
        const char* function;
        int result;
    } rows[] = {
        {"UTSvp Test init", "This case must be run first", "UTSvpTestCase1", 0},
        {"UTSvp Test do nothing", "This case is used for test AV1 play", "UTSvpTestCase2", 1},
    };
    for (size_t i = 0; i < 2; ++i) {
        TestCase* leaf = static_cast<TestCase*>(m->GetUnitTestList(i));
        ASSERT_NE(leaf, nullptr);
        EXPECT_STREQ(leaf->getName(), rows[i].name);
        EXPECT_STREQ(leaf->getDescription(), rows[i].description);
        // Starts at a value neither row expects, so a result that was never assigned cannot match.
        int rc = -1;
        std::string out = Printed([&] { rc = leaf->Run(); });
        EXPECT_EQ(rc, rows[i].result) << rows[i].name;
        // Position 0 means the banner must open the output; the match stops before the line
        // number, which is free to change.
        EXPECT_EQ(out.find(std::string("\x1b[1;31m UTSvpTestCase.cpp,") + rows[i].function + " ,"), 0u) << out;
    }
    // Index 2 is one past the last case and must give null.
    EXPECT_EQ(m->GetUnitTestList(2), nullptr);
}
