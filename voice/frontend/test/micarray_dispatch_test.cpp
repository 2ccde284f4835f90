// The identifier dispatch of the two-stage processing object against spy
// modules: which module member each identifier reaches, with which local
// identifier, and that wrong sizes reach nothing.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GeneralPrePostProcess.h"
#include "micarray_test_util.h"
#include "null_modules.h"
#include "testkit.h"

namespace {
using matest::FirstRecord;

// What a spy heard: "<module>.<member> <local id> <first word>", or, for
// members that take plain values, "<module>.<member> <arguments>".
using Log = std::vector<std::string>;

// Copies the first four bytes as an int, so a float shows up as its bit pattern, and null data is
// logged as 0. For calls that carry a count instead of an identifier the count takes the middle
// place: four distances starting with 7 give "st.dist 4 7".
std::string Entry(const char* who, int id, const void* data) {
  int w = 0;
  if (data != nullptr) std::memcpy(&w, data, sizeof(w));
  return std::string(who) + " " + std::to_string(id) + " " + std::to_string(w);
}

// Text that reads back as the same float.
std::string Num(float v) {
  // Nine significant digits are enough to tell any two floats apart, while simple values stay
  // short: 1.5f prints as "1.5", so the expected strings can be written by hand.
  char t[32];
  std::snprintf(t, sizeof(t), "%.9g", static_cast<double>(v));
  return t;
}

// Puts a float into a record made of INT words without changing a bit; a plain cast would turn
// 0.5f into 0.
INT Bits(float v) {
  INT w;
  std::memcpy(&w, &v, sizeof(w));
  return w;
}

// Logs the two calls that the dispatch can make on a tracker. The other members answer with fixed
// values, such as success and a block of 256 samples, so that the object around the spy can go on
// working.
class SpyTracker : public RTSourceTrackerAPI {
 public:
  explicit SpyTracker(Log* l) : log(l) {}
  int Init(int, int, int) override { return 1; }
  int Lock(int, int, void*, int, int, float) override { return 1; }
  int SetNonUniformMicDist(int* d, int n) override {
    log->push_back(Entry("st.dist", n, d));
    return 1;
  }
  int GetMethodType() override { return 2; }
  int GetIOBlockLength() override { return 256; }
  int GetEnable() override { return 1; }
  void LocalizeOneBlock(Ipp32fc**) override {}
  void LocalizeOneBlock(float**) override {}
  void SetValue(int id, void* data) override { log->push_back(Entry("st.set", id, data)); }
  void GetValue(int, void*) override {}
  Log* log;
};

// SetProperty receives a record but no identifier, so the log entry always shows 0 in that place.
class SpyDervb : public DERVBCLtAPI {
 public:
  explicit SpyDervb(Log* l) : log(l) {}
  NTSTATUS Init(void*, int) override { return 0; }
  NTSTATUS Lock(int, int, void*) override { return 0; }
  NTSTATUS SetProperty(void* r) override {
    log->push_back(Entry("dr.prop", 0, r));
    return 0;
  }
  void ProcessOneBlock(Ipp32fc**, Ipp32fc**) override {}
  void Reset() override {}
  Log* log;
};

// The name given at construction becomes the first word of each entry, which keeps several
// instances apart in one shared log: "sf", "ksf0" and "ksf1".
class SpySf : public NullSpatialFilter {
 public:
  SpySf(Log* l, const char* n) : log(l), name(n) {}
  void SetValue(int id, void* data) override { log->push_back(Entry(name, id, data)); }
  Log* log;
  const char* name;
};

// Also sees the values that the processing object passes on during a block, not just those sent
// through SetValue from outside; the test of the canceller's state relies on this.
class SpyNr : public NullNoiseReduction {
 public:
  SpyNr(Log* l, const char* n) : log(l), name(n) {}
  void SetValue(int id, void* data) override { log->push_back(Entry(name, id, data)); }
  Log* log;
  const char* name;
};

// Shares the log with the tracker spy, so the order in which the two receive the microphone
// distances can be checked.
class SpySteer : public NullSteerVector {
 public:
  explicit SpySteer(Log* l) : log(l) {}
  int SetNonUniformMicDist(int* d, int n) override {
    log->push_back(Entry("sv.dist", n, d));
    return 1;
  }
  Log* log;
};

// The echo canceller: its setters, Process_32f and Reset log what they get.
class SpyAec : public LtGeneralAEC_v2 {
 public:
  explicit SpyAec(Log* l) : log(l) {}
  NTSTATUS Init(unsigned, unsigned, unsigned, unsigned, unsigned, unsigned, unsigned, void*, int) override {
    return 0;
  }
  unsigned GetIOBlockLength() const override { return 256; }
  unsigned GetOverlapLength() const override { return 256; }
  unsigned GetInputChannelNum() const override { return 4; }
  unsigned GetReferenceChannelNum() const override { return 2; }
  unsigned GetUpdateDataLength() const override { return 256; }
  void EnableDeResidualEcho(int) override {}
  unsigned ReadOutputBuffer(short*, unsigned, unsigned, int) override { return 0; }
  unsigned ReadOutputBuffer(float*, unsigned, unsigned) override { return 0; }
  float* GetOutputBuffer(unsigned*, unsigned) override { return nullptr; }
  // Without keep the caller gets null instead of outputs. With keep the pointers are filled in by
  // Process_32f, so they are null until a first block has run.
  float** GetOutputBuffer(unsigned*, unsigned*) override { return keep ? outPtr : nullptr; }
  float* GetReEchoBuffer(unsigned*, unsigned) override { return nullptr; }
  float** GetReEchoBuffer(unsigned*, unsigned*) override { return nullptr; }
  void Process_32f(float** ref, float** mic) override {
    log->push_back("aec.process");
    // The dispatch tests need just the log entry. With keep set, the code below reads two
    // reference and four microphone channels of 256 samples each, so the caller must provide that
    // many.
    if (!keep) return;
    // Keeps what it was handed and gives back half of each microphone.
    for (int k = 0; k < 2; ++k) seenRef[k].assign(ref[k], ref[k] + 256);
    for (int i = 0; i < 4; ++i) {
      seenMic[i].assign(mic[i], mic[i] + 256);
      // Halving marks the signal: a channel that passed through the canceller can be told from one
      // that went around it, and each output still shows which input it came from.
      for (int n = 0; n < 256; ++n) outBuf[i][n] = 0.5f * mic[i][n];
      outPtr[i] = outBuf[i].data();
    }
  }
  void ResetDelayBufs() override {}
  NTSTATUS SetNsHopLen(int) override { return 0; }
  int QueryParameterSize() override { return 0; }
  int GetParameters(unsigned char*) override { return 0; }
  int SetParameters(unsigned char*) override { return 0; }
  void Reset() override { log->push_back("aec.reset"); }
  void SetFestdAggresive(float* p, int n) override {
    std::string e = "aec.festd " + std::to_string(n);
    for (int i = 0; i < n; ++i) {
      // The values lie inside a record of INT words, so they are copied out as bytes rather than
      // read through the float pointer. A count of 0 never touches p and gives "aec.festd 0".
      float v;
      std::memcpy(&v, p + i, sizeof(v));
      e += " " + Num(v);
    }
    log->push_back(e);
  }
  int GetStateOfAEC() override { return state; }
  int GetFevad() override { return 0; }
  int GetNevad() override { return 0; }
  float* GetFilterCoeff(int) override { return nullptr; }
  int GetStepSize(int) override { return 0; }
  float* GetResEchoPwr(int, int) override { return resEcho; }
  int GetRefType() override { return 0; }
  void SetNoisePowerSpectrum(float*) override { log->push_back("aec.noise"); }
  void SetEchoSuppressType(int t) override { log->push_back("aec.suppress " + std::to_string(t)); }
  int SetAecPar(LiteAecPar* p) override {
    log->push_back(Entry("aec.par", 0, p));
    return 0;
  }
  Log* log;
  int state = 0;
  // Lent by the test and handed out as it is, so a change the test makes in its own array is
  // visible through GetResEchoPwr at once.
  float* resEcho = nullptr;
  bool keep = false;
  std::vector<float> seenRef[2], seenMic[4],
      outBuf[4] = {std::vector<float>(256), std::vector<float>(256), std::vector<float>(256), std::vector<float>(256)};
  float* outPtr[4] = {};
};

constexpr ULONG kSpyTag = MicArrayTag('S', 'P', 'Y', '0');

// Puts in a canceller spy that keeps what it is handed, and switches the
// canceller on.
SpyAec* KeepingAec(MicArrayLtMergeAPI* m, Log* log) {
  SpyAec* aec = new (NonPagedPool, kSpyTag, 8) SpyAec(log);
  aec->keep = true;
  // Exchange returns the module that was in place, and the caller has to delete it. The new spy
  // then belongs to the processing object; the pointer returned below is only for looking into it.
  delete matest::Lite(m)->Core0()->ExchangeAec(aec);
  matest::SetInt(m, kMaEnableAEC, 1);
  return aec;
}

// A dynamic range controller: every setter logs its arguments as it gets
// them (levels in 16.16 dB, times in ms, the channel last).
class SpyDrc : public DRCLtAPI {
 public:
  SpyDrc(Log* l, const char* n) : log(l), name(n) {}
  int Init() override { return 1; }
  int Lock(int32_t, int32_t) override { return 1; }
  void ClearBuffer() override { Put("clear", ""); }
  // The comma expression logs first and then returns the argument unchanged, as if the controller
  // had accepted it. The other setters with a return value work the same way.
  int32_t Set_InputGain(int32_t v, int ch) override { return Put("in", std::to_string(v), ch), v; }
  int32_t Get_InputGain(int) override { return 0; }
  int32_t Set_OutputGain(int32_t v, int ch) override { return Put("out", std::to_string(v), ch), v; }
  int32_t Get_OutputGain(int) override { return 0; }
  void Enable(int on, int ch) override { Put("enable", std::to_string(on), ch); }
  int IsEnable(int) override { return 0; }
  int setStaticCurve(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int ch) override {
    std::string v;
    for (int32_t x : {a, b, c, d, e, f}) v += std::to_string(x) + " ";
    // Drops the blank after the sixth value, because Put adds its own before the channel; two
    // blanks in a row would break the string comparison.
    v.pop_back();
    Put("curve", v, ch);
    return 1;
  }
  void SetSampleFullScale(float v, int ch) override { Put("fullscale", Num(v), ch); }
  int32_t Set_TransientMethod(int32_t m) override { return Put("transient", std::to_string(m)), m; }
  int32_t Get_TransientMethod() override { return 1; }
  float Set_LookAheadTime(float ms, int ch) override { return Put("lookahead", Num(ms), ch), ms; }
  float Get_LookAheadTime(int) override { return 0.0f; }
  float Set_PeakDetect_Attacktime(float ms, int ch) override { return Put("peak.attack", Num(ms), ch), ms; }
  float Get_PeakDetect_Attacktime(int) override { return 0.0f; }
  float Set_PeakDetect_Releasetime(float ms, int ch) override { return Put("peak.release", Num(ms), ch), ms; }
  float Get_PeakDetect_Releasetime(int) override { return 0.0f; }
  float Set_RMSDetect_Averageime(float ms, int ch) override { return Put("rms.average", Num(ms), ch), ms; }
  float Get_RMSDetect_Averageime(int) override { return 0.0f; }
  float Set_CEGS_Attacktime(float ms, int ch) override { return Put("cegs.attack", Num(ms), ch), ms; }
  float Get_CEGS_Attacktime(int) override { return 0.0f; }
  float Set_CGS_Releasetime(float ms, int ch) override { return Put("cgs.release", Num(ms), ch), ms; }
  float Get_CGS_Releasetime(int) override { return 0.0f; }
  float Set_EGS_Releasetime(float ms, int ch) override { return Put("egs.release", Num(ms), ch), ms; }
  float Get_EGS_Releasetime(int) override { return 0.0f; }
  float Set_LMGS_Attacktime(float ms, int ch) override { return Put("lmgs.attack", Num(ms), ch), ms; }
  float Get_LMGS_Attacktime(int) override { return 0.0f; }
  float Set_LMGS_Releasetime(float ms, int ch) override { return Put("lmgs.release", Num(ms), ch), ms; }
  float Get_LMGS_Releasetime(int) override { return 0.0f; }
  int Process(float*, float*, int) override { return Put("process", ""), 1; }
  int Process(float**, float**, int) override { return Put("process", ""), 1; }
  int Process(int16_t*, int16_t*, int) override { return Put("process", ""), 1; }
  int Process(int16_t**, int16_t**, int) override { return Put("process", ""), 1; }
  int Process(int32_t*, int32_t*, int) override { return Put("process", ""), 1; }
  int Process(int32_t**, int32_t**, int) override { return Put("process", ""), 1; }
  float Get_InputGain_lin(int) override { return 1.0f; }
  float Get_OutputGain_lin(int) override { return 1.0f; }

