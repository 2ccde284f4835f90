/*
 * Writes blocks of audio to a dump file, either as raw bytes or as a WAV file whose header is
 * brought up to date before each block. An object owns its stream until destruction; when the open
 * was refused the stream is null and the writes do nothing. The byte count in offset feeds the
 * header's sizes and decides when checkFileSize rewinds.
 */
#include "DumpBS.h"

#include <cstring>


namespace {
constexpr int kBlockFrames = 256;
constexpr int kBlockChannels = 6;
constexpr int kWavChannels = 4;
constexpr int64_t kWrapBytes = 1048576;

const unsigned char app_wav_hdr[kWavHeaderBytes] = {
    'R', 'I', 'F', 'F', 0, 0, 0, 0,   // RIFF size
    'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
    16, 0, 0, 0,                      // format chunk length
    1, 0,                             // PCM
    0, 0,                             // channels
    0, 0, 0, 0,                       // sample rate
    0, 0, 0, 0,                       // byte rate
    0, 0,                             // block alignment
    0, 0,                             // bits per sample
    'd', 'a', 't', 'a', 0, 0, 0, 0};  // data size

void Put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
// Low byte first, as WAV requires: 16000 (0x3E80) is stored as 80 3E 00 00.
void Put32(unsigned char* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

}  // namespace

void calc_wav_header(unsigned char* header, unsigned char nb_channels, ULONG sample_rate,
                     unsigned short bits_per_sample, int data_size) {
  std::memcpy(header, app_wav_hdr, kWavHeaderBytes);
  uint32_t bytes_per_sample = bits_per_sample == 8 ? 1u : 2u;
  uint32_t byte_rate = sample_rate * nb_channels * bytes_per_sample;
  uint32_t block_align = nb_channels * bytes_per_sample;
  // The RIFF size leaves out the header's first 8 bytes, hence 36: 2048 data bytes give 2084.
  Put32(header + 4, static_cast<uint32_t>(data_size) + 36u);
  Put16(header + 22, nb_channels);
  Put32(header + 24, sample_rate);
  Put32(header + 28, byte_rate);
  Put16(header + 32, block_align);
  Put16(header + 34, bits_per_sample);
  Put32(header + 40, static_cast<uint32_t>(data_size));
}

DumpBS::DumpBS(const ServiceDir& dir, const char* name, const char* mode) : offset(0), fd(nullptr), wav_header{} {
  const SafeOpen opened = OpenServiceFile(dir, name, mode);
  fd = opened.file;
  created = opened.created;
  refused = opened.refused;
}

DumpBS::~DumpBS() {
  if (fd) std::fclose(fd);
}

void DumpBS::dumpBS(const short* buffer, size_t size) {
  if (!fd) return;
  std::fwrite(buffer, 1, size, fd);
  std::fflush(fd);
  offset += static_cast<int64_t>(size);
}

void DumpBS::dumpBS(const float* buffer, size_t size) {
  if (!fd) return;
  std::fwrite(buffer, 1, size, fd);
  std::fflush(fd);
  offset += static_cast<int64_t>(size);
}

void DumpBS::dumpWav(const short* buffer) {
  if (!fd) return;
  constexpr int kBlockBytes = kBlockFrames * kWavChannels * 2;
  // Counted before the header is built, so that the header already covers the block written below.
  offset += kBlockBytes;
  calc_wav_header(wav_header, kWavChannels, 16000, 16, static_cast<int>(offset));
  std::fseek(fd, 0, SEEK_SET);
  std::fwrite(wav_header, 1, kWavHeaderBytes, fd);
  // In a new file this is byte 44, just past the header; later blocks are appended.
  std::fseek(fd, 0, SEEK_END);
  short frames[kBlockFrames * kWavChannels];
  for (int i = 0; i < kBlockFrames; ++i) {
    // Only the first four of six channels are kept: frame 1 moves from shorts 6-9 to 4-7.
    std::memcpy(&frames[i * kWavChannels], &buffer[i * kBlockChannels], kWavChannels * sizeof(short));
  }
  std::fwrite(frames, 1, sizeof frames, fd);
  std::fflush(fd);
}

void DumpBS::checkFileSize() {
  // Rewinding does not truncate: after 512 raw blocks of 2048 bytes, new writes replace the oldest
  // bytes.
  if (offset >= kWrapBytes) {
    offset = 0;
    if (fd) std::fseek(fd, 0, SEEK_SET);
  }
}
