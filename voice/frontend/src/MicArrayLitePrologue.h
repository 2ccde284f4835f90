// The front of the block that the processing objects share (stage 0 of the
// two-stage object and the single object): the delay lines that align the
// microphones with the references, the channel order, the scratch layout of
// the temporary channels and delayed spectra, and the spectral delay.
#pragma once
#include "DelayFunc.h"
#include "MicArrayChannelSet.h"
#include "QvdIppFill.h"
#include "ipp_types.h"

namespace micarray {

constexpr int kPrologueBlock = 256;     // samples per block
constexpr int kPrologueBins = 257;      // bins of the 512-point spectra
constexpr int kMaxOrderedMics = 8;      // positions of a channel order
constexpr int kTmpBytes = 1024;         // one temporary channel of 256 floats
constexpr int kDelayedSpecBytes = 2080; // one delayed spectrum slot

inline int DelaySamples(int ms) { return ms * 16000 / 1000; }

// The start of the scratch block: one temporary channel per microphone, then
// one delayed spectrum per processed microphone.
inline void LayOutScratch(unsigned char* scratch, int micNum, int processMicNum, float** tmp,
                          Ipp32fc** delayedSpec) {
  for (int i = 0; i < micNum; ++i) tmp[i] = reinterpret_cast<float*>(scratch + kTmpBytes * i);
  for (int i = 0; i < processMicNum; ++i)
    delayedSpec[i] = reinterpret_cast<Ipp32fc*>(scratch + kTmpBytes * micNum + kDelayedSpecBytes * i);
}

// Delays each of the channels' spectra by stateLen / 257 blocks, through
// delayed (one slot per channel).
inline void DelaySpectra(Ipp32fc** spec, int channels, Ipp32fc** state, Ipp32fc* const* delayed, int stateLen) {
  for (int i = 0; i < channels; ++i) {
    DelayFuncWithSize(spec[i], state[i], delayed[i], stateLen, kPrologueBins, static_cast<int>(sizeof(Ipp32fc)));
    ARM_qvdCopy_32fc(delayed[i], spec[i], kPrologueBins);
  }
}

// Microphone and reference delays and the channel order of the block.
class BlockAlignment {
 public:
  static constexpr int kMaxDelayMs = 112;

  // The delays in milliseconds (not negative); longer ones are cut to
  // kMaxDelayMs.
  void SetDelays(int micDelayMs, int refDelayMs) {
    MicDelayMs = micDelayMs > kMaxDelayMs ? kMaxDelayMs : micDelayMs;
    RefDelayMs = refDelayMs > kMaxDelayMs ? kMaxDelayMs : refDelayMs;
  }
  // A delay line per channel for each delay of at least 1 ms, its state the
  // delay in samples rounded up to an even count; false when the heap refuses.
  bool Allocate(int micNum, int spkNum, ULONG micTag, ULONG refTag) {
    if (MicDelayMs >= 1 && !MicState.Allocate(micNum, EvenUp(DelaySamples(MicDelayMs)), micTag)) return false;
    if (RefDelayMs >= 1 && spkNum >= 1 && !RefState.Allocate(spkNum, EvenUp(DelaySamples(RefDelayMs)), refTag))
      return false;
    return true;
  }
  void Free() {
    MicState.Free();
    RefState.Free();
  }
  // Eight positions; the caller has checked that the first microphone-count
  // of them form a permutation.
  void SetOrder(const int* order) {
    ChannelOrderOn = 0;
    for (int i = 0; i < kMaxOrderedMics; ++i) {
      ChannelOrder[i] = order[i];
      if (order[i] != i) ChannelOrderOn = 1;
    }
  }

  // Delays the first delayedMics microphones (through micTmp[i]) and the
  // spkNum references (through refTmp[i]), then moves input microphone i of
  // micNum to position ChannelOrder[i] (through micTmp).
  void Apply(float** mic, int micNum, int delayedMics, float** ref, int spkNum, float* const* micTmp,
             float* const* refTmp) {
    if (MicDelayMs >= 1) {
      const int d = DelaySamples(MicDelayMs);
      for (int i = 0; i < delayedMics; ++i) {
        DelayFunc(mic[i], MicState[i], micTmp[i], d, kPrologueBlock);
        ARM_qvdCopy_32f(micTmp[i], mic[i], kPrologueBlock);
      }
    }
    if (RefDelayMs >= 1 && RefState != nullptr) {
      const int d = DelaySamples(RefDelayMs);
      for (int i = 0; i < spkNum; ++i) {
        DelayFunc(ref[i], RefState[i], refTmp[i], d, kPrologueBlock);
        ARM_qvdCopy_32f(refTmp[i], ref[i], kPrologueBlock);
      }
    }
    if (ChannelOrderOn) {
      for (int i = 0; i < micNum; ++i) ARM_qvdCopy_32f(mic[i], micTmp[ChannelOrder[i]], kPrologueBlock);
      for (int i = 0; i < micNum; ++i) ARM_qvdCopy_32f(micTmp[i], mic[i], kPrologueBlock);
    }
  }

  int MicDelayMs = 0, RefDelayMs = 0;
  int ChannelOrderOn = 0;
  int ChannelOrder[kMaxOrderedMics] = {0, 1, 2, 3, 4, 5, 6, 7};
  ChannelSet<float> MicState;
  ChannelSet<float> RefState;

 private:
  static int EvenUp(int n) { return n + (n & 1); }
};

}  // namespace micarray
