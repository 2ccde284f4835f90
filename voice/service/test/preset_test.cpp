// The preset parser and the processing object built from the preset, checked
// through a fake processing object that records what the host hands it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "MurendPreset.h"
#include "NullMerge.h"
#include "ParamParser.h"
#include "service_test_kit.h"

using servicetest::CountOf;
using servicetest::TempRoot;

namespace {

// Little-endian pool builder.
struct Pool {
  std::vector<uint8_t> b;
  // The 16-byte header: the module in the low byte of the first word and the control in the next
  // byte, then the size word at byte 4, then two words left zero.
  Pool(UINT mod, UINT cmd) { Word(mod | (cmd << 8)), Word(0), Word(0), Word(0); }
  Pool& Word(UINT v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  // Appends the record without padding and then updates the header's size, which counts the bytes
  // after the 16-byte header. One record of two data bytes gives a 26-byte pool and a size of 10.
  // A data length that is not a multiple of four pushes the next record off word boundaries.
  Pool& Record(UINT id, const std::vector<uint8_t>& data) {
    Word(id).Word(static_cast<UINT>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    SetSize(static_cast<UINT>(b.size() - 16));
    return *this;
  }
  // Overrides the size word, for pools whose header disagrees with their bytes. Call it after the
  // last Record, which would put the true size back.
  Pool& SetSize(UINT s) {
    std::memcpy(&b[4], &s, 4);
    return *this;
  }
};

std::vector<uint8_t> Bytes(const void* p, size_t n) {
  const uint8_t* c = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(c, c + n);
}
std::vector<uint8_t> WordData(INT v) { return Bytes(&v, 4); }

// Neighbouring fields get different values, so that a mixed-up argument shows: 4 and 3 for the two
// microphone counts, 100 to 114 for the configuration words. What is not set here stays zero.
MicArrayLtInitParamHost FirstRecord() {
  MicArrayLtInitParamHost r = {};
  r.MicArrayLtVersion = 1;
  r.ProcessMicNum_1 = 4;
  r.ProcessMicNum_2 = 3;
  r.ProcessSpkNum_1 = 2;
  for (int i = 0; i < 15; ++i) r.Configuration[i] = 100 + i;
  r.DervbCPara.Set_Derevb_nCh = 0x2B;
  r.DervbCPara.Set_Rev1[9] = 1.5f;
  return r;
}

// The fake processing object and what the factory was given.
struct FactoryCall {
  int calls = 0;
  UINT ver = 99, mic = 0, spk = 0, pmic = 0, pmic2 = 0, pspk = 0;
  ULONG rates[3] = {};
  std::vector<INT> cfg;
  std::vector<uint8_t> dervb;
  bool name_null = false;
  // The host keeps the object only when both answers are 256; a test changes one of them to have
  // the object refused.
  ULONG answer_block = 256;
  ULONG answer_in = 256;
  bool refuse = false;
  std::vector<std::pair<INT, std::vector<uint8_t>>> set_values;
  int deleted = 0;
};
// The factory is a plain function and the object belongs to the preset, so what they see is kept
// in a global. Each PresetRun resets it in its constructor: set `refuse` or the answers after
// making the run, and keep only one run alive at a time.
FactoryCall g_call;

class FakeMerge : public NullMerge {
 public:
  ~FakeMerge() override { ++g_call.deleted; }
  // The bytes are copied at once, so the checks do not depend on how long the host keeps its pool.
  void SetValue(INT id, PVOID data, PINT size) override {
    g_call.set_values.push_back({id, Bytes(data, static_cast<size_t>(*size))});
  }
};

MicArrayLtMergeAPI* FakeFactory(LtMicArrayVer ver, UINT mic, UINT spk, PUINT pmic, UINT pspk, PULONG rateIn,
                                PULONG rateOut, PULONG rateWork, PULONG pOut, PULONG pIn, PINT cfg, PVOID dervb,
                                PCHAR name) {
  ++g_call.calls;
  g_call.ver = ver;
  g_call.mic = mic;
  g_call.spk = spk;
  g_call.pmic = pmic[0];
  g_call.pmic2 = pmic[1];  // the two words lie together
  g_call.pspk = pspk;
  g_call.rates[0] = *rateIn;
  g_call.rates[1] = *rateOut;
  g_call.rates[2] = *rateWork;
  g_call.cfg.assign(cfg, cfg + 15);
  g_call.dervb = Bytes(dervb, sizeof(DERVBCLt_PROP));
  g_call.name_null = name == nullptr;
  // A refused call has already been counted and recorded, but it leaves the two block sizes
  // unwritten.
  if (g_call.refuse) return nullptr;
  *pOut = g_call.answer_block;
  *pIn = g_call.answer_in;
  // The object passes to the caller, and its destructor's count in g_call.deleted shows whether it
  // was released.
  return new FakeMerge;
}

// The order of the members matters: the settings are built from the root's path, and on
// destruction the preset goes first, while the log it was given and the temporary directory still
// exist.
struct PresetRun {
  TempRoot root;
  HostSettings s = RootedHostSettings(root.path);
  std::unique_ptr<PRTLOG> log;
  std::unique_ptr<MurendPreset> preset;
  int created = -1;
  explicit PresetRun(const std::vector<uint8_t>& file) {
    g_call = FactoryCall();
    s.factory = FakeFactory;
    FILE* f = std::fopen(s.preset_file.c_str(), "wb");
    // An empty vector still leaves an empty file, which is not the same as a missing one; tests
    // that want no file remove it after construction.
    if (!file.empty()) std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    log.reset(new PRTLOG(s.log_file.c_str()));
    preset.reset(new MurendPreset(s, log.get()));
  }
  int Run() {
    // -1 stands for a preset file that could not be read, so a 0 from Run means that reading went
    // well and CreateObject refused.
    if (preset->Create_File() != 1) return -1;
    return created = preset->CreateObject();
  }
  std::string Log() { return servicetest::ReadFile(s.log_file); }
};

std::vector<uint8_t> GoodFirst() {
  MicArrayLtInitParamHost r = FirstRecord();
  return Bytes(&r, sizeof r);
}

}  // namespace

// Parser statuses over a table of pools, each walked twice to show rewinding.
TEST(ServiceParamParser, StatusTable) {
  struct Row {
    const char* name;
    Pool pool;
    UINT mod;
    std::vector<PPSTATUS> walk;
  };
  // The rows also show where the cursor goes: after PP_ERR_NO_PARAM the walk starts again at the
  // first record, but after a bad size it stays where it is, so the error repeats. In the wrapping
  // row 8 + 0xFFFFFFF8 is 0 in 32 bits, so a sum checked only after wrapping would look harmless
  // and the cursor would stand still.
  std::vector<Row> rows = {
      {"two records then rewind", Pool(1, PARAM_CTRL_SET).Record(0, {1, 2}).Record(5, {3}), 1,
       {PP_ERR_OK, PP_ERR_OK, PP_ERR_NO_PARAM, PP_ERR_OK}},
      {"get walks too", Pool(1, PARAM_CTRL_GET).Record(9, {1, 2, 3, 4}), 1, {PP_ERR_OK, PP_ERR_NO_PARAM, PP_ERR_OK}},
      {"ready", Pool(1, PARAM_CTRL_READY).Record(0, {1}), 1, {PP_ERR_NO_PARAM, PP_ERR_NO_PARAM}},
      {"unknown control", Pool(1, 9).Record(0, {1}), 1, {PP_ERR_NO_PARAM}},
      {"wrong module", Pool(2, PARAM_CTRL_SET).Record(0, {1}), 1, {PP_ERR_MISMATCH_MODULE_ID}},
      {"size word past the end", Pool(1, PARAM_CTRL_SET).Record(0, {1}).Word(7).Word(1000).SetSize(1016), 1,
       {PP_ERR_OK, PP_ERR_SIZE_INVALID, PP_ERR_SIZE_INVALID}},
      {"size word that wraps the cursor",
       Pool(1, PARAM_CTRL_SET).Word(3).Word(0xFFFFFFF8u).SetSize(0xFFFFFFFFu), 1, {PP_ERR_SIZE_INVALID}},
      {"header size past the end", Pool(1, PARAM_CTRL_SET).Record(0, {1}).SetSize(500), 1,
       {PP_ERR_OK, PP_ERR_SIZE_INVALID}},
  };
  for (Row& r : rows) {
    ParamParserType1 p;
    ASSERT_EQ(p.Init(r.mod, r.pool.b.data(), static_cast<UINT>(r.pool.b.size()), 1), PP_ERR_OK) << r.name;
    for (size_t i = 0; i < r.walk.size(); ++i) {
      // 77 and null are marks: a call that fails must leave all four outputs as they were.
      UINT cmd = 77, id = 77, size = 77;
      PUINT buf = nullptr;
      PPSTATUS st = p.GetParam(&cmd, &id, &size, &buf);
      EXPECT_EQ(st, r.walk[i]) << r.name << " call " << i;
      if (st != PP_ERR_OK) {
        EXPECT_TRUE(cmd == 77 && id == 77 && size == 77 && !buf) << r.name;
      }
    }
  }
}

TEST(ServiceParamParser, RecordsAndSpecialControls) {
  // A record of size 0 points at the next record; the walk goes on 8 bytes on.
  Pool pool(1, PARAM_CTRL_SET);
  pool.Record(4, {}).Record(6, {0xAA, 0xBB, 0xCC});
  ParamParserType1 p;
  ASSERT_EQ(p.Init(1, pool.b.data(), static_cast<UINT>(pool.b.size()), 1), PP_ERR_OK);
  UINT cmd, id, size;
  PUINT buf;
  ASSERT_EQ(p.GetParam(&cmd, &id, &size, &buf), PP_ERR_OK);
  EXPECT_EQ(cmd, UINT{PARAM_CTRL_SET});
  EXPECT_EQ(id, 4u);
  EXPECT_EQ(size, 0u);
  // Byte 24 is the 16-byte pool header plus record 4's own 8 bytes of id and size.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(buf), pool.b.data() + 24);
  ASSERT_EQ(p.GetParam(&cmd, &id, &size, &buf), PP_ERR_OK);
  EXPECT_EQ(id, 6u);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(buf)[2], 0xCC);

