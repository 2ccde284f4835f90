// Text-to-number conversion, the hex dump and the virtual clock.
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "ConsoleInput.h"
#include "HvqpOs.h"
#include "TestRoot.h"

using hvqp_test::Printed;

// Success returns 0 and stores the number; failure returns -1 and leaves the target alone. A
// leading blank passes but a trailing one fails, empty text gives 0, and base 7 reads "010" as 8,
// not 7.
TEST(StrToLong, ConvertsOnlyWholeNumbers) {
    struct Row {
        const char* text;
        uint8_t base;
        int result;
        long value;
    } rows[] = {
        {"1f", 16, 0, 31},   {"0x1f", 16, 0, 31}, {"010", 7, 0, 8},    {"010", 10, 0, 10},
        {"0x10", 0, 0, 16},  {" -5", 10, 0, -5},  {"v", 32, 0, 31},    {"", 10, 0, 0},
        {"12abc", 10, -1, -99}, {"12 ", 10, -1, -99}, {"w", 32, -1, -99}, {"8", 8, -1, -99},
        {"99999999999999999999", 10, -1, -99},
    };
    for (const Row& r : rows) {
        // No successful row expects -99, so finding it afterwards proves that a failed conversion
        // wrote nothing.
        long v = -99;
        EXPECT_EQ(_str_to_long(r.text, &v, r.base), r.result) << r.text << " base " << int(r.base);
        EXPECT_EQ(v, r.value) << r.text;
    }
}

TEST(DumpMem, TwentyBytesMakeTwoRows) {
    const unsigned char data[20] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J',
                                    'K', 'L', 'M', 'N', 'O', '\n', 'p', 'q', 0x00, 0xff};
    // The second row holds only 4 of 16 bytes, so 12 places show "--". Bytes 0a, 00 and ff appear
    // as dots in the text column.
    const char* golden =
        "------------------------------------------------------------\n"
        "ADDRESS   00 01 02 03 04 05 06 07   08 09 0A 0B 0C 0D 0E 0F \n"
        "------------------------------------------------------------\n"
        "00000000  41 42 43 44 45 46 47 48   49 4a 4b 4c 4d 4e 4f 0a    ABCDEFGHIJKLMNO.\n"
        "00000010  70 71 00 ff -- -- -- --   -- -- -- -- -- -- -- --    pq..\n"
        "------------------------------------------------------------\n";
    EXPECT_EQ(Printed([&] { dump_mem(data, 20); }), golden);
}

TEST(DumpMem, NothingToShowKeepsTheFrame) {
    const char* golden =
        "------------------------------------------------------------\n"
        "ADDRESS   00 01 02 03 04 05 06 07   08 09 0A 0B 0C 0D 0E 0F \n"
        "------------------------------------------------------------\n"
        "------------------------------------------------------------\n";
    EXPECT_EQ(Printed([] { dump_mem(nullptr, 0); }), golden);
}

TEST(VirtualClock, SleepsMoveTimeWithoutWaiting) {
    namespace os = hvqp::os;
    os::UseVirtualClock(true);
    struct timeval t0, t1;
    os::GetTimeOfDay(&t0);
    uint64_t m0 = os::MonotonicUs();
    os::Sleep(9);
    // 9 s plus 21 times 100000 us makes 11.1 s, the 11100000 us expected of both clocks.
    for (int i = 0; i < 21; ++i) os::Usleep(100000);
    os::GetTimeOfDay(&t1);
    EXPECT_EQ(os::MonotonicUs() - m0, 11100000u);
    // The microsecond part may go backwards: from 5.95 s to 17.05 s is 12000000 - 900000 =
    // 11100000.
    EXPECT_EQ((int64_t(t1.tv_sec) - t0.tv_sec) * 1000000 + (t1.tv_usec - t0.tv_usec), 11100000);
    EXPECT_EQ(os::RandomSeed(), 1u);
    // The switch outlives this test, so it is turned off again for those that follow.
    os::UseVirtualClock(false);
    EXPECT_FALSE(os::VirtualClock());
}

TEST(RootedPath, PutsAbsolutePathsUnderTheRoot) {
    EXPECT_EQ(hvqp::os::Path("/tmp/var/log/"), hvqp_test::TestRootPath() + "/tmp/var/log/");
}
