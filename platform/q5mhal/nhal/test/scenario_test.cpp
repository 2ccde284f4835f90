// Scenario parsing: outcome sequences per function, "*N" repeats, state keys,
// refused lines.
#include <cstdio>

#include "sandbox.h"

namespace {

using ScenarioTest = Sandbox;

struct SeqCase {
  const char* value;
  std::vector<int> results;  // of successive Q5M_NHAL_VPQ_Initialize calls
};

TEST_F(ScenarioTest, OutcomeSequences) {
  const SeqCase cases[] = {
      {"-1", {-1, -1, -1, -1}},            // a last item holds for ever
      {"-1*2", {-1, -1, 0, 0}},            // ... unless it carries *N
      {"ok*2, -3", {0, 0, -3, -3}},
      {"5, ok, 7*1", {5, 0, 7, 0}},        // a middle item counts once
      {"ok", {0, 0, 0, 0}},
      {"fail*1", {-1, 0, 0, 0}},
  };
  for (const SeqCase& c : cases) {
    q5m_standin_reset();
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VPQ_Initialize", c.value), 0) << c.value;
    // Four calls run past the end of the list: for "ok*2, -3", calls 0 and 1 use up the repeat,
    // call 2 takes -3 and call 3 shows that it holds.
    for (size_t i = 0; i < c.results.size(); ++i)
      EXPECT_EQ(Q5M_NHAL_VPQ_Initialize(), c.results[i]) << c.value << " call " << i;
  }
}

TEST_F(ScenarioTest, RefusesUnknownKeysAndMalformedValues) {
  const char* bad[][2] = {{"Q5M_NHAL_NoSuchFunction", "-1"}, {"hdmi.7.cable", "1"},
                          {"Q5M_NHAL_VPQ_Open", "-1*0"},     {"Q5M_NHAL_VPQ_Open", "*3"},
                          {"Q5M_NHAL_VPQ_Open", "1,,2"},     {"null", "sometimes"},
                          {"root", "relative/dir"},          {"Q5M_NHAL_VFE_HDMI_Open", "banana"},
                          {"Q5M_NHAL_VPQ_Open", "ok, 7x*2"}};
  // The pairs cover an unknown function and port, a zero repeat, a repeat without a value, an
  // empty item, unknown words, a relative root and trailing characters after a number.
  for (auto& kv : bad) EXPECT_EQ(q5m_standin_set(kv[0], kv[1]), -1) << kv[0] << " = " << kv[1];
  // A refused line changes nothing: the function keeps its normal behaviour.
  EXPECT_EQ(Q5M_NHAL_VFE_HDMI_Open(), 0);
  EXPECT_EQ(q5m_standin_set("Q5M_NHAL_VPQ_Open", "ok, fail, null, 0x10*2"), 0);
  EXPECT_EQ(q5m_standin_set("hdmi.3.cable", "0*2, 1"), 0);
  EXPECT_EQ(q5m_standin_set("hdmi.timing", "none"), 0);
}

TEST_F(ScenarioTest, LoadsLinesFromTextAndFile) {
  std::string path = root_ + "/scenario.txt";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The comment and the blank line must be accepted too, since the load has to return 0.
  fputs("# bring-up fails once\nQ5M_NHAL_VFE_HDMI_Initialize = -1*1\n\nhdmi.2.cable = 0\n", f);
  fclose(f);
  ASSERT_EQ(q5m_standin_load_file(path.c_str()), 0);
  EXPECT_EQ(Q5M_NHAL_VFE_HDMI_Initialize(), -1);
  EXPECT_EQ(Q5M_NHAL_VFE_HDMI_Initialize(), 0);
  // 9 is neither of the expected states, so a call that left st unwritten would be noticed.
  uint8_t st = 9;
  EXPECT_EQ(Q5M_NHAL_VFE_HDMI_GetConnectionState(2, &st), 0);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(Q5M_NHAL_VFE_HDMI_GetConnectionState(1, &st), 0);
  EXPECT_EQ(st, 1);  // other ports keep the default cable
  EXPECT_EQ(q5m_standin_load("Q5M_NHAL_VPQ_Open = 3\nno equals sign\n"), -1);
  EXPECT_EQ(Q5M_NHAL_VPQ_Open(), 3);  // the good line still applies
}

TEST_F(ScenarioTest, TimingSequencePerPort) {
  ASSERT_EQ(q5m_standin_set("hdmi.1.timing", "none*2, 1280x720"), 0);
  ASSERT_EQ(Q5M_NHAL_VFE_HDMI_Connect(1), 0);
  Q5M_HAL_VFE_HDMI_TIMING_INFO_T t;
  const uint16_t widths[] = {0, 0, 1280, 1280};
  for (uint16_t w : widths) {
    // Each query takes one step of the sequence: two without a signal, then 1280x720, which holds.
    ASSERT_EQ(Q5M_NHAL_VFE_HDMI_GetPortTimingInfo(1, &t), 0);
    EXPECT_EQ(t.active_w, w);
    EXPECT_EQ(t.active_h, w ? 720 : 0);
  }
  // A port that is not connected shows no signal.
  ASSERT_EQ(Q5M_NHAL_VFE_HDMI_GetPortTimingInfo(0, &t), 0);
  EXPECT_EQ(t.active_w, 0);
}

TEST_F(ScenarioTest, PointerResultCanBeNull) {
  Q5M_HAL_PANEL_CONFIG_PARAMETER_T* p = Q5M_NHAL_Panel_GetPanelConfigParameter();
  ASSERT_NE(p, nullptr);
  // Reading the name at byte 96 also pins its place in the record.
  EXPECT_STREQ(reinterpret_cast<const char*>(p) + 96, "JX4X_PANEL_55");
  ASSERT_EQ(q5m_standin_set("Q5M_NHAL_Panel_GetPanelConfigParameter", "null"), 0);
  EXPECT_EQ(Q5M_NHAL_Panel_GetPanelConfigParameter(), nullptr);
}

}  // namespace