  // Pool-size answer: written after the header, no outputs.
  Pool ps(1, PARAM_CTRL_GET_POOL_SIZE);
  ps.Word(0);
  ParamParserType1 q;
  ASSERT_EQ(q.Init(1, ps.b.data(), 1040, 1), PP_ERR_OK);
  // Init is told a pool of 1040 bytes, while SetPoolBytes gives the bytes really there, here 20.
  // The answer below is the first number, the second only limits where it may be written.
  q.SetPoolBytes(static_cast<UINT>(ps.b.size()));
  cmd = 55;
  EXPECT_EQ(q.GetParam(&cmd, &id, &size, &buf), PP_ERR_OK);
  EXPECT_EQ(cmd, 55u);
  UINT answer;
  std::memcpy(&answer, &ps.b[16], 4);
  EXPECT_EQ(answer, 1040u);
  // ... refused when the pool has no room for it.
  ParamParserType1 tiny;
  ASSERT_EQ(tiny.Init(1, ps.b.data(), 1040, 1), PP_ERR_OK);
  // The answer takes bytes 16 to 19, so a pool of 20 bytes is the least that will do and 19 is one
  // short.
  tiny.SetPoolBytes(19);
  EXPECT_EQ(tiny.GetParam(&cmd, &id, &size, &buf), PP_ERR_SIZE_INVALID);

