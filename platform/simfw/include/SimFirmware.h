// Simulated audio DSP firmware: lays out the command queue and the two sample
// rings in the physical-memory file, publishes the queue address to the audio
// control stand-in, issues commands, fills the up ring and drains the down
// ring from the firmware's side, and can write any value into any header word.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "PhysMemFile.h"

struct SimRing {
  uint32_t header;  // physical address of the 64-byte header
  uint32_t base;    // data area
  uint32_t size;
};

// Defaults: nothing page-aligned, ring sizes that are not multiples of a block.
struct SimLayout {
  uint32_t queue = 0x00100F40;  // packet array crosses into the next page
  int32_t packets = 16;
  SimRing up = {0x00200A04, 0x00300123, 3072 * 20 + 1000};
  SimRing down = {0x00200B08, 0x00400077, 1024 * 20 + 300};
  uint32_t top_bits = 0xA0000000;  // set on every address word written (0: clear)
};

enum class SimRingId { kUp, kDown };

class SimFirmware {
 public:
  SimFirmware(const std::string& mem_path, const std::string& audio_path, const SimLayout& layout = SimLayout());

  // Creates the memory file when needed, writes queue and ring headers, and
  // publishes the queue address.
  bool Start();
  const SimLayout& layout() const { return layout_; }
  const PhysMemFile& mem() const { return mem_; }

  // Command queue (firmware side). False when the queue is full.
  bool Issue(int32_t type, uint32_t arg0 = 0);
  bool IssueInitUp() { return Issue(3, layout_.up.header); }
  bool IssueInitDown() { return Issue(0, layout_.down.header); }
  bool QueueDrained() const;  // the service took every packet

  // Hostile writes. Queue words are little-endian host values at `off` from
  // the queue start; ring words are given as the value and stored big-endian.
  void PokeQueue(uint32_t off, uint32_t value) const;
  void PokeRing(SimRingId ring, uint32_t off, uint32_t value) const;
  uint32_t PeekRing(SimRingId ring, uint32_t off) const;  // byte-swapped back
  // Rewrites a ring header from the layout (repairs what PokeRing broke),
  // pointers at the ring start unless `keep_pointers`.
  void WriteRingHeader(SimRingId ring, bool keep_pointers = false) const;

  // A firmware restart: the rings laid out again (with new geometry when
  // given), both headers rewritten with their pointers at the ring start, and
  // both ring commands issued again. Data not yet taken is lost, as on the
  // board. False when the queue could not take both commands.
  bool Restart(const SimRing* up = nullptr, const SimRing* down = nullptr);
  int restarts = 0;  // how many so far

  // Up ring: bytes the firmware may still write; writes `n` bytes (less when
  // full) and advances wr_ptr. Returns the bytes written.
  uint32_t UpFree() const;
  uint32_t WriteUp(const uint8_t* data, uint32_t n) const;
  // Down ring: bytes waiting; reads up to `n` and advances rd_ptr unless the
  // reader is stalled.
  uint32_t DownValid() const;
  uint32_t ReadDown(uint8_t* out, uint32_t n) const;
  bool stall_reader = false;

 private:
  const SimRing& Ring(SimRingId r) const { return r == SimRingId::kUp ? layout_.up : layout_.down; }
  uint32_t Ptr(const SimRing& r, uint32_t off) const;  // masked pointer
  bool PointersInRing(const SimRing& r) const;
  void SetPtr(const SimRing& r, uint32_t off, uint32_t phys) const;

  std::string mem_path_, audio_path_;
  SimLayout layout_;
  PhysMemFile mem_;
};

// 256-frame, 6-channel, 16-bit sources for the up ring.
class SimSource {
 public:
  virtual ~SimSource() {}
  // Next frame of 6 samples (host order); false at the end.
  virtual bool Next(int16_t frame[6]) = 0;
};

