// The processing object as the service host drives it: its interface, its
// factory and the preset's first record that the factory is built from.
// The first record and the dereverberation properties lie in the preset file
// as they lie in memory here (little-endian 32-bit words, no padding).
#pragma once
#include <cstddef>

#include "DERVBCLtAPI.h"
#include "qvd_types.h"

// Pointer short names of the factory's signature.
typedef UINT* PUINT;
typedef ULONG* PULONG;
typedef INT* PINT;
typedef SHORT* PSHORT;
typedef void* PVOID;
typedef char* PCHAR;
typedef float FLOAT;

// Version word of the first record: selects the inner processing object. Its
// underlying type is the record's 32-bit word, so any word the preset holds is
// a value of it (the factory refuses all but these two).
enum LtMicArrayVer : UINT {
  VER_MicArrayLite = 0,     // two-stage object
  VER_MicArrayLite_SB = 1,  // single-object variant
};

// Words of the first record's Configuration (index into it).
enum MicArrayConfigWord : int {
  kCfgAecType = 0,          // echo canceller type: must be 9
  kCfgArrayType = 2,        // 0 linear, 1 circular, 2 circular with a centre microphone
  kCfgTrackerMethod = 3,    // localisation method (version 1: 0, 2 or 4)
  kCfgPairType = 4,         // microphone pair type of the beamformer
  kCfgEchoTail = 5,         // echo tail of the canceller
  kCfgSourceNum = 7,        // sources, at most 6 (version 1: accepted, no effect)
  kCfgMicSpacingMm = 8,     // microphone spacing in millimetres
  kCfgMicDelayMs = 9,       // microphone delay, at least 0 (113 on taken as 112)
  kCfgRefDelayMs = 10,      // reference delay, as the microphone delay
  kCfgDrcOn = 11,           // level control on the output
  kCfgNoReadOuts = 12,      // the merge object skips its read-outs after each block
  kCfgVadOn = 13,           // version 1: voice activity and source-region memory
  kCfgSpecDelayBlocks = 14, // version 1: delay of the spectra handed to the spatial filter
  kCfgWordCount = 15,
};
constexpr int kMicArrayAecType = 9;  // the only echo canceller type

// The preset's first record (200 bytes).
struct MicArrayLtInitParamHost {
  UINT MicArrayLtVersion;  // an LtMicArrayVer value
  UINT ProcessMicNum_1;    // microphones processed
  UINT ProcessMicNum_2;    // channels the dereverberator works on
  UINT ProcessSpkNum_1;    // loudspeaker references the echo canceller models
  INT Configuration[kCfgWordCount];  // MicArrayConfigWord words, passed on whole
  DERVBCLt_PROP DervbCPara;
};
static_assert(sizeof(MicArrayLtInitParamHost) == 200, "MicArrayLtInitParamHost is 200 bytes");
static_assert(offsetof(MicArrayLtInitParamHost, ProcessMicNum_1) == 4, "first record layout");
static_assert(offsetof(MicArrayLtInitParamHost, ProcessMicNum_2) == 8, "first record layout");
static_assert(offsetof(MicArrayLtInitParamHost, ProcessSpkNum_1) == 12, "first record layout");
static_assert(offsetof(MicArrayLtInitParamHost, Configuration) == 16, "first record layout");
static_assert(offsetof(MicArrayLtInitParamHost, DervbCPara) == 76, "first record layout");

// The processing object. Blocks are 256 frames at 16000 Hz; 16-bit blocks are
// interleaved frames of the channel counts given to the factory. Operations
// carry no status unless they return one.
class MicArrayLtMergeAPI {
 public:
  virtual ~MicArrayLtMergeAPI() {}
  // 1 when the inner object was created, else 0. The factory does it already.
  virtual int Init(LtMicArrayVer version, UINT MicNum, UINT SpkNum, PUINT ProcessMicNum, UINT ProcessSpkNum,
                   PULONG SampleRateIn, PULONG SampleRateOut, PULONG SampleRateWork, PULONG OutBlockSize,
                   PULONG InBlockSize, PINT Configuration, PVOID DervbCPara, PCHAR name) = 0;
  // in: MicNum interleaved channels, out: MicNum channels, ref: SpkNum
  // channels or null for no reference. The inputs are not changed.
  virtual void ProcessOneBlock(PSHORT in, PSHORT out, PSHORT ref) = 0;
  virtual void ProcessOneBlock(float* in, float* out, float* ref) = 0;
  virtual void ProcessOneBlock(float** in, float** out, float** ref) = 0;
  virtual void StartDump(PCHAR a, PCHAR b) = 0;
  virtual void StopDump() = 0;
  virtual void DumpBabNsParams() = 0;
  virtual int QueryParameterSize() = 0;
  virtual void GetParameters(UCHAR* dst) = 0;
  virtual void SetParameters(UCHAR* src) = 0;
  // Applies *size bytes at data as parameter id; unknown ids are ignored.
  virtual void SetValue(INT id, PVOID data, PINT size) = 0;
  virtual void GetValue(INT id, PVOID out, PINT size) = 0;
  virtual void Reset() = 0;
  virtual void GetKeyWordBuf(PVOID buf, PINT size) = 0;
};

// Builds the processing object; null (having destroyed what it built) when the
// version is neither 0 nor 1 or the object refuses its arguments. On success
// writes 256 to *pOutBlockSize and *pInBlockSize. `name` is not used.
MicArrayLtMergeAPI* CreateMicArrayLtMerge(LtMicArrayVer ver, UINT mic, UINT spk, PUINT pmic, UINT pspk,
                                          PULONG rateIn, PULONG rateOut, PULONG rateWork, PULONG pOutBlockSize,
                                          PULONG pInBlockSize, PINT cfg, PVOID dervb, PCHAR name);

// The factory's type, so that a host can be handed the factory to call.
typedef MicArrayLtMergeAPI* (*MicArrayLtMergeFactory)(LtMicArrayVer, UINT, UINT, PUINT, UINT, PULONG, PULONG,
                                                      PULONG, PULONG, PULONG, PINT, PVOID, PCHAR);
