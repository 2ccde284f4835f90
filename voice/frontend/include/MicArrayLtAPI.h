// The inner processing object behind the host's interface, its factory, and
// the records its parameter identifiers and read-outs carry.
#pragma once
#include <cstddef>

#include "MicArrayLtMergeAPI.h"

// One source's direction in degrees.
struct MicArrayProcessedInfo {
  float Azimuth;
  float Elevation;
};

// Read-out 505: the talker beam's direction, the selected source and the
// direction of the first three sources (degrees).
struct ProcessedInfo {
  float AzimuthKW;
  float ElevationKW;
  INT KWSIndex;
  MicArrayProcessedInfo pMicProcessInfo[3];
};
static_assert(sizeof(ProcessedInfo) == 36, "ProcessedInfo is 36 bytes");
static_assert(offsetof(ProcessedInfo, KWSIndex) == 8, "ProcessedInfo layout");
static_assert(offsetof(ProcessedInfo, pMicProcessInfo) == 12, "ProcessedInfo layout");

// Identifier 1000: what the keyword-spotting engine heard on sources 0 to 2.
struct KWSInfo {
  INT Detected[3];
  float Score[3];
  INT Rev0[3];  // stored, not used
  INT Rev1[3];  // stored, not used
};
static_assert(sizeof(KWSInfo) == 48, "KWSInfo is 48 bytes");
static_assert(offsetof(KWSInfo, Score) == 12, "KWSInfo layout");
static_assert(offsetof(KWSInfo, Rev0) == 24, "KWSInfo layout");

// Processing identifiers (SetValue) and read-outs (GetValue).
enum MicArrayLtValueId : INT {
  kMaEnableAEC = 1,
  kMaEnableAECRear = 2,
  kMaEnableBF = 3,
  kMaEnableChannelBalance = 4,
  kMaEnableAecFarEnd = 5,
  kMaEnableStereo = 6,
  kMaBfChannelOrder = 7,
  kMaDrvMethod = 8,
  kMaBfMethod = 9,
  kMaBfPairType = 10,  // the version-1 object's beam pairs; ignored by version 0
  kMaNrMethod = 11,
  kMaSensoryScoreThr = 12,
  kMaBypassMicArrayLt = 13,
  kMaBypassAll = 14,
  kMaNonUniformMicDist = 15,
  kMaDumpID = 16,
  kMaDumpPath = 17,
  kMaFullScale = 500,
  kMaVolumeState = 501,
  kMaMicAzimuth = 502,
  kMaSensoryState = 503,
  kMaSensoryStream = 504,
  kMaProcessInfo = 505,
  kMaKWSInfo = 1000,
  kMaTriggerState = 1001,
  kMaAecPar = 10000,
  kMaAecPar2 = 10001,
  kMaEchoSuppressType = 10002,
  kMaAecFestdAggresive = 10004,
  kMaStValue = 30000,     // to 30003
  kMaSfValue = 40000,     // to 40004
  kMaSfKWSValue = 50000,  // to 50004
  kMaBssNrValue = 60000,  // to 60015
  kMaBssNrKWSValue = 70000,  // to 70015
  kMaDrvCProperty = 110000,
  kMaDRCLtPar = 130000,
};

// The inner object's interface: the host interface's slots 0 to 14 without the
// version and the unused name of Init. ProcessMicNum points at two words
// (processed microphones, dereverberated channels); the three rate words must
// hold 16000 and the block-size words receive 256.
class MicArrayLtAPI {
 public:
  virtual ~MicArrayLtAPI() {}
  virtual int Init(UINT MicNum, UINT SpkNum, PUINT ProcessMicNum, UINT ProcessSpkNum, PULONG SampleRateIn,
                   PULONG SampleRateOut, PULONG SampleRateWork, PULONG OutBlockSize, PULONG InBlockSize,
                   PINT Configuration, PVOID DervbCPara) = 0;
  virtual int ProcessOneBlock(PSHORT mic, PSHORT out, PSHORT ref) = 0;
  virtual int ProcessOneBlock(float* mic, float* out, float* ref) = 0;
  virtual int ProcessOneBlock(float** mic, float** out, float** ref) = 0;
  virtual void StartDump(PCHAR a, PCHAR b) = 0;
  virtual void StopDump() = 0;
  virtual void DumpBabNsParams() = 0;
  virtual int QueryParameterSize() = 0;
  virtual int GetParameters(UCHAR* dst) = 0;
  virtual int SetParameters(UCHAR* src) = 0;
  virtual void SetValue(INT id, PVOID data, PINT size) = 0;
  virtual void GetValue(INT id, PVOID out, PINT size) = 0;
  virtual void Reset() = 0;
};

// Version 0 builds the two-stage object; null for any version not built here
// or when the object's Init refuses (everything it took is released).
MicArrayLtAPI* CreateMicArrayLt(LtMicArrayVer ver, UINT mic, UINT spk, PUINT pmic, UINT pspk, PULONG rateIn,
                                PULONG rateOut, PULONG rateWork, PULONG pOutBlockSize, PULONG pInBlockSize,
                                PINT cfg, PVOID dervb);

// Allocation tag of four characters, the first in the most significant byte.
constexpr ULONG MicArrayTag(char a, char b, char c, char d) {
  return (static_cast<ULONG>(static_cast<unsigned char>(a)) << 24) |
         (static_cast<ULONG>(static_cast<unsigned char>(b)) << 16) |
         (static_cast<ULONG>(static_cast<unsigned char>(c)) << 8) | static_cast<ULONG>(static_cast<unsigned char>(d));
}
