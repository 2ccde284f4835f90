// Far-field steering vectors of the microphone array: for a talker direction
// (azimuth and elevation in degrees) one vector per microphone holding, for
// every bin of the spectrum, the unit-magnitude factor exp(i phi) that a plane
// wave from that direction shows at that microphone. Phases are quantised to
// whole degrees and read from ST_PhaseSin / ST_PhaseCos. Operations return 1
// for success and 0 for failure.
//
// The object owns no memory besides itself: the vectors are written into the
// memory handed to Lock, which stays the caller's (the processing objects lend
// the same scratch block to the spatial filter, which reads them there).
#pragma once
#include "ipp_types.h"
#include "myMalloc.h"

class RTSteerVectorAPI : public alignAllocator {
 public:
  virtual ~RTSteerVectorAPI() {}
  // type: 0 linear array (dist = spacing), 1 uniform circular array, 2
  // circular array with the last microphone at the centre (dist = radius);
  // dist in whole millimetres. Not validated.
  virtual int Init(int type, int dist) = 0;
  // 2 to 8 microphones; mem must hold numMics * ((fftSize/2 + 2) rounded down
  // to even) complex values (2064 bytes per microphone for fftSize 512).
  virtual int Lock(int rate, int numMics, int fftSize, void* mem, int memSize) = 0;
  // Linear arrays: dist[i] is the distance (mm) of microphone i + 1 from
  // microphone 0. Returns 1 when every distance was valid (at least 1 mm and
  // above the previous one); valid entries are taken even when others are not.
  // More than eight distances are refused as a whole.
  virtual int SetNonUniformMicDist(int* dist, int count) = 0;
  // refMode <= 1: one absolute vector per microphone (against the array's
  // reference point); refMode >= 2: microphones 1..M-1 relative to microphone
  // 0. Writes the vector count and the padded vector length (258 for fftSize
  // 512, the stride in complex values) and returns the first vector, or null
  // before a successful Lock.
  virtual Ipp32fc* SteerVectorGen(int refMode, float azimuth, float elevation, int* numVectors,
                                  int* vectorLen) = 0;
};

// Null when the allocation fails. The object is not locked.
RTSteerVectorAPI* CreateSteerVector(int type, int dist);
