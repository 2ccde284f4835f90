// Identifiers and read-outs of the single-object processing variant: which
// module member each identifier reaches, the size checks, and the read-outs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "MicArrayLiteSBObject.h"
#include "MicArrayLiteSB.h"
#include "micarraysb_setup.h"
#include "testkit.h"

namespace {

struct Call {
  char module;
  int id;
  int extra;    // the distance count for SetNonUniformMicDist; the spatial filter's 5, the noise reduction's 15
  float value;  // the spatial filter's identifier 7, the noise reduction's 17
};

// Spies that forward to the real modules (through Base) and log every
// setter call: the module's letter, the identifier, and the word of wordId or
// the float of valueId.
template <typename Base>
class SetterLog : public Base {
 public:
  template <typename Module>
  SetterLog(Module* real, std::vector<Call>* log, char module, int wordId, int valueId)
      : Base(real), log_(log), module_(module), wordId_(wordId), valueId_(valueId) {}
  void SetValue(int id, void* d) override {
    Call c = {module_, id, 0, 0.0f};
    if (id == wordId_) std::memcpy(&c.extra, d, sizeof c.extra);
    if (id == valueId_) std::memcpy(&c.value, d, sizeof c.value);
    log_->push_back(c);
    Base::SetValue(id, d);
  }

 protected:
  std::vector<Call>* log_;

 private:
  char module_;
  int wordId_, valueId_;
};

class TrackerSpy : public SetterLog<ForwardingTracker> {
 public:
  TrackerSpy(RTSourceTrackerAPI* r, std::vector<Call>* log) : SetterLog(r, log, 'T', -1, -1) {}
  int SetNonUniformMicDist(int* d, int n) override {
    log_->push_back({'D', -1, n, 0.0f});
    return ForwardingTracker::SetNonUniformMicDist(d, n);
  }
};

class SfSpy : public SetterLog<ForwardingSf> {
 public:
  SfSpy(RTSpatialFilterAPI* r, std::vector<Call>* log) : SetterLog(r, log, 'S', 5, 7) {}
};

// Also keeps the spectra of the last block.
class NrSpy : public SetterLog<ForwardingNr> {
 public:
  NrSpy(BSSNRLTAPI* r, std::vector<Call>* log) : SetterLog(r, log, 'N', 15, 17) {}
  void ProcessOneBlock(Ipp32fc** in, Ipp32fc** out) override {
    in0 = in[0];
    in1 = in[1];
    ForwardingNr::ProcessOneBlock(in, out);
  }
  Ipp32fc* in0 = nullptr;
  Ipp32fc* in1 = nullptr;
};

class MicArraySbDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    p.reset(args.Create());
    ASSERT_NE(nullptr, p);
    o = MicArrayLiteSBTestPeer::State(p.get());
    o->pTracker.reset(new (NonPagedPool, 0, 8) TrackerSpy(o->pTracker.release(), &log));
    o->pSf.reset(new (NonPagedPool, 0, 8) SfSpy(o->pSf.release(), &log));
    nr = new (NonPagedPool, 0, 8) NrSpy(o->pNr.release(), &log);
    o->pNr.reset(nr);
    // Every word 0.5 as a float: within every record rule (a divisor of 0
    // would have the record refused before it reaches its module).
    const float half = 0.5f;
    for (size_t at = 0; at < sizeof buf; at += 4) std::memcpy(buf + at, &half, 4);
  }
  // One identifier with a record of the given size.
  std::vector<Call> Apply(int id, int size) {
    log.clear();
    int s = size;
    p->SetValue(id, buf, &s);
    return log;
  }
  SbSetup args;
  std::unique_ptr<MicArrayLtAPI> p;
  MicArrayLiteSBState* o = nullptr;
  NrSpy* nr = nullptr;
  std::vector<Call> log;
  alignas(8) unsigned char buf[1024];
};

struct Route {
  int id, size;
  char module;  // 0: reaches no module
  int localId;
};

