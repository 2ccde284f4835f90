// Dump files of the service: raw sample blocks, or a WAV file whose header is
// rewritten after every block so that it stays playable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "SafeFile.h"
#include "qvd_types.h"

constexpr size_t kWavHeaderBytes = 44;

class DumpBS {
 public:
  // Opens `name` in `dir` with an fopen-style `mode` ("wb" by the service)
  // as every file the service writes is opened (SafeFile.h): a link, a FIFO,
  // a device or a file with a second hard link there is refused, as is a
  // directory that is not open, and the object then writes nothing.
  DumpBS(const ServiceDir& dir, const char* name, const char* mode);
  ~DumpBS();
  DumpBS(const DumpBS&) = delete;
  DumpBS& operator=(const DumpBS&) = delete;

  // Appends `size` bytes.
  void dumpBS(const short* buffer, size_t size);
  void dumpBS(const float* buffer, size_t size);
  // Appends one block of 256 frames of 6 interleaved 16-bit channels as its
  // channels 0 to 3, then rewrites the header (4 channels, 16000 Hz, 16 bits).
  void dumpWav(const short* buffer);
  // From 1 MiB on, writing starts again at the file's start.
  void checkFileSize();
  bool IsOpen() const { return fd != nullptr; }

  int64_t offset;  // sample bytes written so far
  FILE* fd;
  bool created = false;            // the file did not exist before
  const char* refused = nullptr;   // why it could not be opened
  unsigned char wav_header[kWavHeaderBytes];
};

// Fills a 44-byte canonical RIFF/WAVE header, little-endian.
void calc_wav_header(unsigned char* header, unsigned char nb_channels, ULONG sample_rate,
                     unsigned short bits_per_sample, int data_size);
