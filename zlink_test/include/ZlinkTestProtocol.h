// The protocol of the companion's test service: its two classes and the
// commands each side sends. The link tests and the companion both keep it.
#pragma once

#include <cstdint>

constexpr uint32_t ZLNK_TEST_CLASS = 0x54455354;    // "TEST"
constexpr uint32_t ZLNK_TEST_CLASS_2 = 0x54455353;  // "TESS"

// Host -> companion.
constexpr uint32_t ZLNK_TEST_CMD_Values = 0x1001;          // value parameters answered
constexpr uint32_t ZLNK_TEST_CMD_Memrefs = 0x1002;         // memref parameters answered
constexpr uint32_t ZLNK_TEST_CMD_InvokeValues = 0x1003;    // companion invokes 0x1003
constexpr uint32_t ZLNK_TEST_CMD_InvokeMemrefs = 0x1004;   // companion invokes 0x1004
constexpr uint32_t ZLNK_TEST_CMD_CheckSendBuffer = 0x1005; // byte sum of received data
constexpr uint32_t ZLNK_TEST_CMD_FillRecvBuffer = 0x1006;  // companion writes data
constexpr uint32_t ZLNK_TEST_CMD_HighPrepare = 0x1009;
constexpr uint32_t ZLNK_TEST_CMD_HighFeedback = 0x100A;
constexpr uint32_t ZLNK_TEST_CMD_DelayAsync = 0x100B;
constexpr uint32_t ZLNK_TEST_CMD_HighRoundTrip = 0x100C;
constexpr uint32_t ZLNK_TEST_CMD_Sha256 = 0x100E;
constexpr uint32_t ZLNK_TEST_CMD_InvokeHighPriority = 0x100F;
constexpr uint32_t ZLNK_TEST_CMD_Accept = 0x1010;

// Companion -> host, in the high-priority tests.
constexpr uint32_t ZLNK_TEST_CMD_Delay = 0x1003;
constexpr uint32_t ZLNK_TEST_CMD_HighPriority = 0x1004;

// The fixed parameter words of 0x1001 / the 0x1003 invoke.
constexpr uint32_t ZLNK_TEST_VALUE_P0[2] = {0x54455355, 0x54455356};
constexpr uint32_t ZLNK_TEST_VALUE_P1[2] = {0x54455357, 0x54455358};
constexpr uint32_t ZLNK_TEST_ANSWER_P1[2] = {0x54455359, 0x5445535A};
constexpr uint32_t ZLNK_TEST_ANSWER_P2[2] = {0x5445535B, 0x5445535C};
// 0x1002 / the 0x1004 invoke: 16 words from 0x1004 in pieces of 2, 4, 4 and 6
// words; the 14 words of the last three pieces answer as 0x1035 onwards.
constexpr uint32_t ZLNK_TEST_MEMREF_FIRST = 0x1004;
constexpr uint32_t ZLNK_TEST_MEMREF_ANSWER_FIRST = 0x1035;
constexpr uint32_t ZLNK_TEST_MEMREF_SIZES[4] = {8, 16, 16, 24};
