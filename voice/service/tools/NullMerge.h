// A processing object that does nothing and reports success: the base of the
// host's stand-in objects (the fake object, tests and fuzz targets), which
// override what they watch.
#pragma once
#include "MicArrayLtMergeAPI.h"

class NullMerge : public MicArrayLtMergeAPI {
 public:
  int Init(LtMicArrayVer, UINT, UINT, PUINT, UINT, PULONG, PULONG, PULONG, PULONG, PULONG, PINT, PVOID,
           PCHAR) override {
    return 1;
  }
  void ProcessOneBlock(PSHORT, PSHORT, PSHORT) override {}
  void ProcessOneBlock(float*, float*, float*) override {}
  void ProcessOneBlock(float**, float**, float**) override {}
  void StartDump(PCHAR, PCHAR) override {}
  void StopDump() override {}
  void DumpBabNsParams() override {}
  int QueryParameterSize() override { return 0; }
  void GetParameters(UCHAR*) override {}
  void SetParameters(UCHAR*) override {}
  void SetValue(INT, PVOID, PINT) override {}
  void GetValue(INT, PVOID, PINT) override {}
  void Reset() override {}
  void GetKeyWordBuf(PVOID, PINT) override {}
};