  // Mode 0 zeroes the pool and marks it ready once the walk ends.
  std::vector<uint8_t> zeroed(64, 0xFF);
  ParamParserType1 z;
  EXPECT_EQ(z.Init(1, zeroed.data(), 48, 0), PP_ERR_OK);
  EXPECT_EQ(std::vector<uint8_t>(zeroed.begin(), zeroed.begin() + 48), std::vector<uint8_t>(48, 0));
  EXPECT_EQ(zeroed[48], 0xFF);
  // Init has wiped the module and control bytes, and module 0 would count as a mismatch, so both
  // are put back by hand. The size word is still 0, so the walk ends at the first call.
  zeroed[0] = 1;
  zeroed[1] = PARAM_CTRL_SET;
  EXPECT_EQ(z.GetParam(&cmd, &id, &size, &buf), PP_ERR_NO_PARAM);
  EXPECT_EQ(zeroed[1], UINT{PARAM_CTRL_READY});

  // Any mode but 1 zeroes.
  std::vector<uint8_t> two(32, 0xFF);
  EXPECT_EQ(z.Init(1, two.data(), 32, 2), PP_ERR_OK);
  EXPECT_EQ(two, std::vector<uint8_t>(32, 0));
  EXPECT_EQ(z.Init(1, nullptr, 16, 1), PP_ERR_POOL_ADDR_INVALID);
  EXPECT_EQ(z.Init(1, zeroed.data(), 0, 1), PP_ERR_SIZE_INVALID);
  EXPECT_EQ(CreateParamParser(2), nullptr);
  // The caller owns the parser it gets and has to delete it.
  ParamParserAPI* made = CreateParamParser(1);
  EXPECT_NE(made, nullptr);
  delete made;
  // Without a call to Init there is no pool to walk, and GetParam says so instead of reading.
  ParamParserType1 fresh;
  EXPECT_EQ(fresh.GetParam(&cmd, &id, &size, &buf), PP_ERR_POOL_ADDR_INVALID);
}

TEST(ServicePreset, FactoryGetsTheFirstRecordAndRecordsAreApplied) {
  Pool pool(1, PARAM_CTRL_SET);
  pool.Record(0, GoodFirst()).Record(10001, {1, 2, 3}).Record(1, WordData(1)).Record(1, WordData(0));
  PresetRun run(pool.b);
  ASSERT_EQ(run.Run(), 1);
  EXPECT_EQ(g_call.calls, 1);
  EXPECT_EQ(g_call.ver, 1u);
  EXPECT_EQ(g_call.mic, 4u);
  EXPECT_EQ(g_call.spk, 2u);
  EXPECT_EQ(g_call.pmic, 4u);
  EXPECT_EQ(g_call.pmic2, 3u);
  EXPECT_EQ(g_call.pspk, 2u);
  for (ULONG r : g_call.rates) EXPECT_EQ(r, 16000u);
  MicArrayLtInitParamHost want = FirstRecord();
  EXPECT_EQ(g_call.cfg, std::vector<INT>(want.Configuration, want.Configuration + 15));
  EXPECT_EQ(g_call.dervb, Bytes(&want.DervbCPara, sizeof want.DervbCPara));
  EXPECT_TRUE(g_call.name_null);
  // The first record is not applied; the others in file order, record 1 too;
  // the later record 1 decides.
  ASSERT_EQ(g_call.set_values.size(), 3u);
  EXPECT_EQ(g_call.set_values[0].first, 10001);
  EXPECT_EQ(g_call.set_values[0].second, std::vector<uint8_t>({1, 2, 3}));
  EXPECT_EQ(g_call.set_values[2].first, 1);
  EXPECT_EQ(run.preset->Enable_Aec, 0);
  const std::string log = run.Log();
  // Each record 1 logs its own switch line. The configuration line shows 13 of the 15 words, 100
  // to 112, although the factory gets all 15.
  servicetest::ExpectCounts(log, {{"] Enable_Aec = 1\n", 1},
                                  {"] Enable_Aec = 0\n", 1},
                                  {"] InitParam->Configuration:100 101 102 103 104 105 106 107 108 109 110 111 112\n", 1},
                                  {"] InitParam->DervbCPara:2b\n", 1},
                                  {"] MicArrayLtVersion:1\n", 1},
                                  {"] CreateMicArrayLtMerge success\n", 1}});
}

// The messages of a build, in order and byte for byte.
TEST(ServicePreset, BuildMessagesInOrder) {
  Pool pool(1, PARAM_CTRL_SET);
  pool.Record(0, GoodFirst()).Record(10001, {1, 2, 3}).Record(1, WordData(1)).Record(1, WordData(0));
  PresetRun run(pool.b);
  ASSERT_EQ(run.Run(), 1);
  char first[80];
  // The first record's data starts at byte 24 of the pool, and its address is logged cut to 32
  // bits. The text can be built only after the run, when the pool's address is known.
  std::snprintf(first, sizeof first, "cmd 1, id 0, size 200, pBuf %x\n",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(run.preset->PresetPool + 24)));
  const std::string want[] = {"Open file success. \n", "CreateParamParser\n", "Init\n", "GetParam\n", first,
                              "MicArrayLtVersion:1\n", "MicNum:4\n", "SpkNum:2\n", "InitParam->ProcessMicNum_1:4\n",
                              "InitParam->ProcessSpkNum_1:2\n", "OutBlockSize:256\n", "InBlockSize:256\n",
                              "InitParam->Configuration:100 101 102 103 104 105 106 107 108 109 110 111 112\n",
                              "InitParam->DervbCPara:2b\n", "Enable_Aec = 1\n", "Enable_Aec = 0\n",
                              "CreateMicArrayLtMerge success\n"};
  std::string expected;
  for (const std::string& m : want) expected += m;
  // Comparing one joined string also catches an additional message between the expected ones.
  EXPECT_EQ(servicetest::Unstamped(run.Log()), expected);
}

