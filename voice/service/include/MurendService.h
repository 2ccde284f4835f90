// The service itself: start-up in the system's order, then the polling loop
// that moves one 256-frame block at a time from the up ring through the
// processing object into the down ring. `main` runs it for ever; a test steps
// it one turn at a time through its settings' clock, sleep and stop hooks.
#pragma once
#include <cstdint>

#include "DumpBS.h"
#include "FirmwareLink.h"
#include "HostSettings.h"
#include "MurendPreset.h"
#include "PrtLog.h"
#include "QvdOwned.h"
#include "RingBuf.h"

// Block sizes in bytes, the backlog that makes a turn catch up, and the
// loop's timing.
constexpr int kBlockInBytes = kUpBlockBytes;
constexpr int kBlockOutBytes = kDownBlockBytes;
constexpr int kBacklogBytes = 30720;  // ten blocks
constexpr int kCatchUpPasses = 3;
constexpr uint32_t kLoopSleepUs = 1000;
constexpr int64_t kScheduleLimitUs = 20000;
constexpr int kUnlimitedFree = 0x7FFFFFFF;  // free space without a down ring

class MurendService {
 public:
  explicit MurendService(const HostSettings& settings);
  // Releases everything (the program never gets here; tests do).
  ~MurendService();
  MurendService(const MurendService&) = delete;
  MurendService& operator=(const MurendService&) = delete;

  // Start-up steps up to and including the priority raise. False after a
  // failure, which has been logged; the program then ends with status 0.
  bool StartUp();
  // One turn of the loop (command, passes or idle pass, sleep, timing check).
  void Turn();
  // Turns until the settings' stop hook says so (never when it is null).
  void Run();

  // One block through the processing object; the reference only while the
  // preset switches echo cancellation on.
  void Process(short* SrcBuf, short* RefBuf, short* DstBuf);

  // What the loop holds, for tests.
  PRTLOG* log() const { return V.get(); }
  RingBuf* up_ring() const { return up_ring_.get(); }
  RingBuf* down_ring() const { return down_ring_.get(); }
  MurendPreset* preset() const { return preset_.get(); }
  bool DumpOpen(int which) const;  // 0 wav, 1 4ch, 2 ref, 3 aec
  int last_pass_count() const { return passes_; }      // passes of the last turn
  uint64_t blocks_processed() const { return blocks_; }
  uint64_t blocks_idle() const { return idle_blocks_; }

 private:
  bool SwitchOn(const std::string& path) const;
  void Sleep() const { HostSleep(settings_, kLoopSleepUs); }
  void IdlePass(int valid_data, int free_size);
  void UpdateDumps();
  // A dump file, made in its directory as found at this moment.
  qvd::Owned<DumpBS> OpenDump(const std::string& path);
  void ProcessBlock();

  const HostSettings& settings_;
  qvd::Owned<PRTLOG> V;
  int audio_fd_ = -1;
  qvd::Owned<FirmwareLink> link_;
  qvd::Owned<MurendPreset> preset_;

  qvd::HeapBlock<short[]> non_interleave_buf_in;
  qvd::HeapBlock<short[]> dmic_4ch;
  qvd::HeapBlock<short[]> ref_temp;
  qvd::HeapBlock<short[]> aec_buf;
  qvd::HeapBlock<short[]> out_buf;

  qvd::Owned<RingBuf> up_ring_;
  qvd::Owned<RingBuf> down_ring_;
  qvd::Owned<DumpBS> dump_4ch_wav;
  qvd::Owned<DumpBS> dump_4ch;
  qvd::Owned<DumpBS> dump_ref;
  qvd::Owned<DumpBS> dump_aec;
  int loop_cnt = 0;
  bool first_loop = false;

  int passes_ = 0;
  uint64_t blocks_ = 0;
  uint64_t idle_blocks_ = 0;
};

// Start-up, then the loop until the stop hook ends it. Returns 0, as the
// program does after a start-up failure.
int MurendMain(const HostSettings& settings);