// Sample = channel << 12 | frame & 0xFFF: channel and frame readable from the
// high and the low byte, so swapped channels or bytes show at once.
class CounterSource : public SimSource {
 public:
  bool Next(int16_t frame[6]) override;
  static int16_t Sample(uint32_t frame, int channel) {
    return static_cast<int16_t>((channel << 12) | (frame & 0xFFF));
  }
  uint32_t frame = 0;
};

// A 6-channel 16-bit 16 kHz WAV file.
class WavSource : public SimSource {
 public:
  // False when the file is missing or unreadable, cut short (its data chunk
  // promises more than the file holds) or not such a WAV file; *why (when
  // given) then says which, with the system's reason.
  bool Open(const std::string& path, std::string* why = nullptr);
  bool Next(int16_t frame[6]) override;
  bool AtEnd() const { return at_ + 6 > samples_.size(); }
  uint64_t frames() const { return samples_.size() / 6; }

 private:
  std::vector<int16_t> samples_;
  size_t at_ = 0;
};

// Writes whole frames (big-endian, as the firmware does) into the up ring while
// there is room, at most `max_frames`. Returns the frames written.
uint32_t PumpUp(const SimFirmware& fw, SimSource& src, uint32_t max_frames);

// Streams a source into the up ring on the firmware's clock: slots of
// `period` seconds, each with `slot_frames` frames due at its start (a period
// of 0: whatever the ring takes, no slots). What the ring cannot take waits
// in the source and goes out, in order, as soon as there is room: no frame is
// skipped. A slot is late when the ring was full at the last pump in it,
// with frames due still waiting; a slot in which the firmware did not pump at
// all (a busy machine) is not judged: nothing was seen of the ring then.
class UpStream {
 public:
  // `total`: the frames the source holds (UINT64_MAX for an endless one).
  UpStream(SimSource& src, double period, uint32_t slot_frames, uint64_t total = UINT64_MAX)
      : src_(src), period_(period), slot_frames_(slot_frames), total_(total) {}
  // At `t` seconds since streaming began (never going back): judges the
  // slot that ended, then writes what is due and fits. Returns the frames
  // written.
  uint32_t Pump(const SimFirmware& fw, double t);
  uint64_t sent() const { return sent_; }
  uint64_t late_slots() const { return late_; }
  // Frames due by the last Pump that have not gone out (an endless source
  // without slots has none due).
  uint64_t waiting() const { return period_ <= 0 && total_ == UINT64_MAX ? 0 : Due(slot_) - sent_; }
  bool done() const { return sent_ >= total_; }

 private:
  uint64_t Due(uint64_t slot) const;  // frames due by the start of `slot`, at most `total`
  SimSource& src_;
  double period_;
  uint32_t slot_frames_;
  uint64_t total_;
  uint64_t sent_ = 0, late_ = 0, slot_ = 0;
  bool ring_full_ = false;  // at the last pump, frames due waited for room
};

// Collects the down ring's 2-channel big-endian frames into a WAV file.
// Every write, flush and close is checked: the first that fails is kept
// (error()), and nothing more is written.
class DownWavSink {
 public:
  // False (errno set) when the file cannot be made.
  bool Open(const std::string& path);
  ~DownWavSink();
  // Drains what the down ring holds (whole frames). Returns bytes taken.
  uint32_t Drain(const SimFirmware& fw);
  // False when any write, flush or the close failed; the cut file is then
  // removed (while its name still means the regular file Open made).
  bool Close();
  // The system's error number of the first write, flush or close that
  // failed; 0 while all went through.
  int error() const { return err_; }
  // After a failed Close: the system's reason the cut file is still there,
  // or 0.
  int drop_error() const { return drop_err_; }

 private:
  void WriteHeader();
  void Check(bool ok);
  FILE* f_ = nullptr;
  uint32_t data_bytes_ = 0;
  int err_ = 0;
  int drop_err_ = 0;
  std::string path_;
  bool regular_ = false;
  uint64_t dev_ = 0, ino_ = 0;
};
