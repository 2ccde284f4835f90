// AV-sync fetchers (record counts, drop rows, skip zones) and the analysis
// (tolerance boundaries against a closed-form reference, look-back, offset,
// the index-100 rule, markers that cannot be measured).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "CM_AVsync.h"
#include "CM_DumpTableWriter.h"
#include "CM_Sandbox.h"

namespace {

const std::string kGreen = "\x1b[1;32m", kDarkRed = "\x1b[0;32;31m";

class CMAVsync : public ::testing::Test {
 protected:
  std::string P(const char* name) { return box.Root() + "/" + name; }
  CM_Sandbox box;
};

std::string Hex(unsigned v) {
  char b[16];
  snprintf(b, sizeof b, "%x", v);
  return b;
}

TEST_F(CMAVsync, VideoOutputFetchKeepsEveryRowDropsIncluded) {
  DumpTableWriter w(MODULE_VO);
  for (int i = 0; i < 6; ++i) {
    if (i == 3) {
      w.Drop();
      continue;
    }
    std::vector<long long> r(27, 0);
    r[0] = i;
    r[2] = 0xa000 + i;
    r[8] = 1500 * i;
    r[26] = 0x2000 + i;
    w.Nums(r);
  }
  AV_Sync_Info vo = Fetch_AVsync_Info_VO(w.To(P("vo")));
  EXPECT_EQ(vo.moduleType, MODULE_VO);
  ASSERT_EQ(vo.avFields.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    const AV_Sync_Field& f = vo.avFields[static_cast<size_t>(i)];
    if (i == 3) {
      EXPECT_EQ(f.frameNo, -1);
      EXPECT_EQ(f.pts, 0xffffffffu);
      EXPECT_EQ(f.crc, "ffffffff");
      EXPECT_EQ(f.time_90k, 0xffffffffu);
      continue;
    }
    EXPECT_EQ(f.frameNo, i);
    EXPECT_EQ(f.pts, 1500u * i);
    EXPECT_EQ(f.crc, Hex(0x2000 + i));
    EXPECT_EQ(f.crcPanel, "-");
    EXPECT_EQ(f.time_90k, 0xa000u + i);
  }
  EXPECT_TRUE(Fetch_AVsync_Info_VO(P("none")).avFields.empty());
}

TEST_F(CMAVsync, ScalerFetchSkipsDropRowsAndReadsTheCounterInHex) {
  DumpTableWriter w(MODULE_SCALER);
  for (int i = 0; i < 8; ++i) {
    if (i == 5) {
      w.Drop();
      continue;
    }
    std::vector<long long> r(22, 0);
    r[0] = i;
    r[1] = 0xabc0 + i;
    r[4] = 0x1e820000 + i;
    r[18] = 0x4830d120 + i;
    r[20] = 60000;
    w.Nums(r);
  }
  AV_Sync_Info s = Fetch_AVsync_Info_Scaler(w.To(P("sc")));
  ASSERT_EQ(s.avFields.size(), 7u);
  for (size_t k = 0; k < 7; ++k) {
    const int i = k < 5 ? static_cast<int>(k) : static_cast<int>(k) + 1;
    EXPECT_EQ(s.avFields[k].frameNo, i);
    EXPECT_EQ(s.avFields[k].pts, 0u);
    EXPECT_EQ(s.avFields[k].crc, Hex(0x1e820000 + i));
    EXPECT_EQ(s.avFields[k].crcPanel, Hex(0x4830d120 + i));
    EXPECT_EQ(s.avFields[k].time_90k, 0xabc0u + i);
  }
  EXPECT_TRUE(Fetch_AVsync_Info_Scaler(P("none")).avFields.empty());
}

TEST_F(CMAVsync, AudioFetchPassesOverTheFirst300Ms) {
  DumpTableWriter w(MODULE_AUDIO);
  for (int i = 0; i < 30; ++i) {
    w.Nums({i, 100 + i, 48000, 2, 2000000 + i, i == 16 ? 0 : i * 2000LL, 9});
  }
  AV_Sync_Info a = Fetch_AVsync_Info_Audio(w.To(P("au")));
  // the first row at 27000 ticks or more (row 14) is passed over, row 16 has
  // pts 0
  std::vector<int> frames;
  for (const AV_Sync_Field& f : a.avFields) frames.push_back(f.frameNo);
  std::vector<int> expect;
  for (int i = 15; i < 30; ++i)
    if (i != 16) expect.push_back(i);
  EXPECT_EQ(frames, expect);
  EXPECT_EQ(a.avFields[0].crc, "2000015");
  EXPECT_EQ(a.avFields[0].crcPanel, "-");
  EXPECT_EQ(a.avFields[0].time_90k, 115u);
  EXPECT_EQ(a.avFields[0].buf_delay, 9u);
  EXPECT_TRUE(Fetch_AVsync_Info_Audio(P("none")).avFields.empty());
}

// Each fetcher says how its list ended and keeps it with the list: at the
// clean end of the dump, or at the first row it could not read (what
// follows is not in the list), and the analysis then measures nothing.
TEST_F(CMAVsync, EveryFetcherSaysHowItsListEnded) {
  std::vector<long long> vo(27, 0), sc(22, 0);
  sc[20] = 25000;
  const struct {
    const char* module;
    MODULE_TYPE m;
    std::function<AV_Sync_Info(const std::string&)> fetch;
    std::function<void(DumpTableWriter&, int)> row;
  } fetchers[] = {
      {"VO", MODULE_VO, Fetch_AVsync_Info_VO, [&](DumpTableWriter& w, int i) { vo[0] = i; w.Nums(vo); }},
      {"Scaler", MODULE_SCALER, Fetch_AVsync_Info_Scaler, [&](DumpTableWriter& w, int i) { sc[0] = i; w.Nums(sc); }},
      {"Audio", MODULE_AUDIO, Fetch_AVsync_Info_Audio,
       [](DumpTableWriter& w, int i) { w.Nums({i, 1000 + 3840LL * i, 48000, 2, 5, 3840LL * i, 900}); }},
  };
  for (const auto& f : fetchers) {
    for (const char* stray : {"", "[drv] paused"}) {
      SCOPED_TRACE(std::string(f.module) + " \"" + stray + "\"");
      DumpTableWriter w(f.m);
      for (int i = 0; i < 30; ++i) {
        if (i == 20 && *stray != '\0') w.Raw(stray);
        f.row(w, i);
      }
      const std::string path = w.To(P("dump"));
      ::testing::internal::CaptureStdout();
      const AV_Sync_Info list = f.fetch(path);
      const std::string said = ::testing::internal::GetCapturedStdout();
      std::ostringstream analysis;
      if (*stray == '\0') {
        EXPECT_EQ(list.unreadRow, 0);
        EXPECT_NE(said.find("[hvqp] AVsync: " + std::string(f.module) + " dump " + path + " read to its end, 30 rows, "),
                  std::string::npos)
            << said;
        continue;
      }
      EXPECT_EQ(list.unreadRow, 21);  // rows counted from the first after the title
      EXPECT_NE(said.find("[hvqp] AVsync: " + std::string(f.module) + " dump " + path + " unreadable at row 21 ("),
                std::string::npos)
          << said;
      for (const AV_Sync_Field& s : list.avFields) EXPECT_LT(s.frameNo, 20);
      AV_Sync_Info none[] = {AV_Sync_Info(MODULE_VO), AV_Sync_Info(MODULE_SCALER), AV_Sync_Info(MODULE_AUDIO)};
      AV_Sync_Info* lists[] = {&none[0], &none[1], &none[2]};
      AV_Sync_Info copy = list;
      lists[f.m == MODULE_VO ? 0 : f.m == MODULE_SCALER ? 1 : 2] = &copy;
      EXPECT_EQ(Print_AVsync_Anayze_Result(lists[0], lists[1], lists[2], analysis), 1);
      EXPECT_NE(analysis.str().find(std::string(f.module) + " dump not read whole (row 21: " + list.unreadWhy +
                                    "): not analysed"),
                std::string::npos)
          << analysis.str();
    }
  }
}

// ---- Analysis ----------------------------------------------------------------------

// TimeDiff in milliseconds: the tick sum in 32 bits with wrap, taken as
// signed, divided by 90 towards zero, plus the offset.
int64_t RefTimeDiff(uint32_t apts, uint32_t v, uint32_t t, uint32_t at, uint32_t bd, int offset) {
  int64_t x = (static_cast<int64_t>(apts) - v + t - at - bd) % 4294967296LL;
  if (x < 0) x += 4294967296LL;
  if (x >= 2147483648LL) x -= 4294967296LL;
  return x / 90 + offset;
}

std::string Pad(int64_t v, int w) {
  std::string s = std::to_string(v);
  return std::string(s.size() < static_cast<size_t>(w) ? w - s.size() : 0, ' ') + s;
}

// The measured part of a row for a TimeDiff.
std::string Verdict(int64_t d) {
  if (d >= 1) {
    return "+" + Pad(d, 4) + "ms    " + (d <= 20 ? kGreen + std::string(11, ' ') + "PASS"
                                                 : kDarkRed + "FAIL(+" + Pad(d - 20, 3) + "ms)   ");
  }
  return " " + Pad(d, 4) + "ms    " + (d >= -30 ? kGreen + std::string(11, ' ') + "PASS"
                                                : kDarkRed + "FAIL: (" + Pad(d + 30, 3) + "ms)  ");
}

// One marker at scaler time t = 150000 on frame 50, the scaler's last of
// frames 0..50 (1800 ticks apart from 60000); the video output holds frames
// 0..59; the audio list 161 samples 1000 ticks apart with one beep, ending
// 10 samples after the scaler.
struct Scene {
  AV_Sync_Info vo{MODULE_VO}, scaler{MODULE_SCALER}, audio{MODULE_AUDIO};
  Scene(uint32_t voBase, uint32_t beepPts, uint32_t bufDelay, size_t beepAt = 150) {
    for (int k = 0; k <= 50; ++k) scaler.avFields.emplace_back(k, 0, "0", k == 50 ? "1e82234e" : "0", 60000u + 1800u * k);
    // The video output's counter on the scaler's clock: a frame shown at
    // both at once.
    for (int k = 0; k < 60; ++k) vo.avFields.emplace_back(k, voBase + 1500u * k, "0", "-", 60000u + 1800u * k);
    for (size_t k = 0; k <= 160; ++k)
      audio.avFields.emplace_back(static_cast<int>(k), 0u, k == beepAt ? "2000000" : "5", 1000u * k,
                                  k == beepAt ? bufDelay : 0u);
    audio.avFields[beepAt].pts = beepPts;
  }
  int Run(std::string* out) {
    std::ostringstream s;
    int r = Print_AVsync_Anayze_Result(&vo, &scaler, &audio, s);
    *out = s.str();
    return r;
  }
};

// The scaler's and the sound's 90k times moved by d, modulo 2^32.
void Shift(Scene& s, uint32_t d) {
  for (AV_Sync_Field& f : s.scaler.avFields) f.time_90k += d;
  for (AV_Sync_Field& f : s.audio.avFields) f.time_90k += d;
}

// Frames 51 to 59 at the scaler, as at the video output; then both lists
// (those asked for) numbered 0 to 59 again, a frame shown at both at once,
// and the sound as long as the longer.
void SecondSegment(Scene& s, bool vo, bool scaler) {
  for (uint32_t k = 51; k < 60; ++k) s.scaler.avFields.emplace_back(k, 0, "0", "0", 60000u + 1800u * k);
  for (uint32_t k = 0; k < 60; ++k) {
    const uint32_t t = 60000u + 1800u * (60 + k);
    if (vo) s.vo.avFields.emplace_back(k, 0u, "0", "-", t);
    if (scaler) s.scaler.avFields.emplace_back(k, 0, "0", "0", t);
  }
  const uint32_t end = 60000u + 1800u * (scaler ? 119 : 59);
  for (uint32_t k = 161; k * 1000u <= end; ++k) s.audio.avFields.emplace_back(k, 0u, "5", 1000u * k, 0u);
}

// Frames 51 to 58 at the scaler, as at the video output; then both lists
// numbered from 0 again at frame 59, its picture shown `again` times more
// (later, the same pts and CRCs) at the video output or at the scaler.
void LastFrameAgain(Scene& s, bool vo, int again) {
  for (uint32_t k = 51; k < 59; ++k) s.scaler.avFields.emplace_back(k, 0, "0", "0", 60000u + 1800u * k);
  s.scaler.avFields.emplace_back(0, 0, "3b", "3b", 60000u + 1800u * 59);
  AV_Sync_Field& last = s.vo.avFields.back();
  last.frameNo = 0;
  last.crc = "3b";
  AV_Sync_Info& l = vo ? s.vo : s.scaler;
  for (int k = 1; k <= again; ++k) {
    AV_Sync_Field f = l.avFields.back();
    f.time_90k += 1800;
    l.avFields.push_back(f);
  }
}

// A video list that stops more than 10 samples short of the other (by frame
// from their ends), a scaler or sound whose end lies more than the search
// window from the other's, or a scaler list without the marker of a marker
// picture at the video output, is not analysed; within them the markers
// are measured, and a loud sample that no marker's search reaches changes
// nothing.
TEST_F(CMAVsync, ListsThatStopShortOfOneAnotherAreNotAnalysed) {
  struct Case {
    const char* what;
    std::function<void(Scene&)> edit;
    std::string said;  // empty: measured
    int frame = 50;    // the marker's frame number
  } cases[] = {
      {"the video output 10 frames short", [](Scene& s) {
         for (int k = 0; k < 10; ++k) s.scaler.avFields.emplace_back(60 + k, 0, "0", "0", 160000);
       }, ""},
      {"the video output 11 frames short", [](Scene& s) {
         for (int k = 0; k < 11; ++k) s.scaler.avFields.emplace_back(60 + k, 0, "0", "0", 160000);
       }, "VO dump not read whole (ends at frame 59, 11 Scaler samples after it): not analysed"},
      {"the scaler 11 frames short", [](Scene& s) {
         for (int k = 0; k < 11; ++k) s.vo.avFields.emplace_back(60 + k, 0u, "0", "-", 0u);
         s.vo.avFields.emplace_back(-1, 0u, "0", "-", 0u);  // a dropped frame reaches none
       }, "Scaler dump not read whole (ends at frame 50, 20 VO samples after it): not analysed"},
      // The scene's sound ends at 160000, 10000 ticks after the scaler: the
      // two ends may lie up to the 45000-tick search window apart, either
      // way, the sound's where its last period is heard (its counter plus
      // its buffer delay).
      {"the sound ending a search window before the scaler", [](Scene& s) {
         s.scaler.avFields.emplace_back(51, 0, "0", "0", 205000u);
       }, ""},
      {"the sound ending a window and a tick before the scaler", [](Scene& s) {
         s.scaler.avFields.emplace_back(51, 0, "0", "0", 205001u);
       }, "Audio dump not read whole (ends at 90k time 160000, 45001 ticks before the Scaler's end at 205001): not analysed"},
      {"the scaler ending a search window before the sound", [](Scene& s) {
         s.audio.avFields.emplace_back(161, 0u, "5", 195000u, 0u);
       }, ""},
      {"the scaler ending a window and a tick before the sound", [](Scene& s) {
         s.audio.avFields.emplace_back(161, 0u, "5", 195001u, 0u);
       }, "Scaler dump not read whole (ends at 90k time 150000, 45001 ticks before the Audio's end at 195001): not analysed"},
      {"the sound's last counter a window and its buffer delay before the scaler's end", [](Scene& s) {
         s.audio.avFields.back().buf_delay = 18000;  // 200 ms
         s.scaler.avFields.emplace_back(51, 0, "0", "0", 160000u + 45000u + 18000u);
       }, ""},
      {"the sound heard past a window after the scaler's end by its buffer delay", [](Scene& s) {
         s.audio.avFields.emplace_back(161, 0u, "5", 195000u - 18000u + 1u, 18000u);
       }, "Scaler dump not read whole (ends at 90k time 150000, 45001 ticks before the Audio's end at 195001): not analysed"},
      {"the clock wrapping between the ends", [](Scene& s) {
         Shift(s, 4294967296u - 190000u);  // the sound ends at 2^32 - 30000
         s.scaler.avFields.emplace_back(51, 0, "0", "0", 15000u);
       }, ""},
      {"the clock wrapping between the ends, the scaler a tick later", [](Scene& s) {
         Shift(s, 4294967296u - 190000u);
         s.scaler.avFields.emplace_back(51, 0, "0", "0", 15001u);
       }, "Audio dump not read whole (ends at 90k time 4294937296, 45001 ticks before the Scaler's end at 15001): not analysed"},
      {"no sound beside more than 10 scaler samples", [](Scene& s) { s.audio.avFields.clear(); },
       "Audio dump not read whole (no 90k time, 51 Scaler samples after it): not analysed"},
      {"the numbering started again in both video lists", [](Scene& s) {
         for (int k = 0; k < 5; ++k) s.scaler.avFields.emplace_back(k, 0, "0", "0", 151800u + 1800u * k);
         for (int k = 0; k < 5; ++k) s.vo.avFields.emplace_back(k, 0u, "0", "-", 151800u + 1800u * k);
       }, ""},
      {"the video output cut in a numbering started again", [](Scene& s) {
         for (int k = 0; k < 5; ++k) s.scaler.avFields.emplace_back(k, 0, "0", "0", 151800u + 1800u * k);
         for (int k = 0; k < 5; ++k) s.vo.avFields.emplace_back(k, 0u, "0", "-", 151800u + 1800u * k);
         for (int k = 5; k < 16; ++k) s.scaler.avFields.emplace_back(k, 0, "0", "0", 151800u + 1800u * k);
         for (int k = 161; k <= 178; ++k) s.audio.avFields.emplace_back(k, 0u, "5", 1000u * k, 0u);
       }, "VO dump not read whole (ends at frame 4, 11 Scaler samples after it): not analysed"},
      // Frames 0 to 59 shown at both, then numbered 0 to 59 again: a list
      // that ends at the restart ends on the number the other ends on.
      {"both video lists numbered 0 to 59 twice", [](Scene& s) { SecondSegment(s, true, true); }, ""},
      {"the video output lacking the whole segment after the restart", [](Scene& s) {
         SecondSegment(s, false, true);
       }, "VO dump not read whole (ends at frame 59, 60 Scaler samples after it): not analysed"},
      {"the scaler lacking the whole segment after the restart", [](Scene& s) { SecondSegment(s, true, false); },
       "Scaler dump not read whole (ends at frame 59, 60 VO samples after it): not analysed"},
      {"a loud sample no marker measures", [](Scene& s) { s.audio.avFields[160].crc = "1000001"; }, ""},
      {"a marker picture at the video output that the scaler holds no marker for", [](Scene& s) {
         s.vo.avFields[10].crc = "1b184f64";  // 60000 ticks before the marker's: outside its window
       }, "Scaler dump not read whole (the VO marker picture of frame 10 is no Scaler marker's): not analysed"},
      {"a marker picture within half a second, 30 samples before the marker's frame", [](Scene& s) {
         s.vo.avFields[20].crc = "1b184f64";
       }, "Scaler dump not read whole (the VO marker picture of frame 20 is no Scaler marker's): not analysed"},
      {"a marker picture just after the marker's frame", [](Scene& s) { s.vo.avFields[51].crc = "1b184f64"; },
       "Scaler dump not read whole (the VO marker picture of frame 51 is no Scaler marker's): not analysed"},
      {"the marker's own picture, two samples long", [](Scene& s) {
         s.vo.avFields[50].crc = "1b184f64";
         s.vo.avFields[51].crc = "1b184f64";
       }, ""},
      {"a beep before the analysis's first audio sample", [](Scene& s) { s.audio.avFields[99].crc = "1000001"; }, ""},
      // The numbering starts again at the last frame, 59, and one list
      // shows that picture on 11 samples more: a picture shown again is one
      // run, so neither list ends short of the other.
      {"the video output showing its last frame, a frame 0, 11 times more", [](Scene& s) {
         LastFrameAgain(s, true, 11);
       }, ""},
      {"the scaler showing its last frame, a frame 0, 11 times more", [](Scene& s) {
         LastFrameAgain(s, false, 11);
       }, ""},
      // Both lists numbered from 1 again at sample 49 and again at the
      // marker's, 50: two pictures numbered 1 side by side, two runs; the
      // marker is measured on its own picture.
      {"a one-frame numbering from 1 beside the next one's frame 1, the marker's", [](Scene& s) {
         for (AV_Sync_Info* l : {&s.vo, &s.scaler}) {
           for (size_t k = 49; k < l->avFields.size(); ++k) l->avFields[k].frameNo = k == 49 ? 1 : static_cast<int>(k) - 49;
         }
         s.vo.avFields[50].crc = "1b184f64";
       }, "", 1},
  };
  for (const Case& c : cases) {
    Scene scene(9000, 9000 + 1500 * 50, 0);
    c.edit(scene);
    std::string out;
    const int result = scene.Run(&out);
    if (c.said.empty()) {
      EXPECT_EQ(result, 0) << c.what << "\n" << out;
      EXPECT_NE(out.find("frame " + Pad(c.frame, 7) + Verdict(0)), std::string::npos) << c.what << "\n" << out;
    } else {
      EXPECT_EQ(result, 1) << c.what;
      EXPECT_NE(out.find(c.said), std::string::npos) << c.what << "\n" << out;
      EXPECT_EQ(out.find("| "), std::string::npos) << c.what << "\n" << out;
    }
  }
}

TEST_F(CMAVsync, ToleranceBoundariesAgainstTheClosedForm) {
  struct Case {
    uint32_t voBase;
    int64_t ticks;  // beep pts - picture pts - buffer delay
    int offset;
    int64_t expectMs;
  } cases[] = {
      {9000, 1800, 0, 20},       {9000, 1890, 0, 21},     {9000, 1889, 0, 20},   {9000, -2700, 0, -30},
      {9000, -2790, 0, -31},     {9000, -2789, 0, -30},   {9000, 0, 0, 0},       {9000, 89, 0, 0},
      {9000, 90, 0, 1},          {9000, 2250, -10, 15},   {9000, 4500, -10, 40}, {0xFFFFF000u, 1800, 0, 20},
      {0xFFFFF000u, -2790, 0, -31},
  };
  for (const Case& c : cases) {
    gAVsyncOffsetMs = c.offset;
    const uint32_t v = c.voBase + 1500u * 50, bd = 33;
    const uint32_t beep = static_cast<uint32_t>(static_cast<int64_t>(v) + c.ticks + bd);
    Scene scene(c.voBase, beep, bd);
    const int64_t d = RefTimeDiff(beep, v, 150000, 150000, bd, c.offset);
    ASSERT_EQ(d, c.expectMs);
    std::string out;
    const int result = scene.Run(&out);
    EXPECT_NE(out.find("frame      50" + Verdict(d)), std::string::npos) << c.ticks << "\n" << out;
    EXPECT_EQ(result, (d > 20 || d < -30) ? 1 : 0) << c.ticks;
    EXPECT_NE(out.find("   1.0s"), std::string::npos);
  }
}

TEST_F(CMAVsync, MarkerPictureAmongTheTenBeforeIsUsed) {
  // Three frames earlier: 4500 ticks, 50 ms, beyond the +20 ms tolerance;
  // ten earlier: 15000 ticks, 166 ms.
  for (const auto& c : {std::make_pair(47, 50), std::make_pair(40, 166)}) {
    Scene scene(9000, 9000 + 1500 * 50, 0);
    scene.vo.avFields[static_cast<size_t>(c.first)].crc = "c5b6c53";
    std::string out;
    scene.Run(&out);
    EXPECT_NE(out.find("frame      50" + Verdict(c.second)), std::string::npos) << c.first << "\n" << out;
  }
  // Eleven before: out of reach, a marker picture no scaler marker is
  // measured on.
  Scene scene(9000, 9000 + 1500 * 50, 0);
  scene.vo.avFields[39].crc = "1b184f64";
  std::string out;
  EXPECT_EQ(scene.Run(&out), 1);
  EXPECT_NE(out.find("Scaler dump not read whole (the VO marker picture of frame 39 is no Scaler marker's)"),
            std::string::npos)
      << out;
}

TEST_F(CMAVsync, RowsPerMarkerAndDebugLines) {
  Scene scene(9000, 9000 + 1500 * 50, 0);
  scene.scaler.avFields.emplace_back(51, 0, "0", "123", 151500);
  scene.scaler.avFields.emplace_back(52, 0, "0", "4830d127", 153000);
  gDebugLevel = 1;
  std::string out;
  scene.Run(&out);
  EXPECT_NE(out.find("   1| "), std::string::npos);
  EXPECT_NE(out.find("   2| "), std::string::npos);
  EXPECT_EQ(out.find("   3| "), std::string::npos);
  EXPECT_NE(out.find("       [Scaler] frame    52"), std::string::npos);
  EXPECT_NE(out.find("       [VO]     frame    52"), std::string::npos);
  EXPECT_NE(out.find("       [Audio]  frame   150"), std::string::npos);
}

TEST_F(CMAVsync, UnmeasurableMarkersAreNoData) {
  struct Case {
    const char* what;
    std::function<void(Scene&)> edit;
  } cases[] = {
      {"fewer than ten samples before the picture", [](Scene& s) { s.vo.avFields.erase(s.vo.avFields.begin(), s.vo.avFields.begin() + 41); }},
      {"no picture of the marker's frame", [](Scene& s) { s.vo.avFields.erase(s.vo.avFields.begin() + 50, s.vo.avFields.end()); }},
      // A scaler list of its last ten samples, which an empty or short list
      // still covers.
      {"no video-output samples", [](Scene& s) {
         s.scaler.avFields.erase(s.scaler.avFields.begin(), s.scaler.avFields.begin() + 41);
         s.vo.avFields.clear();
       }},
      {"an audio list of 100 samples", [](Scene& s) {
         s.scaler.avFields.erase(s.scaler.avFields.begin(), s.scaler.avFields.begin() + 41);
         s.audio.avFields.erase(s.audio.avFields.begin() + 100, s.audio.avFields.end());
         s.audio.avFields.back().time_90k = 150000;  // ending with the scaler
       }},
      {"no audio samples", [](Scene& s) {
         s.scaler.avFields.erase(s.scaler.avFields.begin(), s.scaler.avFields.begin() + 41);
         s.audio.avFields.clear();
       }},
      {"the only beep before index 100", [](Scene& s) {
         s.audio.avFields[150].crc = "5";
         s.audio.avFields[99].crc = "2000000";
       }},
  };
  for (const Case& c : cases) {
    Scene scene(9000, 9000 + 1500 * 50, 0);
    c.edit(scene);
    std::string out;
    EXPECT_EQ(scene.Run(&out), 1) << c.what;
    EXPECT_NE(out.find("frame      50    -ms    " + kDarkRed + std::string(8, ' ') + "no data"), std::string::npos)
        << c.what << "\n" << out;
  }
  // no marker at all: no row, a line saying so, and a failure
  AV_Sync_Info none(MODULE_SCALER);
  std::ostringstream s;
  EXPECT_EQ(Print_AVsync_Anayze_Result(nullptr, &none, nullptr, s), 1);
  EXPECT_EQ(s.str().find("| "), std::string::npos);
  EXPECT_NE(s.str().find(kDarkRed + "no marker measured"), std::string::npos) << s.str();
  EXPECT_NE(s.str().find("+:audio ahead  -:audio delay"), std::string::npos);
}

TEST_F(CMAVsync, BeepSearchWindowFromIndex100) {
  AV_Sync_Info a(MODULE_AUDIO);
  for (uint32_t k = 0; k < 300; ++k) a.avFields.emplace_back(0, 0u, k % 20 == 0 ? "1000001" : "1000000", 1000u * k, 0u);
  // plain reference: the first k >= 100 inside [t - w, t + w) with a loud
  // crc; times rise, so the search window is that range
  auto ref = [&](uint32_t t, uint32_t w) {
    if (t < w) return 0;  // t - w wraps above every time
    for (size_t k = 100; k < a.avFields.size(); ++k) {
      const uint32_t x = a.avFields[k].time_90k;
      if (x >= t - w && x < t + w && a.avFields[k].crc == "1000001") return static_cast<int>(k);
    }
    return 0;
  };
  const uint32_t cases[][2] = {{150000, 45000}, {100000, 45000}, {40000, 45000}, {30000, 1000},
                               {205500, 500},   {299000, 45000}, {400000, 45000}, {101000, 0}};
  for (const auto& c : cases) EXPECT_EQ(AVsync_Find_Audio_Frame_By_Time(c[0], c[1], &a), ref(c[0], c[1])) << c[0];
  EXPECT_EQ(AVsync_Find_Audio_Frame_By_Time(150000, 45000, nullptr), 0);
}

// ---- Bounded cost ------------------------------------------------------------------

// A dump just past what a list keeps, for each fetcher, under a bound of a
// thousand samples (the sandbox's slow program reads 300 MB under the real
// one).
TEST_F(CMAVsync, AFetchOfADumpPastTheBoundKeepsTheBoundCountsTheRestAndFails) {
  CM_Set_AVsync_Sample_Bound(1000);
  CM_Expect_AVsync_Fetch_Bounded(box.Root(), 0, false);
}

}  // namespace
