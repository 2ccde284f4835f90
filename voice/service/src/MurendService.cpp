#include "MurendService.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "AudioControl.h"
#include "myMalloc.h"

namespace {
// The program keeps its service here for the life of the process: nothing of
// it is released, not even after a start-up failure.
MurendService* g_service = nullptr;

void SwapToHost(short* s, int n) {
  for (int i = 0; i < n; ++i) s[i] = static_cast<short>(endian_transfer_16bits(static_cast<uint16_t>(s[i])));
}
}  // namespace

MurendService::MurendService(const HostSettings& settings) : settings_(settings) {}

MurendService::~MurendService() {
  if (audio_fd_ >= 0) close(audio_fd_);
}

bool MurendService::StartUp() {
  V.reset(new (std::nothrow)
              PRTLOG(settings_.log_file.c_str(), settings_.now, settings_.log_rotate_bytes, settings_.mono_us));
  if (!V) return false;

  audio_fd_ = open(settings_.audio_device.c_str(), O_RDWR | O_CLOEXEC);
  if (audio_fd_ < 0) {
    V->LOG("\n%s(L%d):fail to open qvdaudio!!!\n", "main", 744);
    return false;
  }

  uint32_t queue_phy = 0;
  const int ret = RequestQueueAddress(settings_.audio_control, audio_fd_, &queue_phy);
  V->LOG("ioctl: ret:%d\n", ret);
  if (ret != 0) {
    V->LOG("ioctl: fail\n");
    return false;
  }

  V->LOG("phy addr %x\n", queue_phy);
  link_.reset(new (std::nothrow) FirmwareLink(settings_, V.get()));
  if (!link_) {
    V->LOG("malloc fail\n");
    return false;
  }
  // A queue the link refuses or cannot map stays unmapped: the loop then
  // takes no command and waits without rings, as with a silent firmware.
  link_->cmd_queue_init(queue_phy);

  non_interleave_buf_in.reset(static_cast<short*>(myCalloc(1, kBlockInBytes)));
  dmic_4ch.reset(static_cast<short*>(myCalloc(1, 2048)));
  ref_temp.reset(static_cast<short*>(myCalloc(1, 1024)));
  aec_buf.reset(static_cast<short*>(myCalloc(1, 2048)));
  out_buf.reset(static_cast<short*>(myCalloc(1, kBlockOutBytes)));
  if (!non_interleave_buf_in || !dmic_4ch || !ref_temp || !aec_buf || !out_buf) {
    V->LOG("malloc fail\n");
    return false;
  }

  preset_.reset(new (std::nothrow) MurendPreset(settings_, V.get()));
  if (!preset_) {
    V->LOG("malloc fail\n");
    return false;
  }
  if (!preset_->Create_File()) return false;

  V->LOG("murend CreateObject\n");
  if (!preset_->CreateObject()) {
    preset_->DeleteObject();
    return false;
  }

  // The result is not checked: without the right the service runs at the
  // priority it has.
  if (settings_.nice_fn) {
    settings_.nice_fn(-20);
  } else {
    (void)!nice(-20);
  }

  V->LOG("murend looping \n");
  loop_cnt = 0;
  return true;
}

bool MurendService::SwitchOn(const std::string& path) const { return access(path.c_str(), F_OK) == 0; }

bool MurendService::DumpOpen(int which) const {
  const DumpBS* d[] = {dump_4ch_wav.get(), dump_4ch.get(), dump_ref.get(), dump_aec.get()};
  return which >= 0 && which < 4 && d[which] != nullptr;
}

void MurendService::Process(short* SrcBuf, short* RefBuf, short* DstBuf) {
  preset_->pObj->ProcessOneBlock(SrcBuf, DstBuf, preset_->Enable_Aec ? RefBuf : nullptr);
}

void MurendService::IdlePass(int valid_data, int free_size) {
  if (valid_data < kBlockInBytes || free_size < kBlockOutBytes) return;
  if (up_ring_->ReadToBuffer(reinterpret_cast<unsigned char*>(non_interleave_buf_in.get()), kBlockInBytes) != 0) return;
  // Channels 0 and 1 as they came, in the firmware's byte order.
  for (int i = 0; i < 256; ++i) {
    out_buf[2 * i] = non_interleave_buf_in[6 * i];
    out_buf[2 * i + 1] = non_interleave_buf_in[6 * i + 1];
  }
  if (down_ring_ && down_ring_->WriteFromBuffer(reinterpret_cast<unsigned char*>(out_buf.get()), kBlockOutBytes) == 0) {
    down_ring_->AddRingWriteBytes(kBlockOutBytes);
  }
  up_ring_->AddRingReadBytes(kBlockInBytes);
  ++idle_blocks_;
}