  // Adds the channel as the last argument, so a call on channel -1 ends in " -1", as in "kdrc.in
  // -393216 -1".
  void Put(const char* member, const std::string& args, int ch) { Put(member, args + " " + std::to_string(ch)); }
  void Put(const char* member, const std::string& args) {
    // Calls without arguments leave no trailing blank: "kdrc.process".
    log->push_back(std::string(name) + "." + member + (args.empty() ? "" : " " + args));
  }
  Log* log;
  const char* name;
};

// A real processing object whose modules have been replaced by spies that all write to one log, so
// an entry's position shows the order of calls across modules. The spies hold the address of this
// log, so a Spied must stay where it was built and not be moved.
struct Spied {
  std::unique_ptr<MicArrayLtMergeAPI> m;
  Log log;
  bool hasDrc = false;  // the single-channel controller exists
  explicit Spied(int drcOn = 0) {
    FirstRecord f;
    // Two tracked sources, to match the two slots filled in the loop below; their spies end in 0
    // and 1.
    f.TrackSources(2);
    f.rec.Configuration[kCfgDrcOn] = drcOn;
    m.reset(f.Create());
    MicArrayLite* lite = matest::Lite(m.get());
    ProcessCore0* c0 = lite->Core0();
    ProcessCore1* c1 = lite->Core1();
    delete c0->ExchangeTracker(new (NonPagedPool, kSpyTag, 8) SpyTracker(&log));
    delete c0->ExchangeDervb(new (NonPagedPool, kSpyTag, 8) SpyDervb(&log));
    delete c1->ExchangeSf(new (NonPagedPool, kSpyTag, 8) SpySf(&log, "sf"));
    delete c1->ExchangeNr(new (NonPagedPool, kSpyTag, 8) SpyNr(&log, "nr"));
    delete c1->ExchangeSteer(new (NonPagedPool, kSpyTag, 8) SpySteer(&log));
    for (int s = 0; s < 2; ++s) {
      delete c1->ExchangeKwsSf(s, new (NonPagedPool, kSpyTag, 8) SpySf(&log, s ? "ksf1" : "ksf0"));
      delete c1->ExchangeKwsNr(s, new (NonPagedPool, kSpyTag, 8) SpyNr(&log, s ? "knr1" : "knr0"));
    }
    delete c0->ExchangeAec(new (NonPagedPool, kSpyTag, 8) SpyAec(&log));
    delete c1->ExchangeKwsDrc(new (NonPagedPool, kSpyTag, 8) SpyDrc(&log, "kdrc"));
    // Only a controller the stage built is replaced by a spy.
    DRCLtAPI* drc = c1->ExchangeDrc(nullptr);
    // Exchanging in null takes the controller out, and a null result means that the stage never
    // built one. Putting a spy there regardless would hide whether the drcOn setting has any
    // effect.
    hasDrc = drc != nullptr;
    delete drc;
    // The slot was emptied just above, so this exchange returns null and there is nothing to
    // delete.
    if (hasDrc) c1->ExchangeDrc(new (NonPagedPool, kSpyTag, 8) SpyDrc(&log, "drc"));
  }
  Log Send(int id, int size, int firstWord = 7) {
    // Also removes whatever was logged while the object was set up, so the result holds the calls
    // of this one record.
    log.clear();
    // The words after the first 0.5 as a float: within every record rule (a
    // divisor of 0 would have the record refused before it reaches its module).
    const float half = 0.5f;
    INT halfWord;
    std::memcpy(&halfWord, &half, 4);
    // 264 words, or 1056 bytes: more than the largest size any test sends this way (1025), so even
    // a wrong size stays within the buffer.
    std::vector<INT> data(1024 / 4 + 8, halfWord);
    data[0] = firstWord;
    m->SetValue(id, data.data(), &size);
    return log;
  }
  // A record of exactly these words, with the given size word.
  Log SendWords(int id, int size, std::vector<INT> words) {
    // The vector is used as it is, without padding, so size should not claim more bytes than words
    // holds if the record could be accepted.
    log.clear();
    m->SetValue(id, words.data(), &size);
    return log;
  }
};

// One record to send and the complete log expected from it. Logs are compared as whole vectors, so
// order counts, and an empty one demands that no module is called.
struct Route {
  int id;
  int size;
  Log want;
};

TEST(MicArrayDispatch, IdentifiersReachTheirModules) {
  Spied s;
  // The identifier a module sees is often not the last digit of the outer one: 40004 arrives as 6,
  // and 50004 arrives as 6 at both slots, slot 0 first. For identifier 15 the count comes from the
  // size: 16 bytes are four distances, sent to the tracker and then to the steering vectors.
  const Route routes[] = {
      {30000, 4, {"st.set 0 7"}},
      {30001, 344, {"st.set 1 7"}},
      {30002, 4, {"st.set 2 7"}},
      {30003, 4, {"st.set 3 7"}},
      {40000, 4, {"sf 0 7"}},
      {40001, 72, {"sf 1 7"}},
      {40002, 4, {"sf 2 7"}},
      {40003, 4, {"sf 3 7"}},
      {40004, 4, {"sf 6 7"}},
      {50004, 4, {"ksf0 6 7", "ksf1 6 7"}},
      {50001, 72, {"ksf0 1 7", "ksf1 1 7"}},
      {60009, 320, {"nr 21 7"}},
      {70009, 320, {"knr0 21 7", "knr1 21 7"}},
      {110000, 92, {"dr.prop 0 7"}},
      {10000, 1024, {"aec.par 0 7"}},
      {10001, 1024, {"aec.par 0 7"}},
      {10002, 4, {"aec.suppress 7"}},
      {15, 16, {"st.dist 4 7", "sv.dist 4 7"}},
  };
  for (const Route& r : routes) EXPECT_EQ(s.Send(r.id, r.size), r.want) << r.id;
  // Entry k is the local identifier for both 60000 + k and 70000 + k. For example 60002 must reach
  // "nr" as 4, and 70002 must reach "knr0" and then "knr1" as 4. The values are all different, so
  // a mix-up of two identifiers cannot pass unnoticed.
  const int nrLocal[16] = {0, 1, 4, 6, 3, 8, 12, 9, 10, 21, 13, 7, 14, 11, 2, 5};
  for (int k = 0; k < 16; ++k) {
    // Entry 9 takes a record of 320 bytes, the others a single word.
    const int size = k == 9 ? 320 : 4;
    EXPECT_EQ(s.Send(60000 + k, size), Log{"nr " + std::to_string(nrLocal[k]) + " 7"}) << k;
    EXPECT_EQ(s.Send(70000 + k, size), (Log{"knr0 " + std::to_string(nrLocal[k]) + " 7",
                                            "knr1 " + std::to_string(nrLocal[k]) + " 7"}))
        << k;
  }
}

TEST(MicArrayDispatch, WrongSizesAndUnknownIdentifiersReachNothing) {
  Spied s;
  // Many sizes miss the accepted one by a single byte, such as 343 and 345 around 344 or 67 and 69
  // around 68, which catches a check that only tests for a minimum. Others pair a known identifier
  // with a neighbour's size, or use an identifier that has no route.
  const Route wrong[] = {{30001, 343, {}}, {30001, 345, {}}, {40001, 71, {}}, {50001, 73, {}},
                         {60009, 319, {}}, {70009, 4, {}},   {110000, 91, {}}, {30000, 3, {}},
                         {40000, 0, {}},   {15, 3, {}},      {15, 32, {}},    {10, 4, {}},
                         {10003, 4, {}},   {30004, 4, {}},   {40005, 4, {}},  {60016, 4, {}},
                         {1001, 4, {}},    {-1, 4, {}},     {10000, 1023, {}}, {10000, 1025, {}},
                         {10001, 4, {}},   {10002, 3, {}},   {10003, 1024, {}}, {10004, 3, {}},
                         {130000, 67, {}}, {130000, 69, {}}, {130000, 4, {}},  {130001, 68, {}}};
  for (const Route& r : wrong) EXPECT_EQ(s.Send(r.id, r.size), r.want) << r.id << " size " << r.size;
}

// Identifier 10004 carries the count and then the values inline; the count
// is bounded by what the record's size holds.
TEST(MicArrayDispatch, AggressivenessTakesInlineValuesWithinTheRecord) {
  Spied s;
  struct Case {
    int size;
    std::vector<INT> words;
    Log want;
  };
  // Twelve bytes hold the count and two values, so a count of 2 passes and 3 is refused; with
  // sixteen bytes the spare word is ignored. INT_MAX and INT_MIN are there because multiplying
  // them by four leaves the range of an int, so a careless bound check could let them through.
  // Sizes of 3 and -4 cannot even hold the count.
  const Case cases[] = {
      {12, {2, Bits(0.5f), Bits(1.25f)}, {"aec.festd 2 0.5 1.25"}},
      {16, {2, Bits(0.5f), Bits(1.25f), Bits(9.0f)}, {"aec.festd 2 0.5 1.25"}},
      {8, {1, Bits(-3.5f)}, {"aec.festd 1 -3.5"}},
      {4, {0}, {"aec.festd 0"}},
      {12, {3, Bits(0.5f), Bits(1.25f)}, {}},
      {8, {2, Bits(0.5f)}, {}},
      {12, {-1, Bits(0.5f), Bits(1.25f)}, {}},
      {12, {INT_MAX, Bits(0.5f), Bits(1.25f)}, {}},
      {12, {INT_MIN, Bits(0.5f), Bits(1.25f)}, {}},
      {3, {0}, {}},
      {-4, {0}, {}},
  };
  for (const Case& c : cases) {
    // Guards the table itself: a size larger than the words behind it would send the code under
    // test past the end of the vector. Smaller and negative sizes are intended.
    ASSERT_LE(c.size, static_cast<int>(c.words.size() * 4));
    EXPECT_EQ(s.SendWords(10004, c.size, c.words), c.want) << "size " << c.size << " count " << c.words[0];
  }
}

// One record, applied in its word order to the single-channel controller
// (when it exists) and then to the SourceNum-channel one.
std::vector<INT> DrcRecord() {
  // Seventeen words, 68 bytes: seven integers, then ten floats as bit patterns. No two words are
  // equal, so swapping any two would change the expected calls.
  return {1,          -6,          3,           -1,          -10,        -40,        -60,
          Bits(2.7f), Bits(-1.9f), Bits(1.5f),  Bits(20.0f), Bits(0.25f), Bits(100.0f),
          Bits(5.0f), Bits(2.0f),  Bits(300.0f), Bits(50.0f)};
}

Log DrcWant(const std::string& who) {
  // Twelve calls for seventeen words, since the curve takes six of them at once. Levels are
  // multiplied by 65536: -6 becomes -393216. The ratio 2.7 is cut to 2 and becomes 131072, and
  // -1.9 is cut to -1 and becomes -65536. The final -1 is the channel argument.
  const char* calls[] = {"enable 1 -1",
                         "in -393216 -1",
                         "out 196608 -1",
                         "curve -65536 -655360 -2621440 -3932160 131072 -65536 -1",
                         "peak.attack 1.5 -1",
                         "peak.release 20 -1",
                         "lmgs.attack 0.25 -1",
                         "lmgs.release 100 -1",
                         "rms.average 5 -1",
                         "cegs.attack 2 -1",
                         "cgs.release 300 -1",
                         "egs.release 50 -1"};
  Log l;
  for (const char* c : calls) l.push_back(who + "." + c);
  return l;
}

TEST(MicArrayDispatch, DrcRecordReachesBothControllersWhenLevellingIsOn) {
  Spied s(1);
  // Stops here if the stage built no controller, because the expected log below would then fail
  // for a less obvious reason.
  ASSERT_TRUE(s.hasDrc);
  Log want = DrcWant("drc");
  const Log kws = DrcWant("kdrc");
  // The whole sequence for "drc" has to come before the first call on "kdrc"; calls that alternate
  // between the two would fail.
  want.insert(want.end(), kws.begin(), kws.end());
  EXPECT_EQ(s.SendWords(130000, 68, DrcRecord()), want);
}

TEST(MicArrayDispatch, DrcRecordReachesOnlyTheSourceControllerWhenLevellingIsOff) {
  Spied s(0);
  // Nothing was built, so no spy was put in, and the log can contain "kdrc" entries only.
  EXPECT_FALSE(s.hasDrc);
  EXPECT_EQ(s.SendWords(130000, 68, DrcRecord()), DrcWant("kdrc"));
}

// Level words become 16.16 dB, the two ratio floats are truncated toward
// zero before the shift, the times pass as they are.
TEST(MicArrayDispatch, DrcWordsArriveScaled) {
  Spied s;
  struct Case {
    int word;
    INT value;
    const char* want;
  };
  // Each case sets one word and expects the one call that carries it. The word 40000 is limited to
  // 25, and 25 * 65536 = 1638400. The ratio 0.9 is cut to 0, whereas rounding would give 65536.
  const Case cases[] = {
      {0, 1, "kdrc.enable 1 -1"},
      {1, -6, "kdrc.in -393216 -1"},
      {1, 40000, "kdrc.in 1638400 -1"},  // held at 25 dB: the shift would overflow
      {2, 12, "kdrc.out 786432 -1"},
      {3, -3, "kdrc.curve -196608 0 0 0 0 0 -1"},
      {4, -20, "kdrc.curve 0 -1310720 0 0 0 0 -1"},
      {5, -45, "kdrc.curve 0 0 -2949120 0 0 0 -1"},
      {6, -70, "kdrc.curve 0 0 0 -4587520 0 0 -1"},
      {7, Bits(2.7f), "kdrc.curve 0 0 0 0 131072 0 -1"},
      {7, Bits(3.0f), "kdrc.curve 0 0 0 0 196608 0 -1"},
      {8, Bits(0.9f), "kdrc.curve 0 0 0 0 0 0 -1"},
      {8, Bits(-1.9f), "kdrc.curve 0 0 0 0 0 -65536 -1"},
      {9, Bits(1.5f), "kdrc.peak.attack 1.5 -1"},
      {10, Bits(0.125f), "kdrc.peak.release 0.125 -1"},
      {11, Bits(-2.0f), "kdrc.lmgs.attack -2 -1"},
      {12, Bits(100.0f), "kdrc.lmgs.release 100 -1"},
      {13, Bits(20.0f), "kdrc.rms.average 20 -1"},
      {14, Bits(0.75f), "kdrc.cegs.attack 0.75 -1"},
      {15, Bits(400.0f), "kdrc.cgs.release 400 -1"},
      {16, Bits(300.0f), "kdrc.egs.release 300 -1"},
  };
  for (const Case& c : cases) {
    // All other words are 0, so a value that lands in the wrong place of the curve shows up as a
    // nonzero number where the expected string has 0.
    std::vector<INT> rec(17, 0);
    rec[static_cast<size_t>(c.word)] = c.value;
    const Log got = s.SendWords(130000, 68, rec);
    // A word of 0 is still passed on, so the number of calls stays at twelve whatever the record
    // holds. The search below ignores the order, which the two tests of the full record cover.
    EXPECT_EQ(got.size(), 12u) << c.word;
    EXPECT_NE(std::find(got.begin(), got.end(), c.want), got.end()) << c.want;
  }
}

}  // namespace