TEST_F(MicArraySbDispatch, ModuleIdentifiersReachTheirLocalIdentifier) {
  std::vector<Route> routes = {
      {30000, 4, 'T', 0},   {30001, 344, 'T', 1}, {30001, 343, 0, 0},   {30001, 345, 0, 0},
      {30002, 4, 'T', 2},   {30003, 4, 'T', 3},   {40000, 4, 'S', 0},   {40001, 72, 'S', 1},
      {40001, 71, 0, 0},    {40002, 4, 'S', 2},   {40003, 4, 'S', 3},   {40004, 4, 'S', 6},
      {60009, 320, 'N', 21}, {60009, 319, 0, 0},
  };
  const int nrLocal[16] = {0, 1, 4, 6, 3, 8, 12, 9, 10, 21, 13, 7, 14, 11, 2, 5};
  for (int k = 0; k < 16; ++k) {
    if (k != 9) routes.push_back({60000 + k, 4, 'N', nrLocal[k]});
  }
  for (int id : {2, 4, 5, 6, 10001, 10002, 10003, 10004, 30004, 40005, 50000, 50001, 50004, 60016, 70000, 70009,
                 70015, 99}) {
    routes.push_back({id, id == 50001 ? 72 : (id == 70009 ? 320 : 4), 0, 0});
  }
  for (const Route& r : routes) {
    const std::vector<Call> calls = Apply(r.id, r.size);
    if (r.module == 0) {
      EXPECT_TRUE(calls.empty()) << r.id << " size " << r.size;
    } else {
      ASSERT_EQ(1u, calls.size()) << r.id;
      EXPECT_EQ(r.module, calls[0].module) << r.id;
      EXPECT_EQ(r.localId, calls[0].id) << r.id;
    }
  }
}

TEST_F(MicArraySbDispatch, SwitchesReachTheirMembers) {
  struct Sw {
    int id;
    int MicArrayLiteSBState::*member;
  };
  const Sw sws[] = {{1, &MicArrayLiteSBState::EnableAEC},     {3, &MicArrayLiteSBState::EnableBF},
                    {8, &MicArrayLiteSBState::DrvMethod},     {9, &MicArrayLiteSBState::BfMethod},
                    {11, &MicArrayLiteSBState::NrMethod},     {13, &MicArrayLiteSBState::BypassMicArrayLt},
                    {14, &MicArrayLiteSBState::BypassAll},    {16, &MicArrayLiteSBState::DumpOn},
                    {1001, &MicArrayLiteSBState::TriggerState}, {30000, &MicArrayLiteSBState::TrackerOn},
                    {60000, &MicArrayLiteSBState::NrEnableWord}};
  for (const Sw& s : sws) {
    int v = 7;
    int size = 4;
    p->SetValue(s.id, &v, &size);
    EXPECT_EQ(7, o->*(s.member)) << s.id;
  }
  float thr = 123.5f;
  int size = 4;
  p->SetValue(12, &thr, &size);
  EXPECT_EQ(123.5f, o->SensoryScoreThr);
}

TEST_F(MicArraySbDispatch, RecordsShorterThanTheirWordAreIgnored) {
  // A record is read only as far as its size word reaches: a switch of fewer
  // than four bytes, or without a size word, changes nothing.
  const int ids[] = {1, 3, 8, 9, 11, 12, 13, 14, 16, 1001, 30000, 60000};
  for (int id : ids) {
    const int v = 7;
    for (int sz : {3, 0, -4}) {
      int size = sz;
      p->SetValue(id, const_cast<int*>(&v), &size);
    }
    p->SetValue(id, const_cast<int*>(&v), nullptr);
  }
  EXPECT_EQ(0, o->EnableAEC);
  EXPECT_EQ(0, o->EnableBF);
  EXPECT_EQ(2, o->DrvMethod);
  EXPECT_EQ(2, o->BfMethod);
  EXPECT_EQ(2, o->NrMethod);
  EXPECT_EQ(0.0f, o->SensoryScoreThr);
  EXPECT_EQ(0, o->BypassMicArrayLt);
  EXPECT_EQ(0, o->BypassAll);
  EXPECT_EQ(0, o->DumpOn);
  EXPECT_EQ(0, o->TriggerState);
  EXPECT_EQ(0, o->TrackerOn);
  EXPECT_EQ(0, o->NrEnableWord);
  // The module identifiers likewise reach no module.
  for (int id : {10, 30002, 30003, 40000, 40004, 60001, 60015}) {
    EXPECT_TRUE(Apply(id, 3).empty()) << id;
  }
  const int pairsBefore = o->NumPairs;
  int t = 3, size = 3;
  p->SetValue(10, &t, &size);
  EXPECT_EQ(pairsBefore, o->NumPairs);
}

