// A program started with Q5M_STANDIN_SCENARIO gets that scenario from its
// first call on, without any call of the control interface.
#include <gtest/gtest.h>

#include "q5mhal/q5m_hal.h"

TEST(EnvScenarioTest, FileNamedByTheEnvironmentApplies) {
  EXPECT_EQ(Q5M_NHAL_VFE_HDMI_Open(), -1);
  EXPECT_EQ(Q5M_NHAL_VFE_HDMI_Open(), 0);
  EXPECT_EQ(Q5M_NHAL_VFE_HDMI_GetRxPortCnt(), 2);
}
