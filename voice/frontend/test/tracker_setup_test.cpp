// Tracker set-up: phase tables, Init/Lock acceptance, default records,
// geometry and bin limits, the parameter interface and allocation behaviour.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "RTSourceTrackerAPI.h"
#include "ST_Phase.h"
#include "testkit.h"
#include "tracker_peer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

using trackpeer::Locked;
using trackpeer::Make;

// Reads 32-bit word i of the record as a float, so word 3 starts at byte 12. The copy through
// memcpy avoids the undefined behaviour of reading the record through a float pointer. Nothing
// checks i; the callers here stay within words 0 to 85.
float Word(const StPara& p, int i) {
  float f;
  std::memcpy(&f, reinterpret_cast<const char*>(&p) + 4 * i, 4);
  return f;
}

// The integer counterpart of Word. It is needed for the leading words: the bits of the integer 50
// read as a float would be a tiny denormal, not 50.
int IntWord(const StPara& p, int i) {
  int v;
  std::memcpy(&v, reinterpret_cast<const char*>(&p) + 4 * i, 4);
  return v;
}

}  // namespace

// Each expected value goes through decimal text and back, because the tables hold sines and
// cosines rounded to six decimals, not the nearest float to the exact value. For 1 degree,
// 0.0174524 prints as 0.017452, and that is the entry.
TEST(TrackerPhase, TablesMatchSixDecimalRoundingOfDoubleValues) {
  for (int k = 0; k < 360; ++k) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", std::sin(k * kPi / 180.0));
    EXPECT_TRUE(testkit::SameFloat(std::strtof(buf, nullptr), ST_PhaseSin[k])) << "sin " << k;
    std::snprintf(buf, sizeof buf, "%.6f", std::cos(k * kPi / 180.0));
    EXPECT_TRUE(testkit::SameFloat(std::strtof(buf, nullptr), ST_PhaseCos[k])) << "cos " << k;
  }
  EXPECT_EQ(0.017452f, ST_PhaseSin[1]);
  // The sign of zero is part of the table. In double arithmetic cos(270 degrees) comes out as a
  // tiny negative number, prints as -0.000000 and is read back as minus zero. EXPECT_EQ treats
  // both zeros as equal, so the sign needs its own check. The values for cos 90 and sin 180 are
  // tiny positive numbers and give plus zero.
  EXPECT_TRUE(std::signbit(ST_PhaseCos[270]));
  EXPECT_EQ(0.0f, ST_PhaseCos[270]);
  EXPECT_FALSE(std::signbit(ST_PhaseCos[90]));
  EXPECT_FALSE(std::signbit(ST_PhaseSin[180]));
}

