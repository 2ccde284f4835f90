// Parameter identifiers and read-outs of the two-stage processing object, and
// its float dump files.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BSSNRLTAPI.h"
#include "LiteAecPar.h"
#include "MicArrayRecordRules.h"
#include "RTSourceTrackerAPI.h"
#include "RTSpatialFilterAPI.h"
#include "micarray_test_util.h"
#include "testkit.h"

namespace {
using matest::FirstRecord;

// More than one source goes through TrackSources, which also sets the tracker method to 3; a
// single source keeps the first record's own configuration. The result is null when the record is
// refused, so a caller that wants a clear failure asserts on it before use.
std::unique_ptr<MicArrayLtMergeAPI> Make(int sources = 1) {
  FirstRecord f;
  if (sources > 1) {
    f.TrackSources(sources);
  }
  return std::unique_ptr<MicArrayLtMergeAPI>(f.Create());
}

TEST(MicArrayValues, ReadOutsBeforeTheFirstBlock) {
  auto m = Make(3);
  ASSERT_NE(m, nullptr);
  float f = -1.0f;
  // The size word starts at 0 and is expected to come back as 4, so GetValue reports a size
  // through it and does not treat it as the room available.
  int size = 0;
  m->GetValue(kMaFullScale, &f, &size);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(size, 4);
  // 501 answers nothing.
  int word = 1234;
  // Together with 1234 in the data word, 77 is a marker: both must survive the call, which shows
  // that neither output is written.
  size = 77;
  m->GetValue(kMaVolumeState, &word, &size);
  EXPECT_EQ(word, 1234);
  EXPECT_EQ(size, 77);
  m->GetValue(kMaMicAzimuth, &f, &size);
  EXPECT_EQ(f, 0.0f);
  m->GetValue(kMaSensoryState, &word, &size);
  EXPECT_EQ(word, 0);
  // 504: a pointer to the three per-source streams, held pointer-sized.
  float** streams = nullptr;
  m->GetValue(kMaSensoryStream, &streams, &size);
  ASSERT_NE(streams, nullptr);
  // The size is that of the samples, 3 * 256 * 4 = 3072 bytes, although what is stored in streams
  // is just one pointer.
  EXPECT_EQ(size, 3 * 256 * 4);
  std::vector<short> in(256 * 4, 1000), out(256 * 4);
  m->ProcessOneBlock(in.data(), out.data(), nullptr);
  // The pointer was fetched before the block ran and is read after it, so the stream buffers must
  // stay where they are while blocks are processed.
  for (int s = 0; s < 3; ++s) EXPECT_TRUE(std::isfinite(streams[s][255]));
  ProcessedInfo info;
  // The fill makes a field that the read-out leaves unwritten fail the comparisons below, since
  // zeroed memory would already match AzimuthKW and KWSIndex.
  std::memset(&info, 0x7f, sizeof(info));
  m->GetValue(kMaProcessInfo, &info, &size);
  EXPECT_EQ(size, 36);
  EXPECT_EQ(info.AzimuthKW, 0.0f);
  EXPECT_EQ(info.ElevationKW, 50.0f);
  EXPECT_EQ(info.KWSIndex, 0);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(info.pMicProcessInfo[s].Elevation, 50.0f);
}

TEST(MicArrayValues, BypassWordsReadBack) {
  auto m = Make();
  for (int id : {13, 14}) {
    // The values are 18 and 19, so a word that was reduced to on/off, or read back from the wrong
    // identifier, would not match.
    matest::SetInt(m.get(), id, 5 + id);
    int v = 0, size = 0;
    m->GetValue(id, &v, &size);
    EXPECT_EQ(v, 5 + id);
    EXPECT_EQ(size, 4);
  }
}

TEST(MicArrayValues, SwitchesNeedAWholeWord) {
  auto m = Make();
  int one = 1, size = 3;
  m->SetValue(kMaEnableAEC, &one, &size);
  EXPECT_EQ(m->QueryParameterSize(), 0);  // the canceller's state is offered only while it is on
  m->SetValue(kMaStValue, &one, &size);
  EXPECT_EQ(matest::Lite(m.get())->Core0()->GetTrackerOn(), 0);
  // The same calls with a size of 4 now take effect, so the size word alone made the difference
  // above.
  size = 4;
  m->SetValue(kMaEnableAEC, &one, &size);
  EXPECT_GT(m->QueryParameterSize(), 0);
  m->SetValue(kMaStValue, &one, &size);
  EXPECT_EQ(matest::Lite(m.get())->Core0()->GetTrackerOn(), 1);
  // Null data or size word: ignored.
  m->SetValue(kMaEnableAEC, nullptr, &size);
  // No expectation follows these calls; they pass by returning.
  m->SetValue(kMaEnableAEC, &one, nullptr);
  m->GetValue(kMaFullScale, nullptr, &size);
}

TEST(MicArrayValues, FixedSizeRecordsAreTakenOnlyAtTheirSize) {
  auto m = Make(3);
  // Identifier 10 and unknown identifiers change nothing.
  std::vector<unsigned char> big(2048, 0x41);
  const int ids[] = {10, 10003, 30001, 40001, 50001, 60009, 70009, 110000, 130000, 10000, 10001, 99999};
  // Entry i belongs to entry i of ids. The loop takes its bound from ids, so the two lists must
  // stay equally long.
  const int right[] = {4, 4, 344, 72, 72, 320, 320, 92, 92 /*wrong for 130000*/, 1023, 1025, 4};
  for (size_t i = 0; i < sizeof(ids) / sizeof(ids[0]); ++i) {
    int size = right[i];
    // With 0x41 in each byte, a float word reads about 12.08 and an integer word 1094795585. The
    // buffer's 2048 bytes cover the largest size sent, 1025.
    m->SetValue(ids[i], big.data(), &size);
  }
  // The object still runs a clean block path.
  std::vector<float> in(256 * 4, 0.1f), out(256 * 4);
  m->ProcessOneBlock(in.data(), out.data(), nullptr);
  for (float v : out) EXPECT_TRUE(std::isfinite(v));
}

// A record with one float word that is not a number, infinite or far out
// of its range, or that the objects divide by to a quotient that is not
// finite, is refused whole by both objects: the output is what it is without
// the record, and never clips on a moderate scene.
TEST(MicArrayValues, RecordWithAFloatWordOutOfRangeIsRefusedWhole) {
  // Each case replaces one word of an otherwise default record. word counts 4-byte words from the
  // start, so word 208 lies at byte 832. A finite value can be refused too: 1 / 1e-42 is far
  // beyond the largest float, about 3.4e38.
  struct Case {
    const char* name;
    int id;
    int word;
    float value;
  } cases[] = {
      {"canceller RefScale infinite", kMaAecPar, 2, INFINITY},
      {"canceller RefScale 1e30", kMaAecPar, 2, 1e30f},
      {"canceller smoothing NaN", kMaAecPar, 208, NAN},
      {"spatial filter StepSize NaN", kMaSfValue + 1, 5, NAN},
      {"noise reduction word 25 1e30", kMaBssNrValue + 9, 25, 1e30f},
      {"noise reduction word 5 -inf", kMaBssNrValue + 9, 5, -INFINITY},
      // Divisors within their range whose quotient is not finite.
      {"canceller MicScale 1e-42", kMaAecPar, 3, 1e-42f},
      {"noise reduction word 21 0", kMaBssNrValue + 9, 21, 0.0f},
      {"noise reduction word 22 1e-38", kMaBssNrValue + 9, 22, 1e-38f},
      {"noise reduction word 36 -1e-39", kMaBssNrValue + 9, 36, -1e-39f},
      {"noise reduction word 52 1e-45", kMaBssNrValue + 9, 52, 1e-45f},
      {"noise reduction word 77 1", kMaBssNrValue + 9, 77, 1.0f},
      {"tracker RegionRatioScale 0", kMaStValue + 1, 71, 0.0f},
      {"tracker BandRatioScale 1e-40", kMaStValue + 1, 72, 1e-40f},
      {"tracker FeatContrastScale -0", kMaStValue + 1, 74, -0.0f},
      {"tracker PowerContrastScale 2e-39", kMaStValue + 1, 75, 2e-39f},
  };
  for (UINT version : {0u, 1u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (version ? ", version 1" : ", version 0"));
      std::vector<unsigned char> rec;
      // Copies a default record as raw bytes, so one buffer serves all four record types. rec is
      // new for each case, and the shared defaults stay unchanged.
      auto take = [&rec](const void* p, size_t n) {
        rec.assign(static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + n);
      };
      if (c.id == kMaAecPar) take(&DefaultLiteAecPar, sizeof(LiteAecPar));
      if (c.id == kMaSfValue + 1) take(&DefaultSfPara, sizeof(SfPara));
      if (c.id == kMaBssNrValue + 9) take(&DefaultBssNrLtPara, sizeof(BssNrLtPara));
      if (c.id == kMaStValue + 1) take(&DefaultStPara, sizeof(StPara));
      // A case whose identifier matches none of the four lines above would leave the record empty
      // and stops here.
      ASSERT_FALSE(rec.empty());
      const int size = static_cast<int>(rec.size());
      // A null return means accepted. The untouched default has to pass first, so that the refusal
      // below can come from the changed word alone.
      ASSERT_EQ(MicArrayRecordFloatRefused(c.id, rec.data(), size, nullptr, nullptr), nullptr);
      std::memcpy(&rec[4 * c.word], &c.value, 4);
      int word = -1;
      EXPECT_NE(MicArrayRecordFloatRefused(c.id, rec.data(), size, &word, nullptr), nullptr);
      EXPECT_EQ(word, c.word);

      FirstRecord f;
      f.rec.MicArrayLtVersion = version;
      const std::initializer_list<std::pair<int, int>> on = {
          {kMaEnableAEC, 1}, {kMaEnableBF, 1}, {kMaSfValue, 1}, {kMaBssNrValue, 1}, {kMaStValue, 1}};
      // Both objects come from the same set-up and switches, and differ just in the record sent to
      // one of them. Any part of it taken over could then show up as a difference in output.
      std::unique_ptr<MicArrayLtMergeAPI> plain = f.CreateWith(on);
      std::unique_ptr<MicArrayLtMergeAPI> sent = f.CreateWith(on);
      ASSERT_TRUE(plain && sent);
      int sz = size;
      sent->SetValue(c.id, rec.data(), &sz);
      std::vector<short> mic(256 * 4), ref(256 * 2), a(256 * 4), b(256 * 4);
      for (int blk = 0; blk < 30; ++blk) {
        for (int i = 0; i < 256; ++i) {
          const int t = 256 * blk + i;
          for (int ch = 0; ch < 4; ++ch) {
            // The two tones peak at 6000 + 2000 = 8000, about a quarter of full scale, so a sample
            // at either end of the 16-bit range cannot come from the input level. t runs on across
            // blocks, which keeps the tones continuous.
            mic[4 * i + ch] = static_cast<short>(6000.0 * std::sin(0.031 * t + ch) + 2000.0 * std::sin(0.21 * t));
          }
          for (int ch = 0; ch < 2; ++ch) ref[2 * i + ch] = static_cast<short>(8000.0 * std::sin(0.047 * t + ch));
        }
        // The second object gets its own copies, so whatever the first call does to its buffers
        // cannot reach it.
        std::vector<short> mic2 = mic, ref2 = ref;
        plain->ProcessOneBlock(mic.data(), a.data(), ref.data());
        sent->ProcessOneBlock(mic2.data(), b.data(), ref2.data());
        ASSERT_EQ(a, b) << "block " << blk;
        for (short v : b) ASSERT_TRUE(v > -32768 && v < 32767) << "block " << blk;
      }
    }
  }
}