TEST_F(MicArraySbDispatch, DumpPathThatLeavesItsDirectoryIsIgnored) {
  const char good[] = "/tmp/x/";
  int size = sizeof good;
  p->SetValue(17, const_cast<char*>(good), &size);
  ASSERT_STREQ("/tmp/x/", o->DumpDir);
  for (const char* bad : {"../", "/tmp/../etc/", "a/..", "..", "/tmp/x\n/"}) {
    size = static_cast<int>(std::strlen(bad)) + 1;
    p->SetValue(17, const_cast<char*>(bad), &size);
    EXPECT_STREQ("/tmp/x/", o->DumpDir) << bad;
  }
  // Names that merely contain dots are directories of their own.
  for (const char* fine : {"./d/", "a..b/", ".../", "/tmp/..x/"}) {
    size = static_cast<int>(std::strlen(fine)) + 1;
    p->SetValue(17, const_cast<char*>(fine), &size);
    EXPECT_STREQ(fine, o->DumpDir);
  }
}

TEST_F(MicArraySbDispatch, ChannelOrderNeedsEightValidPositions) {
  int order[8] = {1, 0, 2, 3, 4, 5, 6, 7};
  int size = 32;
  p->SetValue(7, order, &size);
  EXPECT_EQ(1, o->Align.ChannelOrderOn);
  EXPECT_EQ(1, o->Align.ChannelOrder[0]);
  int ident[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  p->SetValue(7, ident, &size);
  EXPECT_EQ(0, o->Align.ChannelOrderOn);
  // A position outside the block's four channels, a negative one, a repeated
  // one (which would leave a position without a channel) or a short record
  // is ignored: the identity order stays.
  struct Refused {
    const char* what;
    int order[8];
    int size;
  };
  const Refused refused[] = {{"outside", {4, 0, 1, 2, 3, 5, 6, 7}, 32},
                             {"negative", {1, 0, -1, 3, 4, 5, 6, 7}, 32},
                             {"repeated", {0, 0, 2, 3, 4, 5, 6, 7}, 32},
                             {"short", {1, 0, 2, 3, 4, 5, 6, 7}, 16}};
  for (const Refused& r : refused) {
    int record[8];
    std::memcpy(record, r.order, sizeof record);
    int bytes = r.size;
    p->SetValue(7, record, &bytes);
    EXPECT_EQ(0, o->Align.ChannelOrderOn) << r.what;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(i, o->Align.ChannelOrder[i]) << r.what << " position " << i;
  }
}

TEST_F(MicArraySbDispatch, DistancesCountIsTheSizeOverFour) {
  int d[4] = {30, 60, 90, 120};
  int size = 16;
  log.clear();
  p->SetValue(15, d, &size);
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ('D', log[0].module);
  EXPECT_EQ(4, log[0].extra);
}

TEST_F(MicArraySbDispatch, LevelControlRecordNeeds68Bytes) {
  DRCLtPar par = {};
  par.Enable = 1;
  par.CompressorRatio = 1.0f;
  par.ExpanderRatio = 1.0f;
  int size = 67;
  p->SetValue(130000, &par, &size);
  EXPECT_EQ(0, o->pDrc->IsEnable(0));
  size = 68;
  p->SetValue(130000, &par, &size);
  EXPECT_EQ(1, o->pDrc->IsEnable(0));
}

TEST_F(MicArraySbDispatch, KeywordRecordTakesSourceZeroOnly) {
  KWSInfo k = {{0, 1, 1}, {1.0f, 2.0f, 3.0f}, {5, 6, 7}, {8, 9, 10}};
  int size = 48;
  p->SetValue(1000, &k, &size);
  EXPECT_EQ(0, o->KwsDetected);
  EXPECT_EQ(1.0f, o->KwsScore);
  EXPECT_EQ(5, o->KwsRev0);
  EXPECT_EQ(8, o->KwsRev1);
}

TEST_F(MicArraySbDispatch, KeywordRecordIsReadWhenItHoldsAll48Bytes) {
  // The keyword record has no fixed size: a longer record is read, a record
  // too short to hold the four words of source 0 is not.
  struct Case {
    int size;
    bool taken;
  };
  const Case cases[] = {{47, false}, {0, false}, {-48, false}, {48, true}, {52, true}, {1024, true}};
  alignas(8) unsigned char rec[1024] = {};
  int serial = 0;
  for (const Case& c : cases) {
    ++serial;
    const int det = serial;
    const float score = 10.0f * static_cast<float>(serial);
    std::memcpy(rec, &det, 4);
    std::memcpy(rec + 12, &score, 4);
    const int beforeDet = o->KwsDetected;
    int size = c.size;
    p->SetValue(1000, rec, &size);
    EXPECT_EQ(c.taken ? det : beforeDet, o->KwsDetected) << c.size;
    if (c.taken) {
      EXPECT_EQ(score, o->KwsScore) << c.size;
    }
  }
}

TEST_F(MicArraySbDispatch, DumpPathOfMoreThan30CharactersEmptiesTheDirectory) {
  const char shortPath[] = "/tmp/x/";
  int size = sizeof shortPath;
  p->SetValue(17, const_cast<char*>(shortPath), &size);
  EXPECT_STREQ("/tmp/x/", o->DumpDir);
  const char longPath[] = "/a/very/long/directory/name/for/dumps/";
  size = sizeof longPath;
  p->SetValue(17, const_cast<char*>(longPath), &size);
  EXPECT_STREQ("", o->DumpDir);
}

TEST_F(MicArraySbDispatch, ReadOuts) {
  o->CurAz = 40.0f;
  o->CurEl = 70.0f;
  o->Trigger = 1;
  float f = 0.0f;
  int size = 0;
  p->GetValue(500, &f, &size);
  EXPECT_EQ(1.0f, f);
  EXPECT_EQ(4, size);
  p->GetValue(502, &f, &size);
  EXPECT_EQ(40.0f, f);
  int state = 0;
  p->GetValue(503, &state, &size);
  EXPECT_EQ(1, state);
  float** table = nullptr;
  p->GetValue(504, &table, &size);
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(o->pMonoOut.get(), table[0]);
  EXPECT_EQ(1024, size);
  ProcessedInfo info;
  std::memset(&info, 0x5A, sizeof info);
  const ProcessedInfo before = info;
  p->GetValue(505, &info, &size);
  EXPECT_EQ(36, size);
  EXPECT_EQ(40.0f, info.AzimuthKW);
  EXPECT_EQ(70.0f, info.ElevationKW);
  EXPECT_EQ(0, info.KWSIndex);
  EXPECT_EQ(40.0f, info.pMicProcessInfo[0].Azimuth);
  EXPECT_EQ(70.0f, info.pMicProcessInfo[0].Elevation);
  EXPECT_EQ(0, std::memcmp(&before.pMicProcessInfo[1], &info.pMicProcessInfo[1], 16));
  // 501, 13 and 14 are not answered.
  for (int id : {501, 13, 14, 999}) {
    testkit::Poisoned<unsigned char> out(64);
    int sz = -3;
    p->GetValue(id, out.data(), &sz);
    EXPECT_TRUE(out.Untouched()) << id;
    EXPECT_EQ(-3, sz) << id;
  }
}

// The beam's modules take the held values: the direction's reset flag and
// noise hint go to the spatial filter, the gain to the noise reduction. During
// a keyword hold they are those of the trigger block, otherwise the block's.
TEST_F(MicArraySbDispatch, BeamModulesTakeTheHeldValues) {
  struct Case {
    int hold;
    int wantState;
    float wantFlag, wantGain;
  };
  const Case cases[] = {{1, 1, 3.0f, 0.5f}, {0, 0, 1.0f, 0.25f}};
  int on = 1, size = 4;
  p->SetValue(3, &on, &size);
  std::vector<int16_t> in(1024, 100), out(1024), ref(512, 0);
  for (const Case& c : cases) {
    o->CurGain = 0.25f;
    o->CurState = 0;
    o->CurFlag = 1.0f;
    o->HeldGain = 0.5f;
    o->HeldState = 1;
    o->HeldFlag = 3.0f;
    o->TriggerHold = c.hold;
    o->TriggerHoldBlocks = 0;
    o->AecState = 5;  // left from a block with the canceller on
    log.clear();
    p->ProcessOneBlock(in.data(), out.data(), ref.data());
    int seen = 0;
    for (const Call& k : log) {
      if (k.module == 'S' && k.id == 5) {
        EXPECT_EQ(c.wantState, k.extra) << c.hold;
        seen |= 1;
      }
      if (k.module == 'S' && k.id == 7) {
        EXPECT_EQ(c.wantFlag, k.value) << c.hold;
        seen |= 2;
      }
      if (k.module == 'N' && k.id == 17) {
        EXPECT_EQ(c.wantGain, k.value) << c.hold;
        seen |= 4;
      }
      if (k.module == 'N' && k.id == 15) {
        EXPECT_EQ(0, k.extra) << c.hold;  // the canceller is off
        seen |= 8;
      }
    }
    EXPECT_EQ(15, seen) << c.hold;
    // The noise reduction works on the beam and the noise reference.
    EXPECT_EQ(o->pSpec512[0], nr->in0);
    EXPECT_EQ(o->pSpec512[1], nr->in1);
  }
}

// A tracker whose single beam reads out fixed values.
class FixedTracker : public TrackerSpy {
 public:
  using TrackerSpy::TrackerSpy;
  void LocalizeOneBlock(Ipp32fc**) override {}
  void GetValue(int id, void* d) override {
    const float f[6] = {0.0f, 11.0f, 22.0f, 33.0f, 0.0f, 55.0f};
    if (id == 4) {
      const int state = 44;
      std::memcpy(d, &state, sizeof state);
    } else if (id >= 1 && id <= 5) {
      std::memcpy(d, &f[id], sizeof(float));
    }
  }
};

TEST_F(MicArraySbDispatch, TrackerReadOutsOneToFiveBecomeTheBlocksValues) {
  o->pTracker.reset(new (NonPagedPool, 0, 8) FixedTracker(o->pTracker.release(), &log));
  int on = 1, size = 4;
  p->SetValue(30000, &on, &size);
  std::vector<int16_t> in(1024, 100), out(1024), ref(512, 0);
  p->ProcessOneBlock(in.data(), out.data(), ref.data());
  EXPECT_EQ(11.0f, o->CurAz);
  EXPECT_EQ(22.0f, o->CurEl);
  EXPECT_EQ(33.0f, o->CurGain);
  EXPECT_EQ(44, o->CurState);
  EXPECT_EQ(55.0f, o->CurFlag);
  // Without a hold the beam takes them in the same block.
  EXPECT_EQ(11.0f, o->SteerAz);
  EXPECT_EQ(22.0f, o->SteerEl);
  EXPECT_EQ(33.0f, o->HeldGain);
  EXPECT_EQ(44, o->HeldState);
  EXPECT_EQ(55.0f, o->HeldFlag);
}

TEST(MicArraySbPairs, Identifier10ReappliesThePairTables) {
  SbSetup a;
  a.ProcessedMics(6);
  std::unique_ptr<MicArrayLtAPI> p(a.Create());
  ASSERT_NE(nullptr, p);
  MicArrayLiteSBState* o = MicArrayLiteSBTestPeer::State(p.get());
  EXPECT_EQ(3, o->NumPairs);
  int t = 3, size = 4;
  p->SetValue(10, &t, &size);
  EXPECT_EQ(6, o->NumPairs);
  const int want[12] = {0, 2, 2, 4, 0, 4, 1, 3, 3, 5, 5, 1};
  for (int k = 0; k < 12; ++k) EXPECT_EQ(want[k], o->Pairs[k]);
  t = 4;
  p->SetValue(10, &t, &size);  // no override: the base table of six channels
  EXPECT_EQ(3, o->NumPairs);
}

}  // namespace
