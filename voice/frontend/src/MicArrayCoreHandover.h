// What stage 0 of the two-stage processing object hands stage 1 once per
// block, and the float dump files both stages write.
#pragma once
#include <cstdio>

#include "ipp_types.h"
#include "qvd_types.h"

// Pointers into the writer's storage (stage 0), or into the hand-over buffer
// when rebuilt from it for stage 1.
struct CoreHandover {
  Ipp32fc* pSpectra;  // ChannelNum spectra of BinNum bins, one after the other
  int ChannelNum;
  int BinNum;
  float* pAzimuth;
  int AzimuthNum;
  float* pElevation;
  int ElevationNum;
  float SpatialGain;
  int SpatialGainNum;
  int* pBeamState;
  int BeamStateNum;
  float* pInterfFlag;
  int InterfFlagNum;
  float* pBeamMeasure;
  int BeamMeasureNum;
  int FarEndActive;
  int FarEndActiveNum;
  float* pResEchoPwr;  // null while echo cancellation is off
  int ResEchoPwrNum;
  int AecState;
};

// Bytes of the hand-over buffer, and the most channels and sources it carries.
constexpr int kHandoverBytes = 14000;
constexpr int kHandoverMaxChannels = 6;
constexpr int kMaxSources = 6;

// Serialises `r` into the buffer (counts followed by their values) and rebuilds
// a record whose pointers lead into the buffer. Counts are those stage 0
// produces: at most 6 channels of 257 bins, 6 sources, 257 powers.
void HandoverThrough(const CoreHandover& r, INT* buffer, CoreHandover* out);

// Dump switch and directory of one stage, and its open files.
struct MicArrayDumpState {
  int On = 0;
  char Dir[32] = {};
};

// Sets the directory buffer to "./data/".
void DumpStateInit(MicArrayDumpState* s);
// Replaces the directory; text of 31 characters or more leaves it empty.
void DumpStateSetPath(MicArrayDumpState* s, const char* text);
// Appends one block of `channels` channels of 256 floats to the file `name`
// in the dump directory, opening it when its handle is null; `scratch` holds
// 256 x channels floats. Does nothing while the switch is off.
void DumpAppend(const MicArrayDumpState& s, std::FILE** fp, const char* name, float* const* ch, int channels,
                float* scratch);
// Opens the file `name` in the dump directory when the switch is on and the
// handle is null; a failed open leaves it null for the next block.
void DumpOpen(const MicArrayDumpState& s, std::FILE** fp, const char* name);
