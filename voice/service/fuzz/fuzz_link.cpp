// Fuzzes the host's handling of the command queue and the ring headers: the
// input is a list of writes into the simulated shared memory, each followed by
// one turn of the link code (command step, refresh, one block each way).
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "FirmwareLink.h"
#include "RingBuf.h"
#include "SimAudioControl.h"
#include "SimFirmware.h"

namespace {
struct World {
  World() {
    char tmpl[] = "/tmp/murend-fuzz-XXXXXX";
    root = mkdtemp(tmpl);
    mkdir((root + "/dev").c_str(), 0755);
    settings = RootedHostSettings(root);
    fw = new SimFirmware(settings.memory_device, settings.audio_device);
    if (!fw->Start()) abort();
    log = new PRTLOG(nullptr);
    link = new FirmwareLink(settings, log);
    if (link->cmd_queue_init(fw->layout().queue) != 0) abort();
  }
  void Turn() {
    TakeCommand(link, &up, &down);
    unsigned char block[3072];
    if (up) {
      up->RefreshReadWritePtr();
      if (up->ValidBytesToRead() >= 3072 && up->ReadToBuffer(block, 3072) == 0) up->AddRingReadBytes(3072);
    }
    if (down) {
      down->RefreshReadWritePtr();
      std::memset(block, 0x5A, 1024);
      if (down->FreeBytesForWrite() >= 1024 && down->WriteFromBuffer(block, 1024) == 0)
        down->AddRingWriteBytes(1024);
    }
  }
  void Reset() {
    up.reset();
    down.reset();
    fw->Start();
  }
  std::string root;
  HostSettings settings;
  SimFirmware* fw;
  PRTLOG* log;
  FirmwareLink* link;
  std::unique_ptr<RingBuf> up;
  std::unique_ptr<RingBuf> down;
};

uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World w;
  w.Reset();
  const int baseline = w.link->LiveMappings();
  for (size_t at = 0; at + 6 <= size && at < 6 * 256; at += 6) {
    const uint8_t op = data[at] % 9, arg = data[at + 1];
    const uint32_t v = Word(data + at + 2);
    switch (op) {
      case 0: w.fw->PokeQueue((arg % 6) * 4u, v); break;
      case 1: w.fw->Issue(static_cast<int8_t>(arg), v); break;
      case 2: w.fw->IssueInitUp(); break;
      case 3: w.fw->IssueInitDown(); break;
      case 4: w.fw->PokeRing(SimRingId::kUp, (arg % 16) * 4u, v); break;
      case 5: w.fw->PokeRing(SimRingId::kDown, (arg % 16) * 4u, v); break;
      case 6: {
        uint8_t buf[4096];
        std::memset(buf, arg, sizeof buf);
        w.fw->WriteUp(buf, v % sizeof buf);
        w.fw->ReadDown(buf, v % sizeof buf);
        break;
      }
      case 7: w.fw->Issue(CMD_SUSPEND); break;
      default: {
        // a packet word written in place, behind the queue's back
        const uint32_t pkt = w.fw->layout().queue + 768 + (arg % 16) * 32u + ((arg >> 4) % 8) * 4u;
        w.fw->mem().Write32(pkt, v);
        break;
      }
    }
    w.Turn();
  }
  w.up.reset();
  w.down.reset();
  if (w.link->LiveMappings() != baseline) abort();  // a mapping leaked
  return 0;
}
