// The identifier dispatch of the two-stage processing object against spy
// modules: which module member each identifier reaches, with which local
// identifier, and that wrong sizes reach nothing.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "micarray_test_util.h"

namespace {
using matest::FirstRecord;

// What a spy heard: "<module>.<member> <local id> <first word>".
using Log = std::vector<std::string>;

std::string Entry(const char* who, int id, const void* data) {
  int w = 0;
  if (data != nullptr) std::memcpy(&w, data, sizeof(w));
  return std::string(who) + " " + std::to_string(id) + " " + std::to_string(w);
}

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

class SpySf : public RTSpatialFilterAPI {
 public:
  SpySf(Log* l, const char* n) : log(l), name(n) {}
  int Init(int, int) override { return 1; }
  int Lock(int, int, int, int, int, int*, int, void*, int) override { return 1; }
  int GetIOBlockLength() override { return 256; }
  int GetEnable() override { return 1; }
  int ProcessOneBlock(Ipp32fc**, Ipp32fc**) override { return 1; }
  int ProcessOneBlock(float**, float**) override { return 1; }
  void SetValue(int id, void* data) override { log->push_back(Entry(name, id, data)); }
  void GetValue(int, void*) override {}
  int QueryParameterSize() override { return 0; }
  int GetParameters(unsigned char*) override { return 0; }
  int SetParameters(unsigned char*) override { return 0; }
  Log* log;
  const char* name;
};

class SpyNr : public BSSNRLTAPI {
 public:
  SpyNr(Log* l, const char* n) : log(l), name(n) {}
  int Init() override { return 1; }
  int Lock(int, int, void*, int) override { return 1; }
  int GetIOBlockLength() override { return 256; }
  int GetEnable() override { return 1; }
  void ProcessOneBlock(Ipp32fc**, Ipp32fc**) override {}
  void ProcessOneBlock(float**, float**) override {}
  void SetValue(int id, void* data) override { log->push_back(Entry(name, id, data)); }
  void GetValue(int, void*) override {}
  Log* log;
  const char* name;
};

class SpySteer : public RTSteerVectorAPI {
 public:
  explicit SpySteer(Log* l) : log(l) {}
  int Init(int, int) override { return 1; }
  int Lock(int, int, int, void*, int) override { return 1; }
  int SetNonUniformMicDist(int* d, int n) override {
    log->push_back(Entry("sv.dist", n, d));
    return 1;
  }
  Ipp32fc* SteerVectorGen(int, float, float, int*, int*) override { return nullptr; }
  Log* log;
};

constexpr ULONG kSpyTag = MicArrayTag('S', 'P', 'Y', '0');

struct Spied {
  std::unique_ptr<MicArrayLtMergeAPI> m;
  Log log;
  Spied() {
    FirstRecord f;
    f.rec.Configuration[3] = 3;
    f.rec.Configuration[7] = 2;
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
  }
  Log Send(int id, int size, int firstWord = 7) {
    log.clear();
    std::vector<int> data(1024 / 4 + 8, 0);
    data[0] = firstWord;
    m->SetValue(id, data.data(), &size);
    return log;
  }
};

struct Route {
  int id;
  int size;
  Log want;
};

TEST(MicArrayDispatch, IdentifiersReachTheirModules) {
  Spied s;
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
      {15, 16, {"st.dist 4 7", "sv.dist 4 7"}},
  };
  for (const Route& r : routes) EXPECT_EQ(s.Send(r.id, r.size), r.want) << r.id;
  const int nrLocal[16] = {0, 1, 4, 6, 3, 8, 12, 9, 10, 21, 13, 7, 14, 11, 2, 5};
  for (int k = 0; k < 16; ++k) {
    const int size = k == 9 ? 320 : 4;
    EXPECT_EQ(s.Send(60000 + k, size), Log{"nr " + std::to_string(nrLocal[k]) + " 7"}) << k;
    EXPECT_EQ(s.Send(70000 + k, size), (Log{"knr0 " + std::to_string(nrLocal[k]) + " 7",
                                            "knr1 " + std::to_string(nrLocal[k]) + " 7"}))
        << k;
  }
}

TEST(MicArrayDispatch, WrongSizesAndUnknownIdentifiersReachNothing) {
  Spied s;
  const Route wrong[] = {{30001, 343, {}}, {30001, 345, {}}, {40001, 71, {}}, {50001, 73, {}},
                         {60009, 319, {}}, {70009, 4, {}},   {110000, 91, {}}, {30000, 3, {}},
                         {40000, 0, {}},   {15, 3, {}},      {15, 32, {}},    {10, 4, {}},
                         {10003, 4, {}},   {30004, 4, {}},   {40005, 4, {}},  {60016, 4, {}},
                         {1001, 4, {}},    {-1, 4, {}}};
  for (const Route& r : wrong) EXPECT_EQ(s.Send(r.id, r.size), r.want) << r.id << " size " << r.size;
}

}  // namespace
