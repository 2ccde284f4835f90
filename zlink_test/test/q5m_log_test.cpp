// The exported log functions: priorities, the kernel-log line, truncation.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ZlinkToolSettings.h"
#include "androidlog/sink.h"
#include "q5m_log.h"

namespace {

// Checks two logging paths: q5m_log, whose records are read back from the androidlog sink, and
// q5m_log_kmsg, which writes to the file named by zlink_tool_settings().kmsg_path. The fixture
// points that setting at a fresh temporary directory, so tests can compare the exact bytes
// written. The path is opened on the first write and the stream then stays open, so
// q5m_log_kmsg_reopen has to come before a switch to another file.
class KmsgLog : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/q5m_log_test.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir_ = tmpl;
    path_ = dir_ + "/kmsg";
    zlink_tool_settings().kmsg_path = path_;
    q5m_log_kmsg_reopen();
  }
  void TearDown() override {
    q5m_log_kmsg_reopen();
    zlink_tool_settings().kmsg_path.clear();
    unlink((dir_ + "/kmsg").c_str());
    // Only one test creates sub, so elsewhere these calls just fail, which is harmless. Files go
    // before directories because rmdir needs them empty.
    unlink((dir_ + "/sub/kmsg").c_str());
    rmdir((dir_ + "/sub").c_str());
    rmdir(dir_.c_str());
  }
  // Reads through a second stream while the logger's may still be open, so it sees only flushed
  // output. A missing file yields an empty string.
  std::string Written() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string dir_, path_;
};

TEST(AndroidLog, PriorityFollowsTheLevel) {
  const int expected[] = {6, 5, 4, 3, 2, 2, 2, 2};  // 0 error .. 4 verbose, above: verbose
  for (unsigned level = 0; level < 8; ++level) {
    androidlog::Clear();
    q5m_log(level, "tag", "line %u", level);
    auto lines = androidlog::Records();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(expected[level], lines[0].prio) << "level " << level;
    EXPECT_EQ("tag", lines[0].tag);
    EXPECT_EQ("line " + std::to_string(level), lines[0].text);
  }
}

TEST(AndroidLog, MessageIsPassedAsTextAndCut) {
  androidlog::Clear();
  q5m_log(2, "t", "%s", "100%d %s");
  q5m_log(2, "t", "%s", std::string(2000, 'm').c_str());
  auto lines = androidlog::Records();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("100%d %s", lines[0].text);
  EXPECT_EQ(std::string(1023, 'm'), lines[1].text);
}

TEST_F(KmsgLog, LineIsPrefixTagAndMessage) {
  const char* prefixes[] = {" E ", " W ", " I ", " D ", " V ", " V "};
  const unsigned levels[] = {0, 1, 2, 3, 4, 9};
  std::string expected;
  for (int i = 0; i < 6; ++i) {
    q5m_log_kmsg(levels[i], "tag", "msg %d", i);
    expected += std::string(prefixes[i]) + "tag::msg " + std::to_string(i);
  }
  EXPECT_EQ(expected, Written());  // no line end added, stream kept open
}

TEST_F(KmsgLog, ExactInfoLine) {
  q5m_log_kmsg(2, "tag", "msg");
  EXPECT_EQ(" I tag::msg", Written());
}

TEST_F(KmsgLog, PercentIsWrittenLiterally) {
  // The tag carries conversions too: used as part of a format, its %n would make printf write
  // through an argument that was never passed.
  q5m_log_kmsg(2, "t%s%n", "%s", "50%d %n %s");
  EXPECT_EQ(" I t%s%n::50%d %n %s", Written());
}

TEST_F(KmsgLog, LongTagAndMessageAreCutWithinTheLine) {
  const std::string tag(2000, 't'), msg(2000, 'm');
  q5m_log_kmsg(2, tag.c_str(), "%s", msg.c_str());
  // The limit covers the whole line: 3 prefix bytes leave room for 1020 of the tag, and the
  // separator and message drop out.
  EXPECT_EQ((" I " + tag).substr(0, 1023), Written());
  // Without this the next line would go to the unlinked file and Written() would find nothing.
  q5m_log_kmsg_reopen();
  unlink(path_.c_str());
  q5m_log_kmsg(2, "tag", "%s", msg.c_str());
  EXPECT_EQ((" I tag::" + msg).substr(0, 1023), Written());
}

TEST_F(KmsgLog, UnopenablePathWritesNothingAndIsTriedAgain) {
  const std::string sub = dir_ + "/sub";
  zlink_tool_settings().kmsg_path = sub + "/kmsg";
  q5m_log_kmsg(2, "a", "first");  // directory missing: nothing, no crash
  ASSERT_EQ(0, mkdir(sub.c_str(), 0700));
  // No reopen call comes between the two writes, so a failed open must not be remembered.
  q5m_log_kmsg(2, "b", "second");
  path_ = sub + "/kmsg";
  EXPECT_EQ(" I b::second", Written());
}

TEST(KmsgLogOff, EmptyPathOpensNothing) {
  zlink_tool_settings().kmsg_path.clear();
  q5m_log_kmsg_reopen();
  q5m_log_kmsg(0, "tag", "nowhere");  // must not touch the real kernel log
  SUCCEED();
}

}  // namespace
