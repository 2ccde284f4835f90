// Builds two-stage processing objects for the tests from the default first
// record (4 microphones, 2 references, circular array, method 2, one source).
#pragma once
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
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
  // n microphones, all of them processed and dereverberated.
  void AllMics(int n) {
    mic = static_cast<UINT>(n);
    rec.ProcessMicNum_1 = rec.ProcessMicNum_2 = static_cast<UINT>(n);
  }
  // n tracked sources, with the tracker method that follows several beams.
  void TrackSources(int n) {
    rec.Configuration[kCfgTrackerMethod] = 3;
    rec.Configuration[kCfgSourceNum] = n;
  }
  MicArrayLtMergeAPI* Create() {
    return CreateMicArrayLtMerge(static_cast<LtMicArrayVer>(rec.MicArrayLtVersion), mic, spk, &rec.ProcessMicNum_1,
                                 rec.ProcessSpkNum_1, &rateIn, &rateOut, &rateWork, &outBlock, &inBlock,
                                 rec.Configuration, &rec.DervbCPara, nullptr);
  }
  // The object with the given one-word records ({identifier, value}) set;
  // null when it is refused.
  std::unique_ptr<MicArrayLtMergeAPI> CreateWith(std::initializer_list<std::pair<int, int>> words) {
    std::unique_ptr<MicArrayLtMergeAPI> m(Create());
    for (const std::pair<int, int>& w : words) {
      int v = w.second, size = 4;
      if (m != nullptr) m->SetValue(w.first, &v, &size);
    }
    return m;
  }
};

inline void SetInt(MicArrayLtMergeAPI* m, int id, int v) {
  int size = 4;
  m->SetValue(id, &v, &size);
}

// Echo canceller, beam, tracker and noise reduction on, in either kind of
// processing object.
template <typename Object>
void FullPath(Object* m) {
  for (int id : {kMaEnableAEC, kMaEnableBF, kMaStValue, kMaBssNrValue}) {
    int on = 1, size = 4;
    m->SetValue(id, &on, &size);
  }
}

// An object of each set-up (FirstRecords or the single object's SbSetups);
// false when one is refused.
template <typename Setup, typename Object>
bool MakePair(Setup& sa, Setup& sb, std::unique_ptr<Object>* a, std::unique_ptr<Object>* b) {
  a->reset(sa.Create());
  b->reset(sb.Create());
  return *a != nullptr && *b != nullptr;
}

// Two objects of one set-up, both on the full path; false when the set-up is
// refused.
template <typename Setup, typename Object>
bool FullPathTwins(Setup& s, std::unique_ptr<Object>* a, std::unique_ptr<Object>* b) {
  if (!MakePair(s, s, a, b)) return false;
  FullPath(a->get());
  FullPath(b->get());
  return true;
}

// A level controller of the given channels set up as stage 1 sets up its
// own, switched on with 6 dB of input gain; null when it cannot be made.
inline DRCLtAPI* SwitchedOnDrc(int channels) {
  DRCLtAPI* d = CreateDRCLt();
  if (d == nullptr) return nullptr;
  if (d->Lock(channels, 16000) == 0) {
    delete d;
    return nullptr;
  }
  d->SetSampleFullScale(1.0f, -1);
  d->Set_TransientMethod(1);
  d->Enable(1, -1);
  d->Set_InputGain(6 << 16, -1);
  return d;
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
