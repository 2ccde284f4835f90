/*
 * Checks the steering vectors by predicting them a second time in double precision and comparing
 * them with the generator's output. Projections turns array and direction into a path length per
 * output, and ExpectVectors turns that into a whole-degree phase per bin, which must match the
 * cosine and sine tables exactly. Sv holds an object together with the buffer it writes into. The
 * object has to be locked before it generates, and custom distances have to be set after Lock,
 * since Lock puts the spacing from creation back. The remaining tests cover memory limits, refused
 * arguments and extreme angles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "RTSteerVector.h"
#include "RTSteerVectorAPI.h"
#include "ST_Phase.h"
#include "testkit.h"

namespace {

// A 512-point transform of real input has 512 / 2 + 1 = 257 bins.
constexpr int kBins = 257;
// One value more than the bins. At 8 bytes a value a slot takes 258 * 8 = 2064 bytes, the figure
// in the Lock sizes below.
constexpr int kStride = 258;  // complex values per vector slot
constexpr double kPi = 3.14159265358979323846;

double Rad(double deg) { return deg * kPi / 180.0; }
// Half away from zero, as the object rounds its angles.
int Round(double x) { return static_cast<int>(x < 0 ? x - 0.5 : x + 0.5); }
// The remainder of a negative number is negative in C++, so 360 is added before the second
// remainder: -1 gives 359, and 360 gives 0.
int Wrap360(int k) { return ((k % 360) + 360) % 360; }

// Type 0 is a line, 1 a circle, and 2 a circle whose last microphone is the centre. With refMode
// above 1 the phases are relative to microphone 0, which then has no output.
struct Scene {
  int type;
  int mics;
  int dist;  // mm
  int refMode;
  float az, el;
};

// Projection (in units of the distance) of the plane wave at each output,
// from the geometry in double: positions of the microphones against the
// reference point, the direction rounded to whole degrees as the object does.
std::vector<double> Projections(const Scene& s, const std::vector<int>& nonUniform = {}) {
  const int M = s.mics;
  const bool rel = s.refMode > 1;
  // Adding 360 before rounding matters at ties: -0.5 becomes 359.5, rounds to 360 and wraps to 0,
  // while rounding first would give -1, that is 359.
  const double azRound = Wrap360(Round(s.az < 0 ? s.az + 360.0 : s.az));
  std::vector<double> proj;  // distance (mm) x projection, before the elevation factor
  auto micTerm = [&](int m) -> double {
    if (s.type == 0) {
      // The custom distances are measured from microphone 0 and leave it out, so microphone m
      // reads entry m - 1: with {20, 50, 95} microphone 2 sits at 50 mm.
      const double x = nonUniform.empty() ? static_cast<double>(m) * s.dist
                                          : (m == 0 ? 0.0 : static_cast<double>(nonUniform[m - 1]));
      return x * std::sin(Rad(azRound));
    }
    if (M == 2) return s.dist * std::sin(Rad(azRound));  // both outputs alike
    // The centre microphone takes no place on the ring: four microphones of type 2 make a ring of
    // three, 120 degrees apart.
    const int ring = s.type == 2 ? M - 1 : M;
    if (s.type == 2 && m == M - 1) return 0.0;  // centre microphone
    // Kept in float on purpose: 1/3 and 1/6 have no exact binary form, and a tiny difference in
    // the angle can tip the rounding further down.
    const double psi = static_cast<float>((1.0f / ring) * static_cast<float>(m * 360));
    double d = s.az - psi;
    while (d < 0) d += 360.0;
    // Here the difference to the microphone's own angle is rounded, not the azimuth: 37.2 against
    // 90 gives -52.8, then 307.2, then 307. The minus sign is for the wave reaching a microphone
    // that faces the source before it reaches the centre.
    return -s.dist * std::cos(Rad(Wrap360(Round(d))));
  };
  for (int i = 0; i < (rel ? M - 1 : M); ++i) {
    const int m = rel ? i + 1 : i;
    double p = micTerm(m);
    // For two microphones on a circle both terms are equal, so subtracting microphone 0's would
    // leave zero; the term is used as it is.
    if (rel && !(s.type != 0 && M == 2)) p -= micTerm(0);
    proj.push_back(p);
  }
  return proj;
}

// Checks that every element is the table entry of its phase predicted in
// double; phases within a hair of a half degree may take either neighbour.
void ExpectVectors(const Scene& s, const Ipp32fc* v, const std::vector<int>& nonUniform = {}) {
  const std::vector<double> proj = Projections(s, nonUniform);
  // Elevation has no effect on a line. On a circle 90 degrees gives the full projection and
  // smaller angles shrink it.
  const double elFactor = s.type == 0 ? 1.0 : std::sin(Rad(Wrap360(Round(s.el))));
  int ambiguous = 0;
  for (size_t i = 0; i < proj.size(); ++i) {
    for (int j = 0; j < kBins; ++j) {
      const double f = j * 16000.0 / 512.0;
      // Phase of the delay with sound at 343000 mm/s. For 50 mm at bin 32 (1000 Hz) this is -52.48
      // degrees, which becomes 307.52 and selects table entry 308.
      double deg = -360.0 * f * proj[i] * elFactor / 343000.0;
      deg = std::fmod(deg, 360.0);
      if (deg < 0) deg += 360.0;
      const int k0 = Wrap360(Round(deg));
      const double frac = deg - std::floor(deg);
      const bool nearTie = std::fabs(frac - 0.5) < 0.005;
      const Ipp32fc got = v[i * kStride + j];
      const bool match0 = got.re == ST_PhaseCos[k0] && got.im == ST_PhaseSin[k0];
      if (nearTie) {
        ++ambiguous;
        const int k1 = Wrap360(static_cast<int>(std::floor(deg)));
        const bool match1 = got.re == ST_PhaseCos[k1] && got.im == ST_PhaseSin[k1];
        EXPECT_TRUE(match0 || match1) << "output " << i << " bin " << j;
      } else {
        // Ends the check at the first wrong bin, so one bad vector does not print hundreds of
        // failures.
        ASSERT_TRUE(match0) << "type " << s.type << " M " << s.mics << " ref " << s.refMode << " az " << s.az
                            << " output " << i << " bin " << j << " expected degree " << k0 << " got ("
                            << got.re << ", " << got.im << ")";
      }
    }
  }
  // Keeps the tie rule from hiding real errors: with four outputs fewer than 1028 / 50 = 20 bins
  // may fall near a tie.
  EXPECT_LT(ambiguous, static_cast<int>(proj.size()) * kBins / 50);
}

// Owns the object and its buffer. The destructor deletes the object first, while mem still exists.
// The lock result is kept for the test to check, because a constructor cannot return it.
struct Sv {
  explicit Sv(int type, int dist, int mics = 4) : mem(kStride * 8, Ipp32fc{0, 0}) {
    api = CreateSteerVector(type, dist);
    sv = static_cast<RTSteerVector*>(api);
    locked = api->Lock(16000, mics, 512, mem.data(), mics * 2064);
  }
  ~Sv() { delete api; }
  RTSteerVectorAPI* api;
  RTSteerVector* sv;
  std::vector<Ipp32fc> mem;
  int locked;
};

TEST(SteerVector, VectorsAreTheTableEntriesOfThePredictedPhases) {
  const Scene scenes[] = {
      {1, 4, 50, 1, 0.0f, 90.0f},    {1, 4, 50, 1, 37.2f, 50.0f},    {1, 4, 50, 2, 37.2f, 50.0f},
      {1, 4, 50, 1, -150.4f, 90.0f}, {1, 4, 50, 2, 359.6f, 30.0f},   {1, 6, 35, 1, 200.0f, 70.0f},
      {1, 6, 35, 2, -75.0f, 70.0f},  {1, 3, 40, 2, 10.0f, 90.0f},    {1, 2, 50, 1, 30.0f, 90.0f},
      {1, 2, 50, 2, -60.0f, 90.0f},  {2, 4, 50, 1, 123.0f, 60.0f},   {2, 4, 50, 2, 123.0f, 60.0f},
      {2, 7, 45, 1, -300.0f, 90.0f}, {2, 7, 45, 2, 250.7f, 40.0f},   {2, 3, 45, 2, 15.0f, 90.0f},
      {0, 2, 60, 1, 45.0f, 0.0f},    {0, 4, 35, 1, -30.0f, 10.0f},   {0, 4, 35, 2, -30.0f, 10.0f},
      {0, 8, 20, 2, 81.3f, 90.0f},   {1, 8, 60, 1, 300.0f, 20.0f},
  };
  for (const Scene& s : scenes) {
    Sv o(s.type, s.dist, s.mics);
    ASSERT_EQ(o.locked, 1);
    int n = -1, len = -1;
    Ipp32fc* v = o.api->SteerVectorGen(s.refMode, s.az, s.el, &n, &len);
    ASSERT_EQ(v, o.mem.data());
    EXPECT_EQ(n, s.refMode > 1 ? s.mics - 1 : s.mics);
    // The length reported is the slot stride of 258, not the 257 bins in use.
    EXPECT_EQ(len, 258);
    ExpectVectors(s, v);
  }
}

// 359.6 rounds to 360 and wraps to 0, and -0.3 becomes 359.7 and ends there too. Mode 2 with four
// microphones fills three slots, hence the factor 3.
TEST(SteerVector, AzimuthRoundingAndWrap) {
  Sv a(1, 50), b(1, 50), c(1, 50);
  int n, len;
  a.api->SteerVectorGen(2, 0.0f, 90.0f, &n, &len);
  b.api->SteerVectorGen(2, 359.6f, 90.0f, &n, &len);
  c.api->SteerVectorGen(2, -0.3f, 90.0f, &n, &len);
  EXPECT_EQ(0, std::memcmp(a.mem.data(), b.mem.data(), sizeof(Ipp32fc) * kStride * 3));
  EXPECT_EQ(0, std::memcmp(a.mem.data(), c.mem.data(), sizeof(Ipp32fc) * kStride * 3));
}

TEST(SteerVector, FixedPoints) {
  {  // bin 0 of every vector is (1, 0); a linear array's microphone 0 is all ones
    Sv o(0, 40);
    int n, len;
    o.api->SteerVectorGen(1, 33.0f, 0.0f, &n, &len);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(o.mem[i * kStride].re, 1.0f);
      EXPECT_EQ(o.mem[i * kStride].im, 0.0f);
    }
    for (int j = 0; j < kBins; ++j) {
      EXPECT_EQ(o.mem[j].re, 1.0f);
      EXPECT_EQ(o.mem[j].im, 0.0f);
    }
  }
  {  // two microphones on a circle: both outputs alike in refMode 1
    Sv o(1, 50, 2);
    int n, len;
    o.api->SteerVectorGen(1, 70.0f, 90.0f, &n, &len);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(0, std::memcmp(o.mem.data(), o.mem.data() + kStride, sizeof(Ipp32fc) * kBins));
  }
}

TEST(SteerVector, SpareSlotAndMemoryBeyondAreNeverWritten) {
  testkit::Poisoned<Ipp32fc> mem(4 * kStride + 8);
  RTSteerVectorAPI* o = CreateSteerVector(1, 50);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->Lock(16000, 4, 512, mem.data(), 4 * 2064), 1);
  // Taken after Lock, so the comparisons show only what SteerVectorGen writes.
  const auto before = mem.bytes;
  int n, len;
  o->SteerVectorGen(1, 10.0f, 90.0f, &n, &len);
  const size_t start = 32;
  for (int m = 0; m < 4; ++m) {
    // Byte offset of value 257, the one behind the last bin of slot m; for slot 0 it is 32 + 257 *
    // 8 = 2088.
    const size_t spare = start + (m * kStride + kBins) * sizeof(Ipp32fc);
    EXPECT_EQ(0, std::memcmp(&mem.bytes[spare], &before[spare], sizeof(Ipp32fc))) << m;
  }
  const size_t end = start + 4 * 2064;
  EXPECT_TRUE(std::equal(mem.bytes.begin() + end, mem.bytes.end(), before.begin() + end));
  EXPECT_TRUE(std::equal(mem.bytes.begin(), mem.bytes.begin() + start, before.begin()));
  delete o;
}

TEST(SteerVector, LockChecks) {
  std::vector<Ipp32fc> mem(kStride * 9);
  RTSteerVector* o = static_cast<RTSteerVector*>(CreateSteerVector(1, 50));
  ASSERT_NE(o, nullptr);
  int n = 7, len = 7;
  EXPECT_EQ(o->SteerVectorGen(1, 0, 90, &n, &len), nullptr) << "not locked";
  EXPECT_EQ(n, 0);
  // The size of 1 << 20 bytes is ample, so only the microphone count can cause the refusal.
  EXPECT_EQ(o->Lock(16000, 1, 512, mem.data(), 1 << 20), 0);
  EXPECT_EQ(o->NumMics, 4) << "fewer than two microphones change nothing";
  EXPECT_EQ(o->Lock(16000, 9, 512, mem.data(), 1 << 20), 0);
  EXPECT_EQ(o->NumMics, 4) << "nor do more than eight";
  // One byte short. The count is stored before the memory is checked, so NumMics changes although
  // the object stays unusable until a later Lock succeeds.
  EXPECT_EQ(o->Lock(16000, 3, 512, mem.data(), 3 * 2064 - 1), 0);
  EXPECT_EQ(o->NumMics, 3) << "a memory refusal keeps the stored counts";
  EXPECT_EQ(o->SteerVectorGen(1, 0, 90, &n, &len), nullptr);
  EXPECT_EQ(o->Lock(16000, 3, 512, mem.data(), 3 * 2064), 1);
  for (int m = 0; m < 3; ++m) EXPECT_EQ(o->SteerBuf[m], mem.data() + m * kStride);
  EXPECT_EQ(o->Lock(16000, 8, 512, mem.data(), 8 * 2064), 1);
  // Phase step per bin in radians for one spacing, about 0.0286 for 50 mm.
  EXPECT_FLOAT_EQ(o->PhaseScale[0], 50.0f * 6.2831855f / 343000.0f * 16000.0f / 512.0f);
  delete o;
  {
    testkit::HeapFailure fail(1);
    EXPECT_EQ(CreateSteerVector(1, 50), nullptr);
  }
}

TEST(SteerVector, NonUniformDistances) {
  Sv o(0, 30);
  RTSteerVector* s = o.sv;
  const float ps30 = 30.0f * 6.2831855f / 343000.0f * 16000.0f / 512.0f;
  int one[] = {45};
  // A single distance is taken as the spacing of a uniform array, so microphone 3 lies at 135 mm.
  EXPECT_EQ(s->SetNonUniformMicDist(one, 1), 1);
  Scene sc{0, 4, 45, 1, 40.0f, 0.0f};
  int n, len;
  ExpectVectors(sc, s->SteerVectorGen(1, 40.0f, 0.0f, &n, &len));  // uniform with 45 mm
  ASSERT_EQ(s->Lock(16000, 4, 512, o.mem.data(), 4 * 2064), 1);
  EXPECT_EQ(s->PhaseScale[0], ps30) << "Lock restores the Init spacing";

  int bad[] = {30, 30, 80};
  // A marker value: it shows that the repeated 30 is not written, while the 80 after it is stored
  // despite the refusal.
  s->PhaseScale[1] = 123.0f;
  EXPECT_EQ(s->SetNonUniformMicDist(bad, 3), 0);
  EXPECT_EQ(s->PhaseScale[0], ps30);
  EXPECT_EQ(s->PhaseScale[1], 123.0f) << "microphone 2's entry stays";
  EXPECT_EQ(s->PhaseScale[2], 80.0f * 6.2831855f / 343000.0f * 16000.0f / 512.0f);

  int good[] = {20, 50, 95};
  EXPECT_EQ(s->SetNonUniformMicDist(good, 3), 1);
  for (int ref : {1, 2}) {
    // The distance stays 0 because the list passed to ExpectVectors supplies the positions.
    Scene g{0, 4, 0, ref, -52.0f, 0.0f};
    ExpectVectors(g, s->SteerVectorGen(ref, -52.0f, 0.0f, &n, &len), {20, 50, 95});
  }
  int many[9] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  const float keep = s->PhaseScale[0];
  EXPECT_EQ(s->SetNonUniformMicDist(many, 9), 0) << "more distances than entries";
  EXPECT_EQ(s->PhaseScale[0], keep);
  // Eight distances fit although only four microphones are locked; nine are refused with the
  // entries left as they were.
  EXPECT_EQ(s->SetNonUniformMicDist(many, 8), 1);
  EXPECT_EQ(s->SetNonUniformMicDist(nullptr, 0), 1);
}

TEST(SteerVector, AnglesBeyondTheRangesStayInTheTables) {
  Sv a(1, 50), b(1, 50);
  int n, len;
  // Two full turns and 5 degrees, and one turn and 50 degrees, must give the same vectors as 5 and
  // 50.
  a.api->SteerVectorGen(2, 725.0f, 410.0f, &n, &len);
  b.api->SteerVectorGen(2, 5.0f, 50.0f, &n, &len);
  EXPECT_EQ(0, std::memcmp(a.mem.data(), b.mem.data(), sizeof(Ipp32fc) * kStride * 3));
  a.api->SteerVectorGen(1, -1e30f, NAN, &n, &len);  // must not read outside the tables
  Sv huge(0, 2000000000);
  ASSERT_NE(huge.api->SteerVectorGen(1, 89.0f, 0.0f, &n, &len), nullptr);  // finishes
  for (int j = 0; j < kBins; ++j) {
    const Ipp32fc e = huge.mem[3 * kStride + j];
    // A cosine and sine of the same angle have squares that sum to 1, so this holds even where the
    // huge phase itself cannot be predicted.
    EXPECT_NEAR(e.re * e.re + e.im * e.im, 1.0f, 1e-5f);
  }
}

}  // namespace
