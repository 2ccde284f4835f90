// The clock tracking test against a register file played by a recording
// shell: the rate arithmetic, the command lines, and the drift lines in
// virtual time.
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CZlinkModule.h"
#include "HvqpOs.h"
#include "StcRegisterShell.h"
#include "TestCase.h"
#include "TestRoot.h"
#include "TestText.h"
#include "ZlinkTestCase.h"

using hvqp_test::CountOf;
using hvqp_test::Printed;
using hvqp_test::TestRootPath;

namespace {

// Keeps every command and plays the register file: `echo "A V" > file`
// writes, `echo "A" > file` selects, `cat file` reads the selected register.
// Read values come from per-register queues (the last value stays).
class RegisterFile : public StcRegisterShell {
public:
    int Run(const std::string& command) override {
        commands.push_back(command);
        unsigned a = 0, v = 0;
        char close = 0;
        if (sscanf(command.c_str(), "echo \"0x%x 0x%x%c", &a, &v, &close) == 3 && close == '"') {
            written[a] = v;
        } else if (sscanf(command.c_str(), "echo \"0x%x%c", &a, &close) == 2 && close == '"') {
            selected = a;
        }
        return 0;
    }
    bool ReadLine(const std::string& command, std::string* line) override {
        commands.push_back(command);
        ++reads;
        if (reads == failPipeAt) return false;
        if (reads == garbageAt) {
            *line = "garbage";
            return true;
        }
        std::vector<uint32_t>& q = values[selected];
        uint32_t v = q.empty() ? 0 : q.front();
        if (q.size() > 1) q.erase(q.begin());
        char text[80];
        snprintf(text, sizeof text, "reg addr = 0x%x , val = 0x%" PRIx32, selected, v);
        *line = text;
        return true;
    }
    std::vector<std::string> commands;
    std::map<unsigned, unsigned> written;
    std::map<unsigned, std::vector<uint32_t>> values;
    unsigned selected = 0;
    int reads = 0, failPipeAt = -1, garbageAt = -1;
};

// Feeds the test's reads from this text.
void Typed(const std::string& text) {
    static std::string file;
    file = TestRootPath() + "/typed";
    std::ofstream(file) << text;
    ASSERT_TRUE(freopen(file.c_str(), "r", stdin));
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class StcTracking : public testing::Test {
protected:
    void SetUp() override {
        hvqp::os::UseVirtualClock(true);
        SetStcRegisterShell(&file);
    }
    void TearDown() override { SetStcRegisterShell(nullptr); }
    // The writes of one register, in order.
    std::vector<std::string> Writes(const char* address) {
        std::vector<std::string> out;
        const std::string prefix = std::string("echo \"") + address + " ";
        for (const std::string& c : file.commands)
            if (c.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c.substr(prefix.size(), c.find('"', prefix.size()) - prefix.size()));
        return out;
    }
    std::string Target() const { return " > '" + TestRootPath() + "//sys//crt//register'"; }
    RegisterFile file;
};

TEST_F(StcTracking, DownAfterResetAndItsCommandLines) {
    Typed("3\n2\n5\n");
    bool left = false;
    std::string out = Printed([&] { left = TestFunc_STC_Tracking(); });
    EXPECT_TRUE(left);
    const std::string t = Target();
    std::vector<std::string> group = {
        "echo \"0x4A583401 0x0\"" + t, "echo \"0xB8000474 0x00003D03\"" + t, "echo \"0xB8000480 0x58200016\"" + t,
        "echo \"0xB8000480 0x58200017\"" + t, "echo \"0x4A583400 0x0\"" + t,
        "echo \"0x4A583401 0x0\"" + t, "echo \"0xB8000474 0x07F63C03\"" + t, "echo \"0xB8000480 0x58200016\"" + t,
        "echo \"0xB8000480 0x58200017\"" + t, "echo \"0x4A583400 0x0\"" + t};
    EXPECT_EQ(file.commands, group);
    EXPECT_NE(out.find("\x1b[1;32mSpeed = 0\x1b[m\n-----------Speed Reset-----------\n"), std::string::npos) << out;
    EXPECT_NE(out.find("input:0x07F63C03\n\x1b[1;32mSpeed = -10\x1b[m\n-----------Speed Down-----------\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(CountOf(out, "\n1 -> speed Up\n2 -> speed Down\n3 -> speed Reset To 90K\n4 -> Show STC diff per second\n"
                         "5 -> Exit\ninput:"),
              3u);
    // Nothing widens the register file's mode.
    for (const std::string& c : file.commands) EXPECT_EQ(c.find("chmod"), std::string::npos) << c;
}

TEST_F(StcTracking, TwoHundredFivePressesCarryIntoTheIntegerPart) {
    // Reference: from a reset the fraction climbs by 10 per press while it
    // stays below 2048; the press that would reach it clears it and raises
    // the integer part.
    Typed("3\n" + Repeat("1\n", 205) + "2\n5\n");
    std::string out = Printed([] { TestFunc_STC_Tracking(); });
    std::vector<std::string> rate = Writes("0xB8000474");
    ASSERT_EQ(rate.size(), 207u);
    char expect[32];
    for (int k = 1; k <= 204; ++k) {
        snprintf(expect, sizeof expect, "0x%08X", (10u * k) << 16 | 61u << 8 | 3u);
        ASSERT_EQ(rate[k], expect) << k;
    }
    EXPECT_EQ(rate[204], "0x07F83D03");  // F = 2040
    EXPECT_EQ(rate[205], "0x00003E03");  // F = 0, I = 62
    EXPECT_EQ(rate[206], "0x07F63D03");  // down from F = 0: F = 2038, I = 61
    EXPECT_NE(out.find("Speed = 2050\x1b[m\n-----------Speed UP-----------\n"), std::string::npos);
    EXPECT_NE(out.find("Speed = 2040\x1b[m\n-----------Speed Down-----------\n"), std::string::npos);
}

TEST_F(StcTracking, OtherChoicesAndEndOfInput) {
    // 0, 6 and a word that is no number show the menu again; end of input
    // leaves as 5 does.
    Typed("0\n6\nx\n");
    bool left = false;
    std::string out = Printed([&] { left = TestFunc_STC_Tracking(); });
    EXPECT_TRUE(left);
    EXPECT_EQ(CountOf(out, "5 -> Exit\ninput:"), 4u);
    EXPECT_TRUE(file.commands.empty());
}

TEST_F(StcTracking, LeafRecordsPass) {
    Typed("5\n");
    Case* leaf = CZlinkModule::GetInstance()->GetZlinkModuleTestList(26);
    ASSERT_NE(leaf, nullptr);
    int rc = -1;
    Printed([&] { rc = leaf->Run(); });
    EXPECT_EQ(rc, 0);
}

// Register values as functions of the virtual seconds since the first read.
typedef uint32_t (*Counter)(uint64_t us);
uint32_t Stc90010(uint64_t us) { return uint32_t(0xFFFF0000u + 90010u * us / 1000000u); }  // wraps at once
uint32_t Stc89991(uint64_t us) { return uint32_t(89991u * us / 1000000u); }
uint32_t StcFull(uint64_t us) { return uint32_t(0xFFFFFFFFull * (us / 1000000u)); }
uint32_t Ref90000(uint64_t us) { return uint32_t(5u + 90000u * us / 1000000u); }
uint32_t RefStuck(uint64_t) { return 777u; }
uint32_t RefOne(uint64_t us) { return uint32_t(1u + us / 1000000u); }

class TimedRegisters : public RegisterFile {
public:
    bool ReadLine(const std::string& command, std::string* line) override {
        uint64_t now = hvqp::os::MonotonicUs();
        if (reads == 0) start = now;
        Counter f = selected == 0xb8014f38 ? stc : ref;
        values[selected] = {f(now - start)};
        return RegisterFile::ReadLine(command, line);
    }
    Counter stc = nullptr, ref = nullptr;
    uint64_t start = 0;
};

// Independent reference: the ratio in 64-bit integers, floored, capped to int.
std::string DriftLine(uint64_t dStc, uint64_t dRef) {
    if (dRef == 0) return "stc_diff: reference counter did not advance";
    uint64_t q = dStc * 90000u / dRef;
    if (q > 0x7FFFFFFFu) q = 0x7FFFFFFFu;
    return "stc_diff=" + std::to_string(q);
}

struct DriftCase {
    const char* name;
    Counter stc, ref;
    int failPipeAt, garbageAt;  // read (from 1) whose pipe fails / whose line is garbage; -1 none
    std::vector<std::string> lines;
};

std::vector<std::string> Times(const std::string& line, int n) { return std::vector<std::string>(n, line); }
std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const DriftCase kDrift[] = {
    {"fast", Stc90010, Ref90000, -1, -1, Times(DriftLine(90010, 90000), 9)},
    {"slow", Stc89991, Ref90000, -1, -1, Times(DriftLine(89991, 90000), 9)},
    {"stuck", Stc90010, RefStuck, -1, -1, Times(DriftLine(90010, 0), 9)},
    {"extreme", StcFull, RefOne, -1, -1, Times(DriftLine(0xFFFFFFFFu, 1), 9)},
    // A lost sample: the next line spans two seconds, with the same ratio.
    {"pipe", Stc90010, Ref90000, 3, -1, Then({"open /sys/crt/register fail"}, Times(DriftLine(2 * 90010, 2 * 90000), 8))},
    {"garbage", Stc90010, Ref90000, -1, 4, Then({"read /sys/crt/register fail"}, Times(DriftLine(90010, 90000), 8))},
};

class Drift : public StcTracking, public testing::WithParamInterface<DriftCase> {
protected:
    void SetUp() override {
        StcTracking::SetUp();
        SetStcRegisterShell(&timed);
    }
    TimedRegisters timed;
};

TEST_P(Drift, OneLineASecondForNineSeconds) {
    const DriftCase& c = GetParam();
    timed.stc = c.stc;
    timed.ref = c.ref;
    timed.failPipeAt = c.failPipeAt;
    timed.garbageAt = c.garbageAt;
    Typed("4\n5\n");
    const uint64_t before = hvqp::os::MonotonicUs();
    std::string out = Printed([] { TestFunc_STC_Tracking(); });
    const uint64_t spent = hvqp::os::MonotonicUs() - before;
    EXPECT_GE(spent, 9000000u);  // virtual time: nine seconds and a little
    EXPECT_LT(spent, 9100000u);
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        l = l.substr(l.compare(0, 6, "input:") == 0 ? 6 : 0);  // the first comes right after the prompt
        if (l.compare(0, 8, "stc_diff") == 0 || l.find("/sys/crt/register fail") != std::string::npos) lines.push_back(l);
    }
    EXPECT_EQ(lines, c.lines) << out;
    // Unlock first, lock last; each sample selects and reads the STC, then the
    // reference counter.
    const std::vector<std::string>& cmd = timed.commands;
    ASSERT_GE(cmd.size(), 6u);
    EXPECT_EQ(cmd.front(), "echo \"0x4A583401 0x0\"" + Target());
    EXPECT_EQ(cmd.back(), "echo \"0x4A583400 0x0\"" + Target());
    EXPECT_EQ(cmd[1], "echo \"0xb8014f38\"" + Target());
    EXPECT_EQ(cmd[2], "cat '" + TestRootPath() + "/sys/crt/register'");
    EXPECT_EQ(cmd[3], "echo \"0xB801B6B8\"" + Target());
    EXPECT_EQ(cmd[4], cmd[2]);
    EXPECT_EQ(timed.reads, c.failPipeAt > 0 ? 19 : 20);  // a failed STC read skips the reference's
}

INSTANTIATE_TEST_SUITE_P(Stc, Drift, testing::ValuesIn(kDrift),
                         [](const testing::TestParamInfo<DriftCase>& i) { return std::string(i.param.name); });

// The real shell: the root's path, blanks and quotes included, stays one word.
TEST(StcShell, CommandsReachTheRegisterFileUnderAnAwkwardRoot) {
    hvqp::os::UseVirtualClock(true);
    const std::string root = TestRootPath() + "/r o'ot $(touch pwned)";
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/sys").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/sys/crt").c_str(), 0755), 0);
    hvqp::os::SetRoot(root);
    SetStcRegisterShell(nullptr);
    Typed("3\n5\n");
    Printed([] { TestFunc_STC_Tracking(); });
    hvqp::os::SetRoot(TestRootPath());
    std::ifstream f(root + "/sys/crt/register");
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_EQ(text.str(), "0x4A583400 0x0\n");  // the lock, written last
    struct stat st;
    EXPECT_NE(stat("pwned", &st), 0);
    EXPECT_NE(stat((TestRootPath() + "/pwned").c_str(), &st), 0);

    StcRealShell sh;
    std::string line = "x";
    EXPECT_TRUE(sh.ReadLine("printf 'first\\nsecond\\n'", &line));
    EXPECT_EQ(line, "first");
    EXPECT_TRUE(sh.ReadLine("cat '" + root + "/missing' 2>/dev/null", &line));
    EXPECT_EQ(line, "");
}

}  // namespace