namespace {
// The canceller's state and residual-echo powers reach every noise reduction
// through the hand-over; with the canceller off the state is 0 and the powers
// are the last ones handed over (zeros before the canceller has run).
TEST(MicArrayDispatch, CancellerStateAndResidualEchoReachTheNoiseReductions) {
  Spied s;
  SpyAec* aec = new (NonPagedPool, kSpyTag, 8) SpyAec(&s.log);
  float echo[257];
  for (int k = 0; k < 257; ++k) echo[k] = 0.01f * static_cast<float>(k + 1);
  aec->state = 7;
  aec->resEcho = echo;
  // Replaces the canceller spy that Spied put in and deletes that one. The new spy leaves keep
  // off, so it supplies a state and echo powers but no output signal.
  delete matest::Lite(s.m.get())->Core0()->ExchangeAec(aec);
  std::vector<float> in(256 * 4, 0.01f), ref(256 * 2, 0.0f), out(256 * 4);
  struct Step {
    int aecOn;
    // Both are compared as the first word of a logged value, so the power is given as the bit
    // pattern of a float, not as a number.
    INT state, firstPower;
  };
  // Off, on, off again. The first step expects zeros because the canceller has not run yet. The
  // last expects state 0 but still the power 0.01 from the step before.
  const Step steps[] = {{0, 0, 0}, {1, 7, Bits(0.01f)}, {0, 0, Bits(0.01f)}};
  for (const Step& st : steps) {
    matest::SetInt(s.m.get(), kMaEnableAEC, st.aecOn);
    // Switching the canceller on or off and earlier blocks may have left entries; the checks below
    // should see this block alone.
    s.log.clear();
    s.m->ProcessOneBlock(in.data(), out.data(), ref.data());
    // Each noise reduction must get the state as local identifier 15 and the powers as 16. Other
    // entries may lie between them, so each is searched for on its own.
    for (const char* nr : {"nr", "knr0", "knr1"}) {
      const std::string who(nr);
      for (const std::string& want :
           {who + " 15 " + std::to_string(st.state), who + " 16 " + std::to_string(st.firstPower)})
        EXPECT_NE(std::find(s.log.begin(), s.log.end(), want), s.log.end()) << want;
    }
    // If the last step logged 0.5 instead of 0.01, the powers would have been read from the
    // canceller's live buffer rather than from the values handed over earlier.
    if (st.aecOn) echo[0] = 0.5f;  // the canceller's own buffer changes after the block
  }
}
}  // namespace