// Methods 0, 4 and 5 go with geometry 0, and methods 1, 2 and 3 with geometry 1; method 2 also
// takes geometry 2. A refused pair yields a null pointer from the factory, which the delete at the
// end of the loop accepts.
TEST(TrackerInit, AcceptsMethodsOnlyWithTheirGeometry) {
  struct Row {
    int method, flag, ok;
  } rows[] = {{0, 0, 1}, {1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 0, 1}, {5, 0, 1}, {2, 2, 1},
              {2, 0, 0}, {4, 1, 0}, {6, 1, 0}, {6, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {5, 2, 0}};
  for (const Row& r : rows) {
    RTSourceTrackerAPI* t = CreateRTSourceTracker(r.method, r.flag, 50);
    EXPECT_EQ(r.ok, t != nullptr) << r.method << "/" << r.flag;
    if (t) {
      EXPECT_EQ(r.method, t->GetMethodType());
    }
    delete t;
  }
  RTSourceTracker* t = Make(3, 1, 50);
  // A refused Init on a tracker that is already set up must not leave it half changed. Method 3
  // and its 3D flag survive the bad pair (2, 0).
  EXPECT_EQ(0, t->Init(2, 0, 50));
  EXPECT_EQ(3, t->GetMethodType());
  EXPECT_EQ(1, t->State().Is3D);
  EXPECT_EQ(256, t->GetIOBlockLength());
  EXPECT_EQ(0, t->GetEnable());
  delete t;
}

// Checks the limits right after creation, before Lock. The method fixes the transform size, and
// the bins scale with it so that the region and band limits stay at about the same frequencies.
TEST(TrackerInit, FftSizeAndBinLimitsFollowTheMethod) {
  struct Row {
    int method, flag, n, low, mid, high;
  } rows[] = {{0, 0, 1024, 6, 32, 480}, {1, 1, 512, 3, 26, 160}, {2, 1, 256, 2, 13, 80},
              {3, 1, 256, 2, 13, 80},   {4, 0, 256, 2, 13, 80},  {5, 0, 256, 2, 13, 80}};
  for (const Row& r : rows) {
    RTSourceTracker* t = Make(r.method, r.flag, 50);
    ASSERT_NE(nullptr, t);
    const RTSourceTrackerState& s = t->State();
    EXPECT_EQ(r.n, s.FftSize);
    EXPECT_EQ(r.n / 2 + 1, s.NumBins);
    EXPECT_EQ(r.n / 2 + 1, RTSourceTrackerSpectrumBins(r.method));
    EXPECT_EQ(r.low, s.LowBin);
    EXPECT_EQ(r.mid, s.MidBin);
    EXPECT_EQ(r.high, s.HighBin);
    // Region and band limits: 156, 844, 1000 and 2000 Hz.
    EXPECT_EQ(static_cast<int>(std::lround(r.n * 0.00975)), s.RegionBinLo);
    EXPECT_EQ(static_cast<int>(std::lround(r.n * 0.05275)), s.RegionBinHi);
    EXPECT_EQ(r.n / 16, s.BandBinLo);
    EXPECT_EQ(r.n / 8, s.BandBinHi);
    // Initial feature level and floors.
    const float f0 = static_cast<float>(r.high - r.mid) / 6.0f;
    EXPECT_EQ(f0, s.AzFeature[0]);
    EXPECT_EQ(f0, s.AzFeatureFloor[5]);
    EXPECT_EQ(r.flag ? 1.0f : 0.001f, s.AzPowerFloor[3]);
    const bool multi = r.method == 3 || r.method == 5;
    EXPECT_EQ(multi ? 62 : 0, s.HoldBlocks);
    // Index 18 is the middle of the 36-point circle and 9 the middle of the 19-point line. Method
    // 5 is linear but still starts at 18 here, before Lock, so the expectation has to test for the
    // multi-beam methods first.
    EXPECT_EQ(multi ? 18.0f : (r.flag ? 18.0f : 9.0f), s.BeamAz[0]);
    EXPECT_EQ(4.0f, s.BeamEl[0]);
    delete t;
  }
}

TEST(TrackerInit, DefaultRecordPerMethod) {
  // Field index -> replacement, per method.
  struct Repl {
    // Counts 32-bit words from the start of the record, not bytes.
    int field;
    float value;
  };
  const std::vector<std::vector<Repl>> repl = {
      {{3, 20.0f}, {4, 10.0f}, {22, 0.0f}, {24, 8.2f}, {25, 27.8f}, {26, 13.0f}, {27, 50.0f}, {30, 6.0f},
       {31, 23.0f}, {54, 0.0f}, {59, 10.0f}, {60, 127.0f}},
      {{3, 20.0f}, {4, 10.0f}},
      {},
      {},
      {{30, 13.9f}},
      {{30, 13.9f}}};
  const int flags[6] = {0, 1, 1, 1, 0, 0};
  for (int m = 0; m < 6; ++m) {
    RTSourceTracker* t = Make(m, flags[m], 50);
    StPara got;
    t->GetValue(0, &got);
    EXPECT_EQ(0, IntWord(got, 0));
    EXPECT_EQ(0, IntWord(got, 1));
    EXPECT_EQ(50, IntWord(got, 2));
    // Words 0 to 2 are integers and were checked above; word 2 carries the distance passed to
    // Make. From word 3 on, each word must equal the common default unless the method's list
    // replaces it, so a stray change to another field fails too. The empty lists say that methods
    // 2 and 3 use the defaults as they are.
    for (int i = 3; i < 86; ++i) {
      float want = Word(DefaultStPara, i);
      for (const Repl& r : repl[static_cast<size_t>(m)]) {
        if (r.field == i) want = r.value;
      }
      EXPECT_EQ(want, Word(got, i)) << "method " << m << " word " << i;
    }
    EXPECT_EQ(0, std::memcmp(&got, &t->State().Para, sizeof(StPara)));
    delete t;
  }
  // A few words of the common record by position.
  EXPECT_EQ(6.0f, Word(DefaultStPara, 3));
  EXPECT_EQ(1024.0f, Word(DefaultStPara, 13));
  EXPECT_EQ(0.0078f, Word(DefaultStPara, 17));
  EXPECT_EQ(150.0f, Word(DefaultStPara, 64));
  EXPECT_EQ(0.03125f, Word(DefaultStPara, 85));
}

// The rows sit on both sides of the limits. Method 0 takes 2 or 4 microphones but not 3 or 5, and
// method 4 takes 2 to 8. The multi-beam methods 3 and 5 refuse a single beam, and method 5 accepts
// 8 beams but not 9. Zero beams is a valid request for method 2, while -1 is refused. The buffer
// of 4096 floats is the 16384 bytes passed, so its size is not what refuses a row.
TEST(TrackerLock, AcceptanceAndRefusalTable) {
  struct Row {
    int method, flag, rate, mics, beams, ok;
  } rows[] = {
      {2, 1, 16000, 4, 1, 1}, {2, 1, 8000, 4, 1, 0}, {4, 0, 16000, 1, 1, 0},  {0, 0, 16000, 2, 1, 1},
      {0, 0, 16000, 3, 1, 0}, {0, 0, 16000, 4, 1, 1}, {0, 0, 16000, 5, 1, 0}, {4, 0, 16000, 2, 1, 1},
      {4, 0, 16000, 8, 1, 1}, {4, 0, 16000, 9, 1, 0}, {5, 0, 16000, 2, 2, 1}, {5, 0, 16000, 2, 1, 0},
      {5, 0, 16000, 4, 8, 1}, {5, 0, 16000, 4, 9, 0}, {1, 1, 16000, 2, 1, 0}, {2, 1, 16000, 2, 1, 0},
      {3, 1, 16000, 2, 2, 0}, {3, 1, 16000, 3, 2, 1}, {3, 1, 16000, 6, 1, 0}, {2, 1, 16000, 3, 0, 1},
      {2, 1, 16000, 3, 2, 0}, {2, 1, 16000, 3, -1, 0}, {2, 2, 16000, 7, 1, 1}, {1, 1, 16000, 4, 1, 1},
  };
  std::vector<float> mem(4096);
  for (const Row& r : rows) {
    RTSourceTracker* t = Make(r.method, r.flag, 50);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(r.ok, t->Lock(r.rate, r.mics, mem.data(), 16384, r.beams, 5.0f))
        << r.method << " mics " << r.mics << " beams " << r.beams << " rate " << r.rate;
    delete t;
  }
  // Method 4 with two microphones scans up to 120 bins.
  Locked pair(4, 0, 50, 2, 1);
  EXPECT_EQ(120, pair.s.HighBin);
  Locked multiPair(5, 0, 50, 2, 2);
  EXPECT_EQ(120, multiPair.s.HighBin);
  Locked four(4, 0, 50, 4, 1);
  EXPECT_EQ(80, four.s.HighBin);
  // Locked again with another count, the band follows the new count:
  // round(256 x 0.3125) = 80 for three microphones, round(256 x 0.46875) = 120 for two.
  std::vector<float> again(4096);
  ASSERT_EQ(1, pair.t->Lock(16000, 3, again.data(), 16384, 1, 5.0f));
  EXPECT_EQ(80, pair.s.HighBin);
  ASSERT_EQ(1, pair.t->Lock(16000, 2, again.data(), 16384, 1, 5.0f));
  EXPECT_EQ(120, pair.s.HighBin);
}

// The need is in bytes. For method 1, 257 bins round up to 260, and three arrays of 260 four-byte
// floats take 12 x 260 = 3120. For the 256-point methods the same sum would be 12 x 132 = 1584,
// yet 1792 is required, so the three arrays alone do not set the minimum there.
TEST(TrackerLock, ScratchSizeFollowsTheBinCount) {
  struct Row {
    int method, flag, mics, need;
  } rows[] = {{2, 1, 4, 1792}, {4, 0, 4, 1792}, {1, 1, 4, 12 * 260}, {0, 0, 2, 12 * 516}};
  std::vector<float> mem(4096);
  for (const Row& r : rows) {
    RTSourceTracker* t = Make(r.method, r.flag, 50);
    const RTSourceTrackerState& s = t->State();
    // One byte too few must be refused, and so must a null buffer of sufficient size; the exact
    // size then succeeds on the same tracker, so a refusal does not spoil a later Lock.
    EXPECT_EQ(0, t->Lock(16000, r.mics, mem.data(), r.need - 1, 1, 5.0f)) << r.method;
    EXPECT_EQ(nullptr, s.Steer);
    EXPECT_EQ(0, t->Lock(16000, r.mics, nullptr, r.need, 1, 5.0f));
    EXPECT_EQ(1, t->Lock(16000, r.mics, mem.data(), r.need, 1, 5.0f)) << r.method;
    // Rounds the bin count up to a multiple of four: 129 becomes 132. The three scratch arrays
    // follow each other at this stride in the caller's memory, which therefore has to outlive
    // their use.
    const int R = (s.NumBins + 3) / 4 * 4;
    EXPECT_EQ(mem.data(), s.Scratch0);
    EXPECT_EQ(mem.data() + R, s.Scratch1);
    EXPECT_EQ(mem.data() + 2 * R, s.Scratch2);
    // A refused second Lock leaves the tracker without tables, not on the old ones.
    EXPECT_EQ(0, t->Lock(16000, r.mics, mem.data(), r.need - 1, 1, 5.0f));
    EXPECT_EQ(nullptr, s.Steer);
    EXPECT_EQ(nullptr, s.Geom);
    EXPECT_EQ(nullptr, s.BeamHist);
    EXPECT_EQ(0, s.Locked);
    delete t;
  }
}

// The length grows with the seconds but stops at 25, so 6 s and 7 s give the same. Zero and
// negative times are accepted and give length 0; they do not make Lock fail.
TEST(TrackerLock, HistoryLengthClosedForm) {
  struct Row {
    float seconds;
    int len;
  } rows[] = {{5.0f, 21}, {7.0f, 25}, {6.0f, 25}, {1.0f, 4}, {0.0f, 0}, {-3.0f, 0}};
  for (const Row& r : rows) {
    Locked l(3, 1, 50, 4, 3, r.seconds);
    ASSERT_EQ(1, l.ok);
    EXPECT_EQ(r.len, l.s.HistLen) << r.seconds;
    for (int i = 0; i < 3; ++i) {
      // A new history is filled with the beam's starting position, so code that reads it before
      // any update sees a beam that has not moved.
      for (int j = 0; j < r.len; ++j) EXPECT_EQ(l.s.BeamAz[i], l.s.BeamHist[i][j]);
    }
  }
}

TEST(TrackerLock, CircularGeometryAgainstClosedForm) {
  for (int mics : {3, 4, 6, 7}) {
    Locked l(2, 1, 35, mics, 1);
    ASSERT_EQ(1, l.ok);
    // Phase in radians per bin for a path of 35 mm: 343000 is the speed of sound in mm/s and 16000
    // / 256 = 62.5 Hz the bin width. The result is about 0.0401.
    const double ps = 35.0 * 2.0 * kPi / 343000.0 * 16000.0 / 256.0;
    EXPECT_NEAR(ps, l.s.PhaseScale[0], 1e-7);
    for (int i = 0; i < mics; ++i) {
      for (int a = 0; a < 36; ++a) {
        // Whole degrees: 7 microphones sit at fractional angles.
        double t = (a - 18) * 10.0 - i * 360.0 / mics;
        while (t < 0) t += 360.0;
        // With 7 microphones, number 1 sits at 51.43 degrees. Seen from grid index 18 (0 degrees)
        // the difference is -51.43, wrapped to 308.57 and rounded to 309, so the entry is 1 - cos
        // 309 = 0.371. Without the rounding it would be 0.377, far outside the tolerance.
        const double deg = std::floor(t + 0.5);
        EXPECT_NEAR(1.0 - std::cos(deg * kPi / 180.0), l.s.Geom[i][a], 1e-6) << mics << " " << i << " " << a;
      }
    }
    // Elevation index 0 is 90 degrees and index 8 is 10 degrees. Index 9, the horizon, must be
    // exactly zero, hence the separate comparison without a tolerance.
    for (int e = 0; e < 9; ++e) EXPECT_NEAR(std::sin((90 - 10 * e) * kPi / 180.0), l.s.ElSin[e], 1e-6);
    EXPECT_EQ(0.0f, l.s.ElSin[9]);
  }
}

// Four microphones give three pairs, all measured from microphone 0, so pair m spans (m + 1) x 50
// mm. The grid runs from -90 to 90 degrees in 19 steps; at index 0 the sine is -1 and the entry is
// minus the pair's phase scale.
TEST(TrackerLock, LinearGeometryAgainstClosedForm) {
  Locked l(4, 0, 50, 4, 1);
  ASSERT_EQ(1, l.ok);
  const double ps = 50.0 * 2.0 * kPi / 343000.0 * 16000.0 / 256.0;
  for (int m = 0; m < 3; ++m) {
    EXPECT_NEAR(ps * (m + 1), l.s.PhaseScale[m], 1e-6);
    for (int a = 0; a < 19; ++a) {
      EXPECT_NEAR(std::sin((-90 + 10 * a) * kPi / 180.0) * ps * (m + 1), l.s.Geom[m][a], 1e-6);
    }
  }
  // Non-uniform spacing: distances from microphone 0.
  int d[3] = {40, 90, 150};
  EXPECT_EQ(1, l.t->SetNonUniformMicDist(d, 3));
  for (int m = 0; m < 3; ++m) EXPECT_NEAR(d[m] * 2.0 * kPi / 343000.0 * 16000.0 / 256.0, l.s.PhaseScale[m], 1e-6);
}

// The largest bin depends on the spacing only in a middle range: 30 and 40 mm share 220, and 62
// and 100 mm share 142, while 50 mm gives 176.
TEST(TrackerLock, TwoMicrophoneNearFieldAndMaxBin) {
  struct Row {
    int dist, maxBin;
  } rows[] = {{50, 176}, {30, 220}, {40, 220}, {62, 142}, {100, 142}};
  for (const Row& r : rows) {
    Locked l(0, 0, r.dist, 2, 1);
    ASSERT_EQ(1, l.ok);
    EXPECT_EQ(r.maxBin, l.s.MaxBin2ch) << r.dist;
    // The source is taken to be 500 mm from the centre of the pair, with h half the spacing. By
    // the law of cosines D + u and D - u are the squared distances to the two microphones.
    const double h = r.dist / 2.0, D = h * h + 250000.0;
    for (int a = 0; a < 19; ++a) {
      const double s = std::sin((a - 9) * 10.0 * kPi / 180.0), u = 2.0 * h * 500.0 * s;
      // With q the ratio of the squared distances, the squares of the two weights add up to 1. At
      // index 9 the sine is 0, so q = 1 and both weights are 0.7071.
      const double q = (D + u) / (D - u);
      EXPECT_NEAR(1.0 / std::sqrt(q + 1.0), l.s.NearFieldW1[a], 1e-6);
      EXPECT_NEAR(std::sqrt(q / (q + 1.0)), l.s.NearFieldW2[a], 1e-6);
    }
  }
}

// Moves the failing request from the creation of the tracker into Lock by raising k. The test's
// own buffer is allocated beforehand so that it cannot take the failure. Wherever Lock gives up,
// the three table pointers must be null, and the delete that follows must cope with that state.
TEST(TrackerLock, HeapFailureAnywhereLeavesNothing) {
  std::vector<float> mem(4096);
  for (int method : {0, 2, 3}) {
    const int flag = method == 0 ? 0 : 1;
    const int beams = method == 3 ? 3 : 1;
    for (uint64_t k = 1; k <= 8; ++k) {
      testkit::HeapFailure fail(k);
      RTSourceTrackerAPI* t = CreateRTSourceTracker(method, flag, 50);
      if (t == nullptr) continue;
      auto* rt = static_cast<RTSourceTracker*>(t);
      if (t->Lock(16000, method == 0 ? 2 : 4, mem.data(), 16384, beams, 5.0f) != 1) {
        EXPECT_EQ(nullptr, rt->State().Steer);
        EXPECT_EQ(nullptr, rt->State().Geom);
        EXPECT_EQ(nullptr, rt->State().BeamHist);
      }
      delete t;
    }
  }
  testkit::HeapFailure first(1);
  EXPECT_EQ(nullptr, CreateRTSourceTracker(2, 1, 50));
}

// The circle is limited to -180 to 179 degrees and the line to -90 to 90. Start and end are
// clamped separately and never swapped, because a start above the end is a valid region. An
// elevation limit of 120 becomes 90, which is index 0.
TEST(TrackerSetValue, RecordClampsAndDerivedValues) {
  struct Row {
    int method, flag, mics, start, end, storedStart, storedEnd;
  } rows[] = {{2, 1, 4, 200, 200, 179, 179}, {4, 0, 4, 200, -300, 90, -90}, {2, 1, 4, -500, 10, -180, 10},
              {4, 0, 2, 45, -45, 45, -45}};
  for (const Row& r : rows) {
    Locked l(r.method, r.flag, 50, r.mics, 1);
    ASSERT_EQ(1, l.ok);
    StPara p = l.s.Para;
    p.AzimuthStart = r.start;
    p.AzimuthEnd = r.end;
    p.ElevationLimit = 120;
    l.t->SetValue(1, &p);
    EXPECT_EQ(r.storedStart, l.s.Para.AzimuthStart);
    EXPECT_EQ(r.storedEnd, l.s.Para.AzimuthEnd);
    EXPECT_EQ(90, l.s.Para.ElevationLimit);
    EXPECT_EQ(0, l.s.ElLimitIdx);
  }
  Locked l(2, 1, 50, 4, 1);
  StPara p = l.s.Para;
  p.AzimuthStart = -30;
  p.AzimuthEnd = 30;
  p.ElevationLimit = 30;
  p.HoldSeconds = 5.0f;
  p.LowCutHz = 300.0f;
  l.t->SetValue(1, &p);
  // The index counts down from 90 degrees in steps of ten: (90 - 30) / 10 = 6. The hold time is in
  // blocks of 256 samples, 16 ms each: 5 s is 312.5, rounded to 313. The low cut is 300 / 62.5 =
  // 4.8 bins, rounded to 5.
  EXPECT_EQ(6, l.s.ElLimitIdx);
  EXPECT_EQ(313, l.s.HoldBlocks);  // 62 before a record is set
  EXPECT_EQ(5, l.s.LowCutBin);
  EXPECT_EQ(16, l.s.MidBandBin);
  EXPECT_EQ(24, l.s.HighBandBin);
  EXPECT_EQ(18.0f, l.s.BeamAz[0]);
  float az = -1.0f;
  l.t->GetValue(1, &az);
  EXPECT_EQ(0.0f, az);
  // A wrapping region puts the beam at the centre of the wrap.
  p.AzimuthStart = 170;
  p.AzimuthEnd = -150;
  l.t->SetValue(1, &p);
  // From 170 through 180 to -150 is 40 degrees, so the centre is -170, which is index (-170 + 180)
  // / 10 = 1. A plain mean of the two ends would give 10 degrees, on the opposite side.
  EXPECT_FLOAT_EQ(1.0f, l.s.BeamAz[0]);
  // Negative or NaN low-cut frequencies are refused whole.
  StPara bad = l.s.Para;
  bad.LowCutHz = -1.0f;
  // A valid change is put beside the bad one: if the record were taken over in part, the start
  // would read 0 and not 170. NaN needs its own case because it compares false with everything, so
  // a test for values below zero does not catch it.
  bad.AzimuthStart = 0;
  l.t->SetValue(1, &bad);
  EXPECT_EQ(170, l.s.Para.AzimuthStart);
  bad.LowCutHz = NAN;
  l.t->SetValue(1, &bad);
  EXPECT_EQ(170, l.s.Para.AzimuthStart);
  EXPECT_EQ(5, l.s.LowCutBin);
}

TEST(TrackerGetValue, AnglesStatesAndSwitches) {
  Locked lin(4, 0, 50, 4, 1);
  // The sevens show how far GetValue writes: with one beam only the first element may change.
  float v[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  lin.t->GetValue(1, v);
  EXPECT_EQ(0.0f, v[0]);  // index 9 of 19
  EXPECT_EQ(7.0f, v[1]);
  lin.t->GetValue(2, v);
  // The beam starts at elevation index 4, and 90 - 4 x 10 = 50.
  EXPECT_EQ(50.0f, v[0]);
  lin.t->GetValue(3, v);
  EXPECT_EQ(1.0f, v[0]);
  // The gain is planted in the state directly. While switch 2 is off the read-out stays at 1; once
  // it is on, the same stored value comes through.
  lin.s.SpatialGain = 0.25f;
  lin.t->GetValue(3, v);
  EXPECT_EQ(1.0f, v[0]);
  int on = 1;
  lin.t->SetValue(2, &on);
  lin.t->GetValue(3, v);
  EXPECT_EQ(0.25f, v[0]);
  lin.t->SetValue(4, &on);
  EXPECT_EQ(0, lin.s.AltMicOn);  // only with six microphones
  lin.t->GetValue(99, v);
  lin.t->SetValue(99, &on);

  Locked six(2, 1, 50, 6, 1);
  six.t->SetValue(4, &on);
  EXPECT_EQ(1, six.s.AltMicOn);
  six.t->GetValue(1, v);
  EXPECT_EQ(0.0f, v[0]);  // index 18 of 36

  Locked none(2, 1, 50, 4, 0);
  ASSERT_EQ(1, none.ok);
  float untouched[2] = {5.0f, 5.0f};
  // With no beams the per-beam read-outs must leave the caller's memory alone. Parameters 0 and 3,
  // the record and the gain, do not depend on beams and are left out.
  for (int id : {1, 2, 4, 5, 6, 7}) none.t->GetValue(id, untouched);
  EXPECT_EQ(5.0f, untouched[0]);

  Locked multi(3, 1, 50, 4, 3);
  int states[4] = {9, 9, 9, 9};
  multi.s.BeamState[1] = 2;
  multi.t->GetValue(4, states);
  EXPECT_EQ(0, states[0]);
  EXPECT_EQ(2, states[1]);
  EXPECT_EQ(9, states[3]);
  multi.t->GetValue(1, v);
  EXPECT_EQ(-180.0f, v[0]);  // beams at 0, 12, 24 on the 36-point grid
  EXPECT_EQ(-60.0f, v[1]);
  EXPECT_EQ(60.0f, v[2]);
}

TEST(TrackerSetValue, NonUniformDistances) {
  // Three microphones take two distances. Equal distances are refused at the second entry, when
  // the first is already stored, so a refusal can still change the array. Eight distances are
  // refused before anything is written, which is why 30 is still there afterwards.
  Locked l(4, 0, 50, 3, 1);
  int twice[2] = {30, 30};
  EXPECT_EQ(0, l.t->SetNonUniformMicDist(twice, 2));
  EXPECT_EQ(30, l.s.MicDist[0]);
  EXPECT_EQ(0, l.s.MicDist[1]);
  int eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(0, l.t->SetNonUniformMicDist(eight, 8));
  EXPECT_EQ(30, l.s.MicDist[0]);
  EXPECT_EQ(1, l.t->SetNonUniformMicDist(nullptr, 0));
  EXPECT_EQ(0, l.t->SetNonUniformMicDist(nullptr, 2));
  // Before Lock there is no geometry table to fill.
  RTSourceTracker* u = Make(4, 0, 50);
  int d[2] = {40, 80};
  EXPECT_EQ(1, u->SetNonUniformMicDist(d, 2));
  delete u;
}

namespace {

// One row per microphone, with the same real value in each bin. Callers build an array of row
// pointers from the result, so it must stay alive and unresized while they use it.
std::vector<std::vector<Ipp32fc>> Spectra(int mics, int bins, float value) {
  return std::vector<std::vector<Ipp32fc>>(static_cast<size_t>(mics),
                                           std::vector<Ipp32fc>(static_cast<size_t>(bins), Ipp32fc{value, 0.0f}));
}

}  // namespace

TEST(TrackerBlock, DisabledOrUnlockedDoesNothing) {
  auto x = Spectra(4, 129, 1.0f);
  Ipp32fc* p[4] = {x[0].data(), x[1].data(), x[2].data(), x[3].data()};
  RTSourceTracker* u = Make(2, 1, 50);
  int on = 1;
  u->SetValue(0, &on);
  u->LocalizeOneBlock(p);  // no tables yet
  EXPECT_EQ(0, u->State().BlockCount);
  delete u;
  Locked l(2, 1, 50, 4, 1);
  const float f0 = l.s.AzFeature[0];
  l.t->LocalizeOneBlock(p);
  EXPECT_EQ(0, l.s.BlockCount);
  EXPECT_EQ(f0, l.s.AzFeature[0]);
  // The casts choose between the overloads of LocalizeOneBlock. The second null comes after
  // enabling, so it gets past the enable switch; the count of 1 afterwards shows that only the
  // real block was counted.
  l.t->LocalizeOneBlock(static_cast<float**>(nullptr));
  l.t->SetValue(0, &on);
  l.t->LocalizeOneBlock(static_cast<Ipp32fc**>(nullptr));
  l.t->LocalizeOneBlock(p);
  EXPECT_EQ(1, l.s.BlockCount);
  // After a refused Lock (8 kHz) blocks run no more.
  EXPECT_EQ(0, l.t->Lock(8000, 4, l.scratch.data(), static_cast<int>(l.scratch.size() * 4), 1, 5.0f));
  // Sampled after the refused Lock, so that whatever Lock did to the feature is not mistaken for
  // the work of a block.
  const float f1 = l.s.AzFeature[0];
  l.t->LocalizeOneBlock(p);
  EXPECT_EQ(1, l.s.BlockCount);
  EXPECT_EQ(f1, l.s.AzFeature[0]);
}

// Silent blocks are not counted, yet the feature smoothing still runs: the old value keeps weight
// 1 - a, and the new one, 0 for method 0 and 1 for the others, gets weight a. No direction stands
// out in silence, and the peak indices are expected at 2.
TEST(TrackerBlock, AllZeroSpectra) {
  for (int method : {2, 4, 0, 3, 5}) {
    const int flag = (method == 2 || method == 3) ? 1 : 0;
    const int mics = method == 0 ? 2 : 4;
    const int beams = (method == 3 || method == 5) ? 2 : 1;
    Locked l(method, flag, 50, mics, beams);
    ASSERT_EQ(1, l.ok);
    int on = 1;
    l.t->SetValue(0, &on);
    auto x = Spectra(mics, l.s.NumBins, 0.0f);
    std::vector<Ipp32fc*> p;
    for (auto& v : x) p.push_back(v.data());
    const float f0 = l.s.AzFeature[0];
    const float a = l.s.Para.FeatureAlpha;
    l.t->LocalizeOneBlock(p.data());
    EXPECT_EQ(0, l.s.BlockCount);
    const float h = method == 0 ? 0.0f : 1.0f;
    EXPECT_EQ((1.0f - a) * f0 + a * h, l.s.AzFeature[0]) << method;
    EXPECT_EQ(2, l.s.AzPeakIdx);
    EXPECT_EQ(2, l.s.AzHighPeakIdx);
    if (method != 0) {
      EXPECT_EQ(2, l.s.AzFloorPeakIdx);
    }
  }
}

TEST(TrackerBlock, NoAllocationPerBlockAndCountersSaturate) {
  Locked l(5, 0, 50, 4, 3);
  int on = 1;
  l.t->SetValue(0, &on);
  l.t->SetValue(3, &on);
  std::vector<std::vector<Ipp32fc>> x(4, std::vector<Ipp32fc>(129));
  std::vector<Ipp32fc*> p;
  for (auto& v : x) p.push_back(v.data());
  uint32_t seed = 1;
  // Starts counting only after the spectra and pointer vectors exist. The loop below allocates
  // nothing itself, so a request counted here comes from the block processing.
  testkit::HeapRequestCounter counter;
  for (int b = 0; b < 300; ++b) {
    for (auto& v : x) {
      for (auto& c : v) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed divided by 2^24 give a value in [0, 1), shifted to be
        // centred on zero. Unsigned overflow wraps by definition, so the fixed seed gives the same
        // noise in each run.
        c.re = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        c.im = static_cast<float>((seed * 7u) >> 8) / 16777216.0f - 0.5f;
      }
    }
    l.t->LocalizeOneBlock(p.data());
  }
  EXPECT_EQ(0u, counter.Count());
  l.s.IdleBlocks[0] = INT_MAX;
  l.s.IdleBlocks[1] = INT_MAX;
  l.p.MultiBeamUpdt(19);  // would overflow without saturation (UBSan)
  EXPECT_GE(l.s.IdleBlocks[0], 0);
  l.s.ChirpRun = INT_MAX;
  // The planted peaks 60 and then 50 are followed by a tone whose only non-zero bin is 12. The run
  // counter is already at its maximum and must stay there, not wrap to a negative number, and the
  // flag must still be set.
  l.s.ChirpPeak = 50;
  l.s.ChirpPeakPrev = 60;
  std::vector<Ipp32fc> tone(129, Ipp32fc{0.0f, 0.0f});
  tone[12].re = 1.0f;
  l.p.ChirpDetection(tone.data(), 80);
  EXPECT_EQ(INT_MAX, l.s.ChirpRun);
  EXPECT_EQ(1, l.s.ChirpFlag);
}

TEST(TrackerBlock, ShortWindowRecordKeepsTheFloorCounterBounded) {
  Locked l(2, 1, 50, 4, 1);
  // The count is already past the new window of 20, so a reset that waited for equality with 20
  // would be missed. A window of 0, tried next, has to reset on each update.
  l.s.AzFloorCount = 40;
  StPara p = l.s.Para;
  p.FeatWinBlocks = 20.0f;  // shorter than the running count
  l.t->SetValue(1, &p);
  l.p.AzimuthFloorEst(1.0f, 36);
  EXPECT_EQ(0, l.s.AzFloorCount);
  p.FeatWinBlocks = 0.0f;
  l.t->SetValue(1, &p);
  for (int i = 0; i < 3; ++i) l.p.AzimuthFloorEst(1.0f, 36);
  EXPECT_EQ(0, l.s.AzFloorCount);
}

TEST(TrackerBlock, ZeroHistoryAndZeroBeamsAreGuarded) {
  // Method 4 with two microphones and DetectMode 1 reads beam 0's history.
  Locked l(4, 0, 50, 2, 0, 0.0f);
  ASSERT_EQ(1, l.ok);
  EXPECT_EQ(0, l.s.HistLen);
  ASSERT_NE(nullptr, l.s.BeamHist);
  // A history of length 0 still has one readable entry for beam 0, even when no beams were asked
  // for, because the detector uses that entry regardless.
  EXPECT_EQ(l.s.BeamAz[0], l.s.BeamHist[0][0]);
  // Moves the beam so that the history entry can only read 4 if the detector calls below have
  // written it.
  l.s.BeamAz[0] = 4.0f;
  for (int i = 0; i < 15; ++i) l.p.UpdtDetect2ch_v1(3, 9);
  EXPECT_EQ(4.0f, l.s.BeamHist[0][0]);
}

TEST(TrackerBlock, HugeDistancesStillReducePhases) {
  Locked l(4, 0, 2000000000, 4, 1);
  ASSERT_EQ(1, l.ok);
  l.p.OnlinePhaseGen(0, 0, 79, 1, l.s.Steer);
  for (int a = 0; a < 19; ++a) {
    const Ipp32fc s = l.s.Steer[2][a];
    EXPECT_NEAR(1.0f, s.re * s.re + s.im * s.im, 1e-5f);
  }
}