// Record 1 shorter than its switch word: applied as a parameter, but the
// switch is not read past the record's bytes.
TEST(ServicePreset, ShortRecordOneLeavesEchoCancellationOff) {
  Pool pool(1, PARAM_CTRL_SET);
  pool.Record(0, GoodFirst()).Record(1, {1, 0, 0});
  PresetRun run(pool.b);
  ASSERT_EQ(run.Run(), 1);
  EXPECT_EQ(run.preset->Enable_Aec, 0);
  // The three bytes still reach the object; only the host's own switch refuses them.
  ASSERT_EQ(g_call.set_values.size(), 1u);
  const std::string log = run.Log();
  EXPECT_EQ(CountOf(log, "] preset record 1 of 3 bytes refused for Enable_Aec\n"), 1);
  EXPECT_EQ(CountOf(log, "Enable_Aec ="), 0);
}

TEST(ServicePreset, FirstRecordAloneAppliesNothing) {
  Pool pool(1, PARAM_CTRL_SET);
  pool.Record(0, GoodFirst());
  // Pins the first record at 200 bytes; the sizes and offsets in the refusal rows, such as 208 and
  // 224, are worked out from it.
  ASSERT_EQ(pool.b.size(), 16u + 8u + 200u);
  PresetRun run(pool.b);
  ASSERT_EQ(run.Run(), 1);
  EXPECT_TRUE(g_call.set_values.empty());
  EXPECT_EQ(run.preset->Enable_Aec, 0);
}