qvd::Owned<DumpBS> MurendService::OpenDump(const std::string& path) {
  std::string dir, name;
  SplitServicePath(path, &dir, &name);
  // The directory as it is now, found again from the root: the one that
  // holds the switch file, even when the one there at start-up has since
  // been renamed, removed or covered by a mount. A link in its path is
  // refused.
  ServiceDir now;
  now.Open(dir);
  qvd::Owned<DumpBS> d(new (std::nothrow) DumpBS(now, name.c_str(), "wb"));
  if (d && d->refused) V->Refusal("dump file %s refused: %s\n", path.c_str(), d->refused);
  return d;
}

void MurendService::UpdateDumps() {
  if (SwitchOn(settings_.wav_switch)) {
    if (!dump_4ch_wav) {
      dump_4ch_wav = OpenDump(settings_.dump_mic_wav);
      // On the file opened, not on the path, and only on a file the service
      // made: a file found there keeps the mode its owner gave it.
      if (dump_4ch_wav && dump_4ch_wav->IsOpen() && dump_4ch_wav->created) fchmod(fileno(dump_4ch_wav->fd), 0666);
    }
  } else if (dump_4ch_wav) {
    dump_4ch_wav.reset();
  }

  qvd::Owned<DumpBS>* raw[] = {&dump_4ch, &dump_ref, &dump_aec};
  const std::string* paths[] = {&settings_.dump_4ch, &settings_.dump_ref, &settings_.dump_aec};
  if (SwitchOn(settings_.raw_switch)) {
    for (int i = 0; i < 3; ++i) {
      if (!*raw[i]) *raw[i] = OpenDump(*paths[i]);
    }
  } else {
    for (int i = 0; i < 3; ++i) {
      raw[i]->reset();
    }
  }
}

void MurendService::ProcessBlock() {
  if (up_ring_->ReadToBuffer(reinterpret_cast<unsigned char*>(non_interleave_buf_in.get()), kBlockInBytes) != 0) return;
  SwapToHost(non_interleave_buf_in.get(), kBlockInBytes / 2);
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 4; ++c) dmic_4ch[4 * i + c] = non_interleave_buf_in[6 * i + c];
    for (int c = 0; c < 2; ++c) ref_temp[2 * i + c] = non_interleave_buf_in[6 * i + 4 + c];
  }
  if (dump_4ch_wav) dump_4ch_wav->dumpWav(non_interleave_buf_in.get());
  if (dump_4ch) dump_4ch->dumpBS(dmic_4ch.get(), 2048);
  if (dump_ref) dump_ref->dumpBS(ref_temp.get(), 1024);
  Process(dmic_4ch.get(), ref_temp.get(), aec_buf.get());
  if (dump_aec) dump_aec->dumpBS(aec_buf.get(), 2048);
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 2; ++c) {
      out_buf[2 * i + c] = static_cast<short>(endian_transfer_16bits(static_cast<uint16_t>(aec_buf[4 * i + c])));
    }
  }
  if (down_ring_ && down_ring_->WriteFromBuffer(reinterpret_cast<unsigned char*>(out_buf.get()), kBlockOutBytes) == 0) {
    down_ring_->AddRingWriteBytes(kBlockOutBytes);
  }
  up_ring_->AddRingReadBytes(kBlockInBytes);
  ++blocks_;
}

void MurendService::Turn() {
  passes_ = 0;
  V->Tick();
  TakeCommand(link_.get(), &up_ring_, &down_ring_);
  if (!up_ring_) {
    Sleep();
    return;
  }
  first_loop = true;
  do {
    ++passes_;
    up_ring_->RefreshReadWritePtr();
    const int valid_data = up_ring_->ValidBytesToRead();
    int free_size = kUnlimitedFree;
    if (down_ring_) {
      down_ring_->RefreshReadWritePtr();
      free_size = down_ring_->FreeBytesForWrite();
    }
    if (SwitchOn(settings_.idle_switch)) {
      IdlePass(valid_data, free_size);
      Sleep();
      return;
    }
    if (first_loop) loop_cnt = valid_data > kBacklogBytes ? kCatchUpPasses : 1;
    UpdateDumps();
    if (valid_data >= kBlockInBytes && free_size >= kBlockOutBytes) ProcessBlock();
    --loop_cnt;
    first_loop = false;
  } while (loop_cnt > 0);

  // An interval: on the monotonic clock, which a wall clock set back or
  // forward does not move.
  const int64_t before = HostMonoUs(settings_);
  Sleep();
  const int64_t elapsed = HostMonoUs(settings_) - before;
  if (elapsed > kScheduleLimitUs - 1) V->LOG("schedule over %ld ms\n", static_cast<long>(elapsed / 1000));
}

void MurendService::Run() {
  while (!settings_.stop || !settings_.stop(settings_.stop_ctx)) Turn();
}

int MurendMain(const HostSettings& settings) {
  g_service = new (std::nothrow) MurendService(settings);
  if (!g_service || !g_service->StartUp()) return 0;
  g_service->Run();
  // Only a stop hook gets here.
  delete g_service;
  g_service = nullptr;
  return 0;
}
