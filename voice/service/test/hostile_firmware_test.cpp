// A hostile or broken firmware: each row breaks one shared word, checks that
// the host refuses it once in the log and touches nothing outside its
// mappings (AddressSanitizer would see it), then repairs the word and checks
// that the link works again.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "service_test_kit.h"

using servicetest::CountOf;
using servicetest::Harness;

namespace {
// Byte offsets of the shared 32-bit words: these four count from the start of a ring header, the
// kQ ones below from the start of the command queue.
constexpr uint32_t kBegin = 4, kSize = 8, kWr = 16, kRd = 32;
constexpr uint32_t kQNum = 8, kQR = 0, kQW = 4, kQUser = 20;

// Blocks flow both ways: the up ring gives a block, the down ring takes one.
bool Flows(Harness& h) {
  // One input block is 3072 bytes and comes out as 1024. A dropped ring counts as no flow, so a
  // case that resets `up` can pass only after its repair has brought the ring back.
  if (!h.up || !h.down) return false;
  const uint32_t down_before = h.fw.DownValid();
  uint8_t block[3072] = {};
  if (h.fw.WriteUp(block, 3072) != 3072) return false;
  // Taken after the write, so the gain of 3072 in the check below can only come from the host
  // consuming this block, not from room that was there before.
  const uint32_t up_free = h.fw.UpFree();
  h.Turn();
  return h.fw.UpFree() == up_free + 3072 && h.fw.DownValid() == down_before + 1024;
}

// Rings up and running.
void Start(Harness& h) {
  ASSERT_TRUE(h.Attach());
  h.fw.IssueInitUp();
  h.fw.IssueInitDown();
  h.Turns(2);
  ASSERT_TRUE(Flows(h));
  uint8_t sink[8192];
  // Flows leaves its 1024 output bytes in the down ring; they are drained so that each case starts
  // from an empty one.
  while (h.fw.ReadDown(sink, sizeof sink) > 0) {
  }
}

// The steps are std::function because the table mixes plain functions, captureless lambdas and the
// capturing closures of UpAt and DownRingOf.
struct HostileCase {
  const char* name;
  std::function<void(Harness&)> break_it;
  std::function<void(Harness&)> repair;
  const char* refusal;  // logged once while broken
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

void PokeUp(Harness& h, uint32_t off, uint32_t v) { h.fw.PokeRing(SimRingId::kUp, off, v); }
void PokeDown(Harness& h, uint32_t off, uint32_t v) { h.fw.PokeRing(SimRingId::kDown, off, v); }
// Repair rewrites the header words of a ring the host still holds; Reissue sends the init command
// again, for rows that dropped the ring or asked for a bad one.
void RepairUp(Harness& h) { h.fw.WriteRingHeader(SimRingId::kUp); }
void RepairDown(Harness& h) { h.fw.WriteRingHeader(SimRingId::kDown); }
void ReissueUp(Harness& h) { h.fw.IssueInitUp(); }
void ReissueDown(Harness& h) { h.fw.IssueInitDown(); }
void RestoreNum(Harness& h) { h.fw.PokeQueue(kQNum, 16); }
// Drops the up ring and asks for it again at `header`.
std::function<void(Harness&)> UpAt(uint32_t header) {
  // Captured by value, since the closure sits in the table long after UpAt has returned.
  return [header](Harness& h) {
    h.up.reset();
    h.fw.Issue(CMD_INIT_UPRING, header);
  };
}
// A ring whose header says `size` bytes at `base`; the header lies elsewhere.
std::function<void(Harness&)> DownRingOf(uint32_t base, uint32_t size) {
  return [base, size](Harness& h) {
    const uint32_t hdr = 0x00200C00;
    // The refusals print addresses without these top bits: base 0x1FFFF000 is stored as 0xBFFFF000
    // and logged as 0x1ffff000. That row's 0x2000 bytes would end at 0x20001000, past 0x20000000.
    h.fw.mem().Write32BE(hdr + kBegin, base | 0xA0000000u);
    h.fw.mem().Write32BE(hdr + kSize, size);
    // Both pointers sit at the base, which is in range, so the refusal can only be about the base
    // and size.
    h.fw.mem().Write32BE(hdr + kWr, base | 0xA0000000u);
    h.fw.mem().Write32BE(hdr + kRd, base | 0xA0000000u);
    h.fw.Issue(CMD_INIT_DOWNRING, hdr);
  };
}

// Each refusal is a substring that must occur exactly once, so it may stop before a value that
// depends on the layout. With 16 packets the valid indexes are 0 to 15, hence the rows that poke
// 16. The index repairs copy the other index (read at +0, write at +4), which leaves the queue
// empty.
const HostileCase kCases[] = {
    {"packet count 0", [](Harness& h) { h.fw.PokeQueue(kQNum, 0); h.fw.IssueInitUp(); }, RestoreNum,
     "command queue packet count 0 refused"},
    {"packet count negative", [](Harness& h) { h.fw.PokeQueue(kQNum, static_cast<uint32_t>(-5)); h.fw.IssueInitUp(); },
     RestoreNum, "command queue packet count -5 refused"},
    {"packet count past the cap", [](Harness& h) { h.fw.PokeQueue(kQNum, 100000); h.fw.IssueInitUp(); }, RestoreNum,
     "command queue packet count 100000 refused"},
    {"read index negative", [](Harness& h) { h.fw.PokeQueue(kQR, static_cast<uint32_t>(-1)); },
     [](Harness& h) { h.fw.PokeQueue(kQR, h.fw.mem().Read32(h.fw.layout().queue + 4)); },
     "command queue read index -1 refused"},
    {"read index at num", [](Harness& h) { h.fw.PokeQueue(kQR, 16); },
     [](Harness& h) { h.fw.PokeQueue(kQR, h.fw.mem().Read32(h.fw.layout().queue + 4)); },
     "command queue read index 16 refused"},
    // A write index the packets do not hold would never equal the read
    // index: every turn would take a stale packet.
    {"write index at num", [](Harness& h) { h.fw.PokeQueue(kQW, 16); },
     [](Harness& h) { h.fw.PokeQueue(kQW, h.fw.mem().Read32(h.fw.layout().queue)); },
     "command queue write index 16 refused"},
    {"unknown command types", [](Harness& h) { h.fw.Issue(7); h.fw.Issue(-1); h.fw.Issue(0x7FFFFFFF); },
     [](Harness&) {}, "type -1\n\n"},
    {"ring header address 0", UpAt(0), ReissueUp, "[up_ring]ring header address 0x0 refused"},
    {"ring header address all ones", UpAt(0xFFFFFFFFu), ReissueUp,
     "[up_ring]ring header address 0xffffffff refused"},
    {"ring header past the physical space", UpAt(0x1FFFFFF0u), ReissueUp,
     "[up_ring]ring header address 0x1ffffff0 refused"},
    {"ring header unaligned", UpAt(0x00200A06u), ReissueUp, "[up_ring]ring header address 0x200a06 refused"},
    {"ring size 0", DownRingOf(0x00500000, 0), ReissueDown, "[down_ring]ring of 0 bytes at 0x500000 refused"},
    {"ring size huge", DownRingOf(0x00500000, 0x7FFFFFFF), ReissueDown,
     "[down_ring]ring of 2147483647 bytes at 0x500000 refused"},
    {"ring past the physical space", DownRingOf(0x1FFFF000, 0x2000), ReissueDown,
     "[down_ring]ring of 8192 bytes at 0x1ffff000 refused"},
    {"write pointer below the ring", [](Harness& h) { PokeUp(h, kWr, h.fw.layout().up.base - 1); }, RepairUp,
     "[up_ring]ring write pointer"},
    {"write pointer at the limit",
     [](Harness& h) { PokeUp(h, kWr, (h.fw.layout().up.base + h.fw.layout().up.size) | 0xA0000000u); }, RepairUp,
     "[up_ring]ring write pointer"},
    {"read pointer far past the ring", [](Harness& h) { PokeDown(h, kRd, 0xBFFFFFFFu); }, RepairDown,
     "[down_ring]ring read pointer 0x1fffffff refused"},
    {"read pointer of the up ring at the limit",
     [](Harness& h) { PokeUp(h, kRd, h.fw.layout().up.base + h.fw.layout().up.size); }, RepairUp,
     "[up_ring]ring read pointer"},
    {"begin_addr changed", [](Harness& h) { PokeUp(h, kBegin, 0x00310000u); }, RepairUp, "[up_ring]ring moved to"},
    {"size grown", [](Harness& h) { PokeDown(h, kSize, 0x01000000u); }, RepairDown, "[down_ring]ring moved to"},
    {"size shrunk to tiny", [](Harness& h) { PokeUp(h, kSize, 3u); }, RepairUp, "[up_ring]ring moved to"},
};

class ServiceHostileFirmware : public ::testing::TestWithParam<HostileCase> {};

TEST_P(ServiceHostileFirmware, RefusedOnceThenResumes) {
  const HostileCase& c = GetParam();
  Harness h;
  Start(h);
  // Baseline with both rings up; the same count after the repair shows that refusing and remaking
  // a ring neither leaks nor loses a mapping.
  const int mappings = h.link->LiveMappings();
  c.break_it(h);
  // Six turns give the same bad word several chances to be logged, while exactly one line is
  // allowed.
  h.Turns(6);
  const std::string broken = h.Log();
  EXPECT_EQ(CountOf(broken, c.refusal), 1) << c.name;
  c.repair(h);
  uint8_t sink[65536];
  // Several turns let the host take a reissued command, and draining after each one keeps old
  // output from filling the down ring before Flows measures it.
  for (int i = 0; i < 4; ++i) {
    h.Turn();
    while (h.fw.ReadDown(sink, sizeof sink) > 0) {
    }
  }
  EXPECT_TRUE(Flows(h)) << c.name;
  EXPECT_EQ(h.link->LiveMappings(), mappings) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, ServiceHostileFirmware, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& i) {
                           std::string n = i.param.name;
                           // GoogleTest accepts only letters, digits and underscores here, and
                           // names must stay unique: two rows that differ only in punctuation
                           // would collide. The cast keeps isalnum defined for negative chars.
                           for (char& ch : n) ch = isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

TEST(ServiceHostileQueue, PacketArrayBeyondTheFirstMappingIsMapped) {
  SimLayout l;
  l.packets = 1000;  // 768 + 32000 bytes: far past the first page
  Harness h(l);
  ASSERT_TRUE(h.Attach());
  // 998 fillers and one init command make 999 packets for 1000 slots. The init command has 998 *
  // 32 = 31936 bytes of packets ahead of it, so reading it correctly needs the later pages.
  for (int i = 0; i < 998; ++i) ASSERT_TRUE(h.fw.Issue(CMD_CLOSE));
  ASSERT_TRUE(h.fw.IssueInitUp());
  cmd_packet p;
  for (int i = 0; i < 999; ++i) {
    ASSERT_EQ(h.link->cmd_queue_empty(), 0);
    ASSERT_EQ(h.link->cmd_queue_read(&p), 0);
  }
  // `p` still holds the last packet read, the init command.
  EXPECT_EQ(p.cmd_type, CMD_INIT_UPRING);
  EXPECT_EQ(static_cast<uint32_t>(p.cmd[0]), l.up.header);
  EXPECT_GE(h.link->MappedPackets(), 1000u);
}

TEST(ServiceHostileQueue, PacketArrayAddressWordIsNeverReadBack) {
  Harness h;
  ASSERT_TRUE(h.Attach());
  // The packet must still arrive intact, which it could not if the host followed this word to find
  // the array.
  h.fw.PokeQueue(kQUser, 0xDEADBEEF);
  ASSERT_TRUE(h.fw.IssueInitUp());
  cmd_packet p;
  ASSERT_EQ(h.link->cmd_queue_empty(), 0);
  ASSERT_EQ(h.link->cmd_queue_read(&p), 0);
  EXPECT_EQ(static_cast<uint32_t>(p.cmd[0]), h.fw.layout().up.header);
}

TEST(ServiceHostileQueue, UnmappableQueueAddressIsRefused) {
  Harness h;
  // Only the firmware side is started, without Attach, so the link holds no queue when the bad
  // addresses come.
  ASSERT_TRUE(h.fw.Start());
  // Only 256 bytes remain below 0x20000000, fewer than the 768 that precede the packets. The next
  // address is not a multiple of 4.
  EXPECT_EQ(h.link->cmd_queue_init(0x1FFFFF00u), -1);
  EXPECT_EQ(h.link->cmd_queue_init(0x00100F42u), -1);
  // After a refusal the link reports an empty queue and fails reads, and no partial mapping is
  // left behind.
  EXPECT_EQ(h.link->cmd_queue_empty(), 1);
  cmd_packet p;
  EXPECT_EQ(h.link->cmd_queue_read(&p), -1);
  EXPECT_EQ(h.link->LiveMappings(), 0);
}

TEST(ServiceHostileRings, ChangedGeometryUnmapsWhatWasMapped) {
  Harness h;
  Start(h);
  const std::string mem = h.settings.memory_device;
  const int maps_before = servicetest::MappingsOf(mem);
  // The size must change before the drop: an unmap that took its length from the shared header
  // would release the wrong range.
  PokeDown(h, kSize, 0x00100000u);
  h.fw.Issue(CMD_SUSPEND);  // drops the down ring while its size word lies
  h.Turns(2);
  EXPECT_EQ(h.down, nullptr);
  EXPECT_LT(servicetest::MappingsOf(mem), maps_before);
  RepairDown(h);
  ReissueDown(h);
  h.Turns(2);
  EXPECT_EQ(servicetest::MappingsOf(mem), maps_before);
}

TEST(ServiceHostileRings, ThousandCreateDropCyclesLeakNoMapping) {
  Harness h;
  Start(h);
  const int live = h.link->LiveMappings();
  const int maps = servicetest::MappingsOf(h.settings.memory_device);
  for (int i = 0; i < 1000; ++i) {
    // Every third turn makes the ring and the two after it drop it, so the second suspend finds
    // none. The first init (i = 0) and the reissue after the loop (i = 999 was an init) both
    // replace a live ring.
    ASSERT_TRUE(h.fw.Issue(i % 3 == 0 ? CMD_INIT_DOWNRING : CMD_SUSPEND, h.fw.layout().down.header));
    h.Turn();
    uint8_t sink[4096];
    while (h.fw.ReadDown(sink, sizeof sink) > 0) {
    }
  }
  ReissueDown(h);
  h.Turn();
  EXPECT_EQ(h.link->LiveMappings(), live);
  EXPECT_EQ(servicetest::MappingsOf(h.settings.memory_device), maps);
  EXPECT_TRUE(Flows(h));
}

TEST(ServiceAudioControl, RequestCarriesTheDriverRecord) {
  Harness h;
  ASSERT_TRUE(h.fw.Start());
  int fd = open(h.settings.audio_device.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  uint32_t q = 0;
  EXPECT_EQ(RequestQueueAddress(&h.audio, fd, &q), 0);
  EXPECT_EQ(q, h.fw.layout().queue);
  h.audio.fail = true;
  h.audio.fail_result = 5;
  // Cleared so that the address from the successful call cannot hide what the failing one leaves:
  // the driver's result 5 comes back and no address does.
  q = 0;
  EXPECT_EQ(RequestQueueAddress(&h.audio, fd, &q), 5);
  EXPECT_EQ(q, 0u);
  close(fd);
}
}  // namespace
