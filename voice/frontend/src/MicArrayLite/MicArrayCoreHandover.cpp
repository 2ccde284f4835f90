/*
 * Copies one block's results from the first stage into a flat buffer of 32-bit words and gives
 * back a record pointing into that buffer, so the second stage reads the copy. Fields go in a
 * fixed order behind a moving write position, each array after its count. The remaining functions
 * append float audio to dump files under a directory kept per stage.
 */
#include "MicArrayCoreHandover.h"

#include <cstring>

#include "JwInit.h"
#include "QvdIpp.h"

namespace {
// One word of the buffer holds an int or a float bit pattern.
float* AsFloats(INT* w) { return reinterpret_cast<float*>(w); }

// Count, then `n` floats; returns the position after them.
INT* PutFloats(INT* w, const float* v, int n, float** where) {
  *w++ = n;
  *where = AsFloats(w);
  if (v != nullptr && n > 0) ARM_qvdCopy_32f(v, AsFloats(w), n);
  // A count of zero or less moves past the count word only; the next field starts at the returned
  // position.
  return w + (n > 0 ? n : 0);
}
}  // namespace

void HandoverThrough(const CoreHandover& r, INT* buffer, CoreHandover* out) {
  INT* w = buffer;
  *out = r;
  *w++ = r.ChannelNum;
  *w++ = r.BinNum;
  const int bins = r.ChannelNum * r.BinNum;
  out->pSpectra = reinterpret_cast<Ipp32fc*>(w);
  if (bins > 0) ARM_qvdCopy_32fc(r.pSpectra, out->pSpectra, bins);
  // A complex bin takes two words: 6 channels of 257 bins advance w by 3084 words, 12336 of the
  // buffer's 14000 bytes.
  w += 2 * (bins > 0 ? bins : 0);
  w = PutFloats(w, r.pAzimuth, r.AzimuthNum, &out->pAzimuth);
  w = PutFloats(w, r.pElevation, r.ElevationNum, &out->pElevation);
  *w++ = r.SpatialGainNum;
  std::memcpy(w, &r.SpatialGain, sizeof(float));
  ++w;
  *w++ = r.BeamStateNum;
  out->pBeamState = w;
  for (int i = 0; i < r.BeamStateNum; ++i) *w++ = r.pBeamState[i];
  w = PutFloats(w, r.pInterfFlag, r.InterfFlagNum, &out->pInterfFlag);
  w = PutFloats(w, r.pBeamMeasure, r.BeamMeasureNum, &out->pBeamMeasure);
  *w++ = r.FarEndActiveNum;
  *w++ = r.FarEndActive;
  // Without a residual-echo spectrum the words keep what they held (zeros
  // until the canceller has run once).
  w = PutFloats(w, r.pResEchoPwr, r.ResEchoPwrNum, &out->pResEchoPwr);
  *w = r.AecState;
}

void DumpStateInit(MicArrayDumpState* s) {
  InitStringBuf(s->Dir, 32);
  AddString(s->Dir, "./data/", 128);
}

void DumpStateSetPath(MicArrayDumpState* s, const char* text) {
  InitStringBuf(s->Dir, 32);
  AddString(s->Dir, text, 128);
}

void DumpOpen(const MicArrayDumpState& s, std::FILE** fp, const char* name) {
  if (s.On == 0 || *fp != nullptr) return;
  char full[32];
  InitStringBuf(full, 32);
  AddString(full, s.Dir, 128);
  AddString(full, name, 128);
  *fp = std::fopen(full, "ab");
}

void DumpAppend(const MicArrayDumpState& s, std::FILE** fp, const char* name, float* const* ch, int channels,
                float* scratch) {
  if (s.On == 0) return;
  DumpOpen(s, fp, name);
  if (*fp == nullptr) return;
  ARM_qvdInterleave_32f(ch, channels, 256, scratch);
  std::fwrite(scratch, sizeof(float), static_cast<size_t>(256 * channels), *fp);
  // Flushing per block keeps finished samples from being lost in the stream's buffer if the
  // process dies.
  std::fflush(*fp);
}
