// Builds two-stage processing objects for the tests from the default first
// record (4 microphones, 2 references, circular array, method 2, one source).
#pragma once
#include <cstring>
#include <vector>

#include "MicArrayLite.h"
#include "MicArrayLtMerge.h"

namespace matest {

struct FirstRecord {
  MicArrayLtInitParamHost rec{};
  ULONG rateIn = 16000, rateOut = 16000, rateWork = 16000, outBlock = 0, inBlock = 0;
  UINT mic = 4, spk = 2;

  FirstRecord() {
    rec.MicArrayLtVersion = 0;
    rec.ProcessMicNum_1 = 4;
    rec.ProcessMicNum_2 = 4;
    rec.ProcessSpkNum_1 = 2;
    const INT cfg[kCfgWordCount] = {9, 0, 1, 2, 0, 2048, 0, 1, 35, 0, 0, 0, 0, 0, 0};
    std::memcpy(rec.Configuration, cfg, sizeof(cfg));
    rec.DervbCPara = DefaultDERVBCLtProp;
  }
  MicArrayLtMergeAPI* Create() {
    return CreateMicArrayLtMerge(static_cast<LtMicArrayVer>(rec.MicArrayLtVersion), mic, spk, &rec.ProcessMicNum_1,
                                 rec.ProcessSpkNum_1, &rateIn, &rateOut, &rateWork, &outBlock, &inBlock,
                                 rec.Configuration, &rec.DervbCPara, nullptr);
  }
};

inline void SetInt(MicArrayLtMergeAPI* m, int id, int v) {
  int size = 4;
  m->SetValue(id, &v, &size);
}

inline MicArrayLite* Lite(MicArrayLtMergeAPI* m) {
  return static_cast<MicArrayLite*>(static_cast<MicArrayLtMerge*>(m)->Inner());
}

// Interleaved 16-bit blocks of `ch` channels.
struct Blocks {
  int ch;
  std::vector<short> data;
  short* Block(int b) { return data.data() + static_cast<size_t>(b) * 256 * ch; }
};

}  // namespace matest