TEST(ServicePreset, UnalignedRecordsReachTheObjectIntact) {
  Pool pool(1, PARAM_CTRL_SET);
  // The first record ends at byte 224 and record 3 takes 8 + 1 bytes, so record 1 starts at 233
  // and its switch word at 241.
  pool.Record(0, GoodFirst()).Record(3, {9}).Record(1, WordData(1));  // record 1 lies off word boundaries
  PresetRun run(pool.b);
  ASSERT_EQ(run.Run(), 1);
  EXPECT_EQ(run.preset->Enable_Aec, 1);
  ASSERT_EQ(g_call.set_values.size(), 2u);
  EXPECT_EQ(g_call.set_values[1].second, WordData(1));
}

// Presets the host refuses: the parser's status and a log line, no object.
TEST(ServicePreset, RefusedPresets) {
  struct Row {
    const char* name;
    std::vector<uint8_t> file;
    const char* line;
  };
  std::vector<Row> rows;
  // Uncut, the bytes are the 16-byte header, an id and a size word. Cutting them to at most 19
  // always loses the size word, and the shorter cuts break the header too. The resize comes last
  // because SetSize writes into bytes 4 to 7.
  for (size_t n = 0; n < 20; ++n) {
    Pool p(1, PARAM_CTRL_SET);
    p.SetSize(208);
    p.Word(0).Word(200);
    p.b.resize(n);
    rows.push_back({"short file", p.b, "GetParam fail\n"});
  }
  rows.push_back({"ready", Pool(1, PARAM_CTRL_READY).Record(0, GoodFirst()).b, "GetParam fail\n"});
  // The parser itself walks a pool with this control, as the status table shows; it is the host
  // that takes a preset only with PARAM_CTRL_SET.
  rows.push_back({"get", Pool(1, PARAM_CTRL_GET).Record(0, GoodFirst()).b, "GetParam fail\n"});
  rows.push_back({"pool size", Pool(1, PARAM_CTRL_GET_POOL_SIZE).Record(0, GoodFirst()).b, "GetParam fail\n"});
  rows.push_back({"module 0", Pool(0, PARAM_CTRL_SET).Record(0, GoodFirst()).b, "GetParam fail\n"});
  rows.push_back({"first id 1", Pool(1, PARAM_CTRL_SET).Record(1, GoodFirst()).b, "GetParam fail\n"});
  std::vector<uint8_t> short_first = GoodFirst();
  short_first.resize(199);
  rows.push_back({"first record 199 bytes", Pool(1, PARAM_CTRL_SET).Record(0, short_first).b,
                  "preset first record of 199 bytes refused\n"});
  rows.push_back({"first record past the end", Pool(1, PARAM_CTRL_SET).Record(0, GoodFirst()).SetSize(4000).b,
                  "GetParam fail\n"});
  Pool looping(1, PARAM_CTRL_SET);
  // The record starts at byte 224, and 224 + 8 + 0xFFFFFFF8 comes back to 224 in 32 bits, so a
  // walk without the check would meet the same record for ever.
  looping.Record(0, GoodFirst()).Word(5).Word(0xFFFFFFF8u).SetSize(0xFFFFFFF0u);
  rows.push_back({"size word that would loop", looping.b, "size 4294967288 runs past"});
  Pool past(1, PARAM_CTRL_SET);
  // The header claims 280 bytes after itself, enough for the record's 64, but the file holds only
  // 16 + 208 + 8 + 4 = 236 bytes. The bytes read must decide, not the header.
  past.Record(0, GoodFirst()).Word(5).Word(64).Word(1).SetSize(208 + 8 + 64);
  rows.push_back({"last record past the end", past.b, "size 64 runs past the 236 bytes read"});
  Pool one_past(1, PARAM_CTRL_SET);
  // The record starts at 16 + 208 = 224 and needs 12 bytes, up to 236; dropping the last byte
  // leaves 235, while the header keeps its old size.
  one_past.Record(0, GoodFirst()).Record(5, {1, 2, 3, 4}).b.pop_back();  // 235 bytes read
  rows.push_back({"last record one byte past the end", one_past.b,
                  "preset record at byte 224 refused: size 4 runs past the 235 bytes read\n"});
  for (const Row& r : rows) {
    PresetRun run(r.file);
    EXPECT_EQ(run.Run(), 0) << r.name << " " << r.file.size();
    EXPECT_EQ(run.preset->pObj, nullptr) << r.name;
    // Holds on both paths: when the factory was not reached both counts are 0, and when the bad
    // record came to light after the object was made, the object must have been deleted.
    EXPECT_EQ(g_call.deleted, g_call.calls) << r.name;
    EXPECT_EQ(CountOf(run.Log(), r.line), 1) << r.name << " " << r.file.size();
  }
}

