// Shared memory with the audio DSP firmware: mappings of physical memory and
// the command queue. Every word the firmware writes is outside input: a value
// the code cannot use is refused, logged once with the value, and the link
// resumes when the firmware repairs it. Nothing outside a mapping is touched.
#pragma once
#include <cstdint>

#include "HostSettings.h"
#include "PrtLog.h"
#include "ShmLayout.h"

// Largest queue mapping: the packet array must fit it.
constexpr uint32_t kQueueMapCap = 64u * 1024u;
constexpr uint32_t kQueueMapBytes = 344;  // first mapping of the queue

class FirmwareLink {
 public:
  // `log` (not null) receives every message; `settings` must outlive the link.
  FirmwareLink(const HostSettings& settings, PRTLOG* log);
  // Releases the queue mapping and the memory device (the service never does).
  ~FirmwareLink();
  FirmwareLink(const FirmwareLink&) = delete;
  FirmwareLink& operator=(const FirmwareLink&) = delete;

  // Maps [phyAddress, phyAddress + bufferSize) shared, read-write, and stores
  // the mapped address of phyAddress. 0 on success; -1 (nothing stored) when
  // the memory device cannot be opened (the open is tried again on the next
  // mapping, its failure logged once), the range leaves the physical space or
  // what the device can back (a regular file: its size; a device: every page
  // of the mapping must be readable), or the mapping fails.
  int convert_phy_to_vir(uint32_t phyAddress, uint32_t bufferSize, uintptr_t* virtualAddress);
  void memory_unmap(uint32_t phyAddress, uintptr_t virtualAddress, uint32_t bufferSize);

  // Maps the queue (once). 0 when it is mapped, -1 when it could not be; the
  // mapping is then tried again by each cmd_queue_empty, so that a memory
  // device that comes up later is served.
  int cmd_queue_init(uint32_t queue_phy);
  // 1 when there is nothing to take: empty, not mapped, or a header the link
  // refuses (bad packet count or index).
  int cmd_queue_empty();
  // Takes the next packet: 0, or -1 (cmd untouched) when the header is refused.
  int cmd_queue_read(cmd_packet* cmd);

  PRTLOG* log() const { return log_; }
  int LiveMappings() const { return live_mappings_; }
  // The packets the current queue mapping holds.
  uint32_t MappedPackets() const;
  // Where the queue lies in physical memory: its start, and its bytes up to
  // the end of the packets in use (0 while it is not mapped).
  uint32_t QueuePhy() const { return queue_phy_; }
  uint32_t QueueBytes() const;

  int mem_fd = 0;                    // 0: not opened yet
  volatile unsigned char* cq = nullptr;  // the mapped queue

 private:
  // Checks num and both indices, grows the mapping for num when needed.
  bool QueueUsable(int32_t r, int32_t w, int32_t* num);
  bool EnsurePackets(int32_t num);
  int MapQueue(uint32_t queue_phy);
  // The device backs [start, start + len) of the file: checked before the
  // mapping for a regular file, probed page by page after it otherwise.
  bool ExtentBacked(uint32_t file_off, uint32_t len);
  bool PagesReadable(uintptr_t start, uint32_t len);

  const HostSettings& settings_;
  PRTLOG* log_;
  uint32_t queue_phy_ = 0;
  uint32_t queue_map_bytes_ = 0;  // bufferSize of the queue mapping
  int live_mappings_ = 0;
  bool queue_wanted_ = false;     // the queue's address is known, the mapping failed
  uint32_t wanted_phy_ = 0;
  int probe_pipe_[2] = {-1, -1};  // page probe of device mappings
  RefusalLatch num_latch_, r_latch_, w_latch_, map_latch_, range_latch_, open_latch_, queue_latch_;
};