TEST(MicArrayValues, KeywordRecordShorterThan48IsIgnored) {
  auto m = Make();
  matest::SetInt(m.get(), kMaEnableBF, 1);
  KWSInfo kw{};
  kw.Detected[0] = 1;
  kw.Score[0] = 10.0f;
  // One byte short of the 48 that are accepted further down; the contents are the same both times.
  int size = 47;
  m->SetValue(kMaKWSInfo, &kw, &size);
  std::vector<float> in(256 * 4, 0.0f), out(256 * 4);
  // Blocks of the next 14 whose selection state reads 1.
  auto selectedOf14 = [&]() {
    int selected = 0;
    for (int b = 0; b < 14; ++b) {
      m->ProcessOneBlock(in.data(), out.data(), nullptr);
      int st = 0, sz = 0;
      m->GetValue(kMaSensoryState, &st, &sz);
      // The state reads 1 in the block of the decision and 0 again afterwards, so the sum counts
      // decisions.
      selected += st;
    }
    return selected;
  };
  EXPECT_EQ(selectedOf14(), 0);
  size = 48;
  m->SetValue(kMaKWSInfo, &kw, &size);
  // The decision falls in the twelfth block: eleven blocks of window, then the choice. Fourteen
  // blocks include it, and the flag that stays set cannot open another window so soon, so the
  // count is exactly 1.
  EXPECT_EQ(selectedOf14(), 1);
}