TEST(ServicePreset, FactoryFailures) {
  Pool pool(1, PARAM_CTRL_SET);
  pool.Record(0, GoodFirst());
  {
    PresetRun run(pool.b);
    g_call.refuse = true;
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(CountOf(run.Log(), "] CreateMicArrayLtMerge fail\n"), 1);
  }
  {
    PresetRun run(pool.b);
    g_call.answer_block = 128;
    EXPECT_EQ(run.Run(), 0);
    // The sizes can be compared only once the object exists, so a mismatch has to release it.
    EXPECT_EQ(g_call.deleted, 1);
    EXPECT_EQ(CountOf(run.Log(), "] CreateMicArrayLtMerge fail,InBlockSize=256,OutBlockSize=128\n"), 1);
  }
  {
    PresetRun run(pool.b);
    g_call.answer_in = 128;
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(g_call.deleted, 1);
    EXPECT_EQ(CountOf(run.Log(), "] CreateMicArrayLtMerge fail,InBlockSize=128,OutBlockSize=256\n"), 1);
  }
  {
    PresetRun run(pool.b);
    std::remove(run.s.preset_file.c_str());
    // Called directly, since Run would turn this 0 into -1.
    EXPECT_EQ(run.preset->Create_File(), 0);
    EXPECT_EQ(CountOf(run.Log(), "] Open preset file failed. \n"), 1);
  }
}

