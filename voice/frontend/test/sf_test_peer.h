// The tests' access to the spatial filter's private state: a view of its
// members by reference, under the members' own names.
#pragma once
#include "RTSpatialFilter.h"

struct RTSpatialFilterTestPeer {
  using F = RTSpatialFilter;
  explicit RTSpatialFilterTestPeer(F& filter) : f(filter) {}
  F& f;

  // Configuration (Lock and SetValue).
  int& NumMics = f.NumMics;
  int& NumPairs = f.NumPairs;
  int (&Pairs)[F::kMaxMics][2] = f.Pairs;
  int& RefMode = f.RefMode;
  int& Variant = f.Variant;
  int& BeamAverage = f.BeamAverage;
  int& AncOn = f.AncOn;
  int& EvenMicsOnly = f.EvenMicsOnly;
  SfPara& Para = f.Para;
  int& BandLo = f.BandLo;
  int& BandHi = f.BandHi;
  int& SplitBin = f.SplitBin;
  int& SteerReset = f.SteerReset;
  float& NoiseHint = f.NoiseHint;
  int& BlockCount = f.BlockCount;

  // Coherence and canceller.
  float& Coh = f.Coh;
  float& CohOut = f.CohOut;
  float& CohFloor = f.CohFloor;
  float& CohDeficit = f.CohDeficit;
  int& SmallRoom = f.SmallRoom;
  int& SmallRoomCount = f.SmallRoomCount;
  float*& NormPow = f.NormPow;
  Ipp32fc**& AncW = f.AncW;

  // Fixed-weight tracking of variants 1 and 2.
  Ipp32fc**& FixedW = f.FixedW;
  float*& TargetPow = f.TargetPow;
  Ipp32fc**& TargetXs = f.TargetXs;
  float& FixedStep = f.FixedStep;
  float& MagSmooth = f.MagSmooth;
  float& ProbSmooth = f.ProbSmooth;
  float& BaseSmooth = f.BaseSmooth;
  int& MinWindow = f.MinWindow;
  float& MagMean = f.MagMean;
  float& MagMin1 = f.MagMin1;
  float& MagMin2 = f.MagMin2;
  int& MinCount = f.MinCount;
  float& SpeechProb = f.SpeechProb;
  float& HiBandSmooth = f.HiBandSmooth;
  float& LoBandSmooth = f.LoBandSmooth;
  float& HiBandRef = f.HiBandRef;
  float& LoBandRef = f.LoBandRef;
  float& TiltRatio = f.TiltRatio;

  // The scratch buffers (borrowed; valid within and right after a call).
  Ipp32fc* (&Steer)[F::kMaxMics] = f.Steer;
  Ipp32fc* (&Block)[F::kMaxMics] = f.Block;
  Ipp32fc* (&Rtf)[F::kMaxMics] = f.Rtf;
  Ipp32fc*& Out0 = f.Out0;
  Ipp32fc*& Out1 = f.Out1;
  Ipp32fc*& Tmp = f.Tmp;
  float*& Work3 = f.Work3;
};
