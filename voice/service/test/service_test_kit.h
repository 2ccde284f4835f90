// Shared set-up of the host's tests: a temporary root holding every path of
// the settings, the simulated firmware on it, and a link attached to it.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <ftw.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "AudioControl.h"
#include "FirmwareLink.h"
#include "HostSettings.h"
#include "MicArrayLtMergeAPI.h"
#include "PrtLog.h"
#include "RingBuf.h"
#include "SimAudioControl.h"
#include "SimFirmware.h"

namespace servicetest {

class TempRoot {
 public:
  TempRoot() {
    char tmpl[] = "/tmp/murend-test-XXXXXX";
    const char* d = mkdtemp(tmpl);
    path = d ? d : "/tmp";
    for (const char* sub : {"/dev", "/vendor", "/vendor/corvane", "/tmp", "/tmp/var", "/tmp/var/log", "/data",
                            "/data/vendor"}) {
      mkdir((path + sub).c_str(), 0755);
    }
  }
  ~TempRoot() {
    nftw(path.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
  }
  std::string path;
};

// A private mount namespace for this process while the object lives (as
// root, where the system allows one): mounts made in it are seen by nobody
// else and go with it.
class PrivateMounts {
 public:
  PrivateMounts() {
    home_ = open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    cwd_ = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (home_ < 0 || cwd_ < 0 || unshare(CLONE_NEWNS) != 0) return;
    entered_ = true;
    ok_ = mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }
  ~PrivateMounts() {
    for (auto m = mounts_.rbegin(); m != mounts_.rend(); ++m) umount2(m->c_str(), MNT_DETACH);
    if (entered_) {
      EXPECT_EQ(setns(home_, CLONE_NEWNS), 0);
    }
    if (cwd_ >= 0) {
      EXPECT_EQ(fchdir(cwd_), 0);
    }
    for (int fd : {home_, cwd_})
      if (fd >= 0) close(fd);
  }
  bool ok() const { return ok_; }
  bool ReadOnlyBind(const std::string& dir) {
    return Add(dir, mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                        mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0);
  }
  bool Tmpfs(const std::string& dir, const char* options) {
    return Add(dir, mount("tmpfs", dir.c_str(), "tmpfs", 0, options) == 0);
  }
  bool Unmount(const std::string& dir) {
    if (umount2(dir.c_str(), 0) != 0) return false;
    mounts_.pop_back();
    return true;
  }