// The alternative start: silent reading, failures on standard output with the
// pool and the object released.
TEST(ServicePreset, CreateMicProcessReportsOnStandardOutput) {
  struct Row {
    const char* name;
    std::vector<uint8_t> file;  // empty: no file
    bool refuse;                // the factory refuses
    ULONG block;                // the block size it answers
    int result;
    const char* out;
  };
  const std::vector<uint8_t> good = Pool(1, PARAM_CTRL_SET).Record(0, GoodFirst()).Record(1, WordData(1)).b;
  // The oversized file is the one failure here with nothing on standard output; it is reported in
  // the log alone.
  const Row rows[] = {
      {"good", good, false, 256, 1, ""},
      {"factory refuses", good, true, 256, 0, "CreateObject fail!"},
      {"object made, block size refused", good, false, 128, 0, "CreateObject fail!"},
      {"wrong module", Pool(2, PARAM_CTRL_SET).Record(0, GoodFirst()).b, false, 256, 0, "CreateObject fail!"},
      {"no file", {}, false, 256, 0, "Open preset file failed. "},
      {"file too large", std::vector<uint8_t>(kPresetFileCap + 1), false, 256, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PresetRun run(r.file);
    // The constructor has written an empty file for this row, so it is removed to make the file
    // truly missing.
    if (r.file.empty()) std::remove(run.s.preset_file.c_str());
    g_call.refuse = r.refuse;
    g_call.answer_block = r.block;
    // The capture surrounds just this one call and ends before the first check, so that failure
    // messages of the test are not swallowed.
    testing::internal::CaptureStdout();
    const int got = run.preset->CreateMicProcess();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.out);
    EXPECT_EQ(got, r.result);
    const std::string log = run.Log();
    EXPECT_EQ(CountOf(log, "Open file success"), 0);
    EXPECT_EQ(CountOf(log, "Open preset file failed"), 0);
    // The parser is made only after the file has been read whole, so its log line must be missing
    // for the absent and the oversized file.
    const bool read = !r.file.empty() && r.file.size() <= static_cast<size_t>(kPresetFileCap);
    EXPECT_EQ(CountOf(log, "] CreateParamParser\n"), read ? 1 : 0);
    EXPECT_EQ(CountOf(log, "] preset file of 1048577 bytes refused\n"), r.file.size() > 1048576 ? 1 : 0);
    if (r.result) {
      EXPECT_NE(run.preset->pObj, nullptr);
      EXPECT_EQ(run.preset->Enable_Aec, 1);
    } else {
      EXPECT_EQ(run.preset->pObj, nullptr);
      EXPECT_EQ(run.preset->PresetPool, nullptr);
      EXPECT_EQ(run.preset->pp, nullptr);
      // A refusing factory was called once but made nothing, so no deletion is due. In the other
      // failures each call made an object that must be gone, and where the factory was not called
      // both counts are 0.
      EXPECT_EQ(g_call.deleted, r.refuse ? 0 : g_call.calls);
    }
  }
}
