// Records that cross to the firmware, the driver and the preset file: their
// sizes and offsets are asserted where they are declared; these tests pin the
// parts a static_assert cannot see.
#include <gtest/gtest.h>

#include <cstring>

#include "MicArrayLtMergeAPI.h"
#include "ParamParser.h"
#include "ShmLayout.h"

TEST(ServiceLayout, ParamCtrlBitFieldsFollowTheFileWord) {
  const unsigned char bytes[16] = {0x01, 0x02, 0x34, 0x12, 0x10, 0, 0, 0};
  ParamCtrl c;
  std::memcpy(&c, bytes, sizeof c);
  EXPECT_EQ(c.mod, 1u);
  EXPECT_EQ(c.cmd, 2u);
  EXPECT_EQ(c.resv, 0x1234u);
  EXPECT_EQ(c.size, 16u);
}

TEST(ServiceLayout, AddressFormMasksAndMarks) {
  // 0xA... and 0x0... top bits give the same address; writes carry 0xA0000000.
  EXPECT_EQ(AddrFromRing(endian_transfer(0xA0123456u)), 0x00123456u);
  EXPECT_EQ(AddrFromRing(endian_transfer(0x00123456u)), 0x00123456u);
  EXPECT_EQ(AddrFromRing(endian_transfer(0xFFFFFFFFu)), 0x1FFFFFFFu);
  EXPECT_EQ(endian_transfer(AddrToRing(0x00123456u)), 0xA0123456u);
  EXPECT_EQ(endian_transfer_16bits(0x1234), 0x3412);
}

TEST(ServiceLayout, RequestCodeAndRecordSizes) {
  EXPECT_EQ(kQueueAddressRequest, 0x80046107u);
  EXPECT_EQ(sizeof(cntl_info_t), 12u);
  EXPECT_EQ(sizeof(cmd_packet), 32u);
  EXPECT_EQ(sizeof(RBUF_HEADER), 64u);
  EXPECT_EQ(sizeof(MicArrayLtInitParamHost), 200u);
  EXPECT_EQ(sizeof(LtMicArrayVer), 4u);
}
