// The preset file and the processing object built from it. The service makes
// one of these before its loop and keeps it for the life of the process.
#pragma once
#include "HostSettings.h"
#include "MicArrayLtMergeAPI.h"
#include "ParamParser.h"
#include "qvd_types.h"

class PRTLOG;

// The preset file's path on the board.
extern const char MyPresetFileName[29];

// Largest preset file read; real presets are a few kilobytes.
constexpr long kPresetFileCap = 1 << 20;

class MurendPreset {
 public:
  MurendPreset(const HostSettings& settings, PRTLOG* log);
  ~MurendPreset();
  MurendPreset(const MurendPreset&) = delete;
  MurendPreset& operator=(const MurendPreset&) = delete;

  // 1 when the file was read into PresetPool, 0 otherwise.
  int Create_File();
  // 1 when the processing object stands with every record applied, else 0.
  int CreateObject();
  void DeleteObject();
  // The other way to start (the service does not use it): reads the file
  // without logging, builds the object, and reports a failure on standard
  // output, with pool, parser and object released. What CreateObject
  // returned, or 0.
  int CreateMicProcess();

  UCHAR* PresetPool = nullptr;  // the file's bytes
  UINT PresetBytes = 0;         // how many
  ParamParserAPI* pp = nullptr;
  MicArrayLtMergeAPI* pObj = nullptr;
  BOOL Enable_Aec = 0;
  ULONG InBlockSize = 256;
  ULONG OutBlockSize = 256;
  UCHAR ParamPool[1040] = {};  // only its size is used
  // The first record as the factory received it (an aligned copy that lives
  // as long as the object may look at it).
  MicArrayLtInitParamHost InitParam = {};
  ULONG SampleRateIn = 16000, SampleRateOut = 16000, SampleRateWork = 16000;

 private:
  enum ReadResult { kRead, kNotOpened, kRefused };
  ReadResult ReadPresetFile(bool logged);
  void LogFirstRecordRefusal();

  const HostSettings& settings_;
  PRTLOG* log_;
};