// Runs a test inside a new temporary directory and removes it at the end. The working directory
// belongs to the whole process, so tests in parallel threads would disturb each other. Declare the
// guard before the processing object: the object is then destroyed first, while the directory
// still exists.
class CwdGuard {
 public:
  CwdGuard() {
    char buf[4096];
    old_ = getcwd(buf, sizeof(buf)) ? buf : ".";
    // mkdtemp writes the final name over the six X's, so this has to be a writable array.
    char tmpl[] = "/tmp/micarray_dumpXXXXXX";
    dir_ = mkdtemp(tmpl);
    EXPECT_EQ(chdir(dir_.c_str()), 0);
  }
  ~CwdGuard() {
    // Go back first, so that the process does not stand in the directory being removed.
    EXPECT_EQ(chdir(old_.c_str()), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }

 private:
  std::string old_, dir_;
};

// Reads headerless floats in the machine's own byte order. A file that does not open gives an
// empty vector, which then fails the comparison with the expected samples, and an incomplete word
// at the end is dropped.
std::vector<float> ReadFloats(const char* path) {
  std::vector<float> v;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return v;
  float x;
  while (std::fread(&x, 4, 1, f) == 1) v.push_back(x);
  std::fclose(f);
  return v;
}

TEST(MicArrayValues, FloatDumpsHoldInterleavedBlocks) {
  CwdGuard cwd;
  ASSERT_EQ(mkdir("d", 0755), 0);
  auto m = Make();
  matest::SetInt(m.get(), kMaEnableBF, 1);
  const char* bad[] = {"../", "d/../../", "a\nb/"};
  for (const char* p : bad) {
    // The count includes the terminator, because a path without one inside its record is ignored,
    // as the size of 2 below shows.
    int size = static_cast<int>(std::strlen(p)) + 1;
    m->SetValue(kMaDumpPath, const_cast<char*>(p), &size);
  }
  char path[] = "d/";
  int size = 2;  // no terminator inside the record: ignored
  m->SetValue(kMaDumpPath, path, &size);
  size = 3;
  m->SetValue(kMaDumpPath, path, &size);
  // The value set here also appears in the file names, as in Dump_In_1.pcm. It is set before the
  // first block, so the files begin with block 0.
  matest::SetInt(m.get(), kMaDumpID, 1);
  std::vector<float> in(256 * 4), ref(256 * 2), out(256 * 4);
  std::vector<float> allIn, allRef, allOut;
  for (int b = 0; b < 3; ++b) {
    // The ramp repeats every 97 samples and shifts by one per block, so neighbouring channels and
    // successive blocks differ and a wrong interleaving would show.
    for (size_t i = 0; i < in.size(); ++i) in[i] = 0.25f + 0.001f * static_cast<float>((i + b) % 97);
    for (size_t i = 0; i < ref.size(); ++i) ref[i] = -0.5f + 0.002f * static_cast<float>((i + b) % 53);
    // Inputs are collected before the call and outputs after it, so the files are compared with
    // what was really handed over and returned.
    allIn.insert(allIn.end(), in.begin(), in.end());
    allRef.insert(allRef.end(), ref.begin(), ref.end());
    m->ProcessOneBlock(in.data(), out.data(), ref.data());
    allOut.insert(allOut.end(), out.begin(), out.end());
  }
  // The object still exists and is still dumping, so each block's samples must have reached the
  // file by the time the call returns. The comparison is exact: 3 * 256 * 4 = 3072 floats here.
  EXPECT_EQ(ReadFloats("d/Dump_In_1.pcm"), allIn);
  EXPECT_EQ(ReadFloats("d/Dump_Spk_1.pcm"), allRef);
  EXPECT_EQ(ReadFloats("d/Dump_Out_1.pcm"), allOut);
  struct stat st;
  EXPECT_NE(stat("data", &st), 0);  // the default directory was never used
  // Switching off stops the writing.
  matest::SetInt(m.get(), kMaDumpID, 0);
  m->ProcessOneBlock(in.data(), out.data(), ref.data());
  EXPECT_EQ(ReadFloats("d/Dump_In_1.pcm").size(), allIn.size());
}

TEST(MicArrayValues, DumpNameOfMoreThanThirtyCharactersIsTheDirectoryAlone) {
  // "Dump_In_1.pcm" has 13 characters, "Dump_Spk_1.pcm" and "Dump_Out_1.pcm"
  // 14: a name that would pass 30 characters is the directory itself, which
  // does not open as a file.
  struct Case {
    int dirLen;  // including the closing '/'
    bool in, spk, out;
  };
  // Thirty characters still fit. 16 + 14 = 30 lets all three names through; 17 + 13 = 30 passes
  // for the input file while 17 + 14 = 31 does not; 18 + 13 = 31 stops even the shortest.
  const Case cases[] = {{16, true, true, true}, {17, true, false, false}, {18, false, false, false}};
  for (const Case& c : cases) {
    CwdGuard cwd;
    // One character less than dirLen, as the closing slash is appended after mkdir and counts
    // towards the name.
    std::string dir(static_cast<size_t>(c.dirLen - 1), 'd');
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    dir += '/';
    auto m = Make();
    int size = static_cast<int>(dir.size()) + 1;
    m->SetValue(kMaDumpPath, const_cast<char*>(dir.c_str()), &size);
    matest::SetInt(m.get(), kMaDumpID, 1);
    std::vector<float> in(256 * 4, 0.1f), ref(256 * 2, 0.1f), out(256 * 4);
    for (int b = 0; b < 2; ++b) m->ProcessOneBlock(in.data(), out.data(), ref.data());
    const struct {
      const char* name;
      bool want;
      // Two blocks of 256 samples at 4 bytes each: 8192 bytes for four channels, 4096 for the two
      // references.
      long bytes;
    } files[] = {{"Dump_In_1.pcm", c.in, 2 * 256 * 4 * 4},
                 {"Dump_Spk_1.pcm", c.spk, 2 * 256 * 2 * 4},
                 {"Dump_Out_1.pcm", c.out, 2 * 256 * 4 * 4}};
    for (const auto& f : files) {
      struct stat st;
      const std::string path = dir + f.name;
      const bool exists = stat(path.c_str(), &st) == 0;
      EXPECT_EQ(exists, f.want) << c.dirLen << " " << f.name;
      // st is filled in just when stat succeeds, so the length is checked for existing files
      // alone.
      if (exists) {
        EXPECT_EQ(static_cast<long>(st.st_size), f.bytes) << c.dirLen << " " << f.name;
      }
    }
  }
}

}  // namespace