 private:
  bool Add(const std::string& dir, bool mounted) {
    if (mounted) mounts_.push_back(dir);
    return mounted;
  }
  int home_ = -1, cwd_ = -1;
  bool entered_ = false, ok_ = false;
  std::vector<std::string> mounts_;
};

// The log without the "[HH:MM:SS] " stamp that starts each of its lines.
inline std::string Unstamped(const std::string& log) {
  auto stamp = [&](size_t at) {
    if (at + 11 > log.size() || log[at] != '[' || log[at + 9] != ']' || log[at + 10] != ' ') return false;
    for (size_t k : {1, 2, 4, 5, 7, 8})
      if (log[at + k] < '0' || log[at + k] > '9') return false;
    return log[at + 3] == ':' && log[at + 6] == ':';
  };
  std::string out;
  size_t at = 0;
  while (at < log.size()) {
    if (stamp(at)) at += 11;
    const size_t end = log.find('\n', at);
    const size_t next = end == std::string::npos ? log.size() : end + 1;
    out.append(log, at, next - at);
    at = next;
  }
  return out;
}

inline std::string ReadFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Each text stands in the log as often as its count says.
inline void ExpectCounts(const std::string& log, const std::vector<std::pair<std::string, int>>& counts) {
  for (const auto& c : counts) EXPECT_EQ(CountOf(log, c.first), c.second) << c.first;
}

// Lines of /proc/self/maps that belong to the memory file: a mapping leak or
// an unmapping of the wrong length shows here.
inline int MappingsOf(const std::string& file) {
  std::ifstream f("/proc/self/maps");
  std::string line;
  int n = 0;
  while (std::getline(f, line)) n += line.find(file) != std::string::npos ? 1 : 0;
  return n;
}

inline void PutWord(std::vector<uint8_t>* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A preset file: header (module 1, `control`), a first record of identifier
// `first_id` (version `version`, 4 microphones, 2 references, configuration
// word 0 of 9, dereverberation words as `dervb`), then one 4-byte record per
// entry of `records`. `size_fix` is added to the header's size word.
inline std::vector<uint8_t> PresetBytes(UINT version, const std::vector<std::pair<UINT, INT>>& records,
                                        const DERVBCLt_PROP& dervb = DERVBCLt_PROP{}, UINT control = 1,
                                        UINT first_id = 0, int size_fix = 0) {
  std::vector<uint8_t> b;
  PutWord(&b, 1 | (control << 8));
  for (int i = 0; i < 3; ++i) PutWord(&b, 0);
  MicArrayLtInitParamHost first = {};
  first.MicArrayLtVersion = version;
  first.ProcessMicNum_1 = 4;
  first.ProcessMicNum_2 = 4;
  first.ProcessSpkNum_1 = 2;
  first.Configuration[kCfgAecType] = 9;
  first.DervbCPara = dervb;
  PutWord(&b, first_id);
  PutWord(&b, sizeof first);
  const uint8_t* f = reinterpret_cast<const uint8_t*>(&first);
  b.insert(b.end(), f, f + sizeof first);
  for (const auto& r : records) {
    PutWord(&b, r.first);
    PutWord(&b, 4);
    PutWord(&b, static_cast<uint32_t>(r.second));
  }
  const uint32_t size = static_cast<uint32_t>(static_cast<int>(b.size()) - 16 + size_fix);
  std::memcpy(&b[4], &size, 4);
  return b;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

// A temporary root holding the settings' paths, the simulated firmware on it
// and the audio stand-in the settings point at.
struct SimBoard {
  explicit SimBoard(const SimLayout& layout = SimLayout())
      : settings(RootedHostSettings(root.path)), fw(settings.memory_device, settings.audio_device, layout) {
    settings.audio_control = &audio;
  }
  std::string Log() const { return ReadFile(settings.log_file); }

  TempRoot root;
  HostSettings settings;
  SimAudioControl audio;
  SimFirmware fw;
};

// A monotonic clock that stands still: a refusal repeated within one test
// is throttled however slowly the machine runs the test.
inline int64_t StillMonoUs() { return 1000000; }

// Firmware, audio stand-in, log and link on one temporary root.
struct Harness : SimBoard {
  explicit Harness(const SimLayout& layout = SimLayout()) : SimBoard(layout) {
    log.reset(new PRTLOG(settings.log_file.c_str(), nullptr, kLogRotateBytes, StillMonoUs));
    link.reset(new FirmwareLink(settings, log.get()));
  }
  ~Harness() { DropRings(); }

  // Lays out the firmware and maps the queue as the service does at start-up.
  bool Attach() {
    if (!fw.Start()) return false;
    int fd = open(settings.audio_device.c_str(), O_RDWR);
    if (fd < 0) return false;
    uint32_t q = 0;
    int r = RequestQueueAddress(&audio, fd, &q);
    close(fd);
    return r == 0 && link->cmd_queue_init(q) == 0;
  }
  void DropRings() {
    up.reset();
    down.reset();
  }
  // One turn as the loop makes it: a command, then one block each way when
  // the rings allow it.
  void Turn() {
    TakeCommand(link.get(), &up, &down);
    if (up) {
      up->RefreshReadWritePtr();
      if (up->ValidBytesToRead() >= 3072 && up->ReadToBuffer(block_in, 3072) == 0) up->AddRingReadBytes(3072);
    }
    if (down) {
      down->RefreshReadWritePtr();
      if (down->FreeBytesForWrite() >= 1024 && down->WriteFromBuffer(block_out, 1024) == 0)
        down->AddRingWriteBytes(1024);
    }
  }
  void Turns(int n) {
    for (int i = 0; i < n; ++i) Turn();
  }
  std::unique_ptr<PRTLOG> log;
  std::unique_ptr<FirmwareLink> link;
  std::unique_ptr<RingBuf> up;
  std::unique_ptr<RingBuf> down;
  unsigned char block_in[3072] = {};
  unsigned char block_out[1024] = {};
};

}  // namespace servicetest