namespace {
// The canceller gets the delayed, filtered reference and microphones (with six
// microphones channels 0, 2, 4, 5), and its outputs take the place of the
// channels they came from; with beamforming off they are the output.
TEST(MicArrayDispatch, CancellerSeesDelayedFilteredChannelsAndItsOutputsReturn) {
  struct Case {
    int mics, micDelayMs, refDelayMs;
    // Entry i is the microphone that feeds canceller input i, and also the channel that output i
    // goes back to.
    int toAec[4];
  };
  const Case cases[] = {{4, 2, 5, {0, 1, 2, 3}}, {6, 0, 3, {0, 2, 4, 5}}, {4, 0, 0, {0, 1, 2, 3}}};
  constexpr int kRun = 6;
  for (const Case& c : cases) {
    FirstRecord f;
    f.AllMics(c.mics);
    f.rec.Configuration[kCfgMicDelayMs] = c.micDelayMs;
    f.rec.Configuration[kCfgRefDelayMs] = c.refDelayMs;
    std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
    ASSERT_NE(m, nullptr);
    Log log;
    SpyAec* aec = KeepingAec(m.get(), &log);
    // At 16 samples per millisecond, 2 ms is a lag of 32 samples and 5 ms is 80.
    const int len = kRun * 256, micLag = c.micDelayMs * 16, refLag = c.refDelayMs * 16;
    // Streams as stage 0 sees them before its filters: offsets, then delays.
    std::vector<std::vector<float>> x, y, xd, yd;
    for (int k = 0; k < c.mics + 2; ++k) {
      // A seed of its own for each channel makes the signals differ, so swapped channels cannot
      // pass the comparison.
      std::vector<float> v = testkit::RandomFloats(static_cast<size_t>(len), 71 + k, -0.3f, 0.3f);
      std::vector<float> w = v;
      // The offset goes on the first sample of each block and has to be added before the delay,
      // since it is delayed along with the signal.
      for (int b = 0; b < kRun; ++b) w[b * 256] += 1e-12f;
      std::vector<float> d(static_cast<size_t>(len), 0.0f);
      const int lag = k < c.mics ? micLag : refLag;
      // The first lag samples stay 0, because nothing has arrived before the stream starts.
      for (int n = lag; n < len; ++n) d[n] = w[n - lag];
      (k < c.mics ? x : y).push_back(v);
      (k < c.mics ? xd : yd).push_back(d);
    }
    // Declared ahead of dc, which works in this memory, so that it is destroyed after dc.
    std::vector<float> scratch(42320 / 4);
    std::unique_ptr<GeneralPrePostProcess> dc(
        CreateGeneralPrePostProcess(256, c.mics, 2, 16000, scratch.data(), 42320));
    std::vector<float> in(256 * c.mics), ref(256 * 2), out(256 * c.mics);
    for (int b = 0; b < kRun; ++b) {
      for (int n = 0; n < 256; ++n) {
        // The object takes interleaved samples: with four microphones, sample 10 of channel 2 is
        // at 10 * 4 + 2 = 42.
        for (int ch = 0; ch < c.mics; ++ch) in[n * c.mics + ch] = x[ch][b * 256 + n];
        for (int k = 0; k < 2; ++k) ref[n * 2 + k] = y[k][b * 256 + n];
      }
      m->ProcessOneBlock(in.data(), out.data(), ref.data());
      float* pm[6];
      float* pr[2];
      for (int ch = 0; ch < c.mics; ++ch) pm[ch] = xd[ch].data() + b * 256;
      for (int k = 0; k < 2; ++k) pr[k] = yd[k].data() + b * 256;
      // A second pre- and post-processing stage serves as the model. It works in place, so pm and
      // pr hold the expected canceller inputs afterwards. It has to run once per block, in step
      // with the object, for both to have seen the same stream.
      dc->PreProcess(pr, pm);
      for (int k = 0; k < 2; ++k)
        for (int n = 0; n < 256; ++n) ASSERT_NEAR(aec->seenRef[k][n], pr[k][n], 1e-7) << "reference " << k;
      std::vector<float> half[4];
      for (int i = 0; i < 4; ++i) {
        for (int n = 0; n < 256; ++n)
          ASSERT_NEAR(aec->seenMic[i][n], pm[c.toAec[i]][n], 1e-7) << "canceller input " << i;
        half[i].resize(256);
        for (int n = 0; n < 256; ++n) half[i][n] = 0.5f * pm[c.toAec[i]][n];
      }
      // The halved signals replace the channels they were taken from. With six microphones
      // channels 1 and 3 are not replaced and go into the post-processing with their own filtered
      // signal.
      for (int i = 0; i < 4; ++i) std::copy(half[i].begin(), half[i].end(), pm[c.toAec[i]]);
      dc->PostProcess(pm, nullptr);
      for (int ch = 0; ch < c.mics; ++ch)
        for (int n = 0; n < 256; ++n)
          ASSERT_NEAR(out[n * c.mics + ch], pm[ch][n], 1e-6) << c.mics << " mics, channel " << ch << " block " << b;
    }
  }
}
}  // namespace

namespace {
// Digital silence reaches the canceller with a tiny offset in the first sample
// of every microphone and reference channel.
TEST(MicArrayDispatch, SilenceReachesTheCancellerWithTinyOffsets) {
  // Runs once with a silent reference and once with none at all; in the second case the canceller
  // must still be given two reference channels with the offset in them.
  for (bool withRef : {true, false}) {
    FirstRecord f;
    std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
    ASSERT_NE(m, nullptr);
    Log log;
    SpyAec* aec = KeepingAec(m.get(), &log);
    std::vector<float> in(256 * 4, 0.0f), ref(256 * 2, 0.0f), out(256 * 4);
    m->ProcessOneBlock(in.data(), out.data(), withRef ? ref.data() : nullptr);
    // Shows that the canceller really ran. Without a call the vectors would be empty and reading
    // their first element below would be invalid.
    ASSERT_EQ(aec->seenMic[3].size(), 256u);
    for (int k = 0; k < 2; ++k) EXPECT_NE(aec->seenRef[k][0], 0.0f) << "reference " << k;
    for (int i = 0; i < 4; ++i) EXPECT_NE(aec->seenMic[i][0], 0.0f) << "microphone " << i;
  }
}
}  // namespace
