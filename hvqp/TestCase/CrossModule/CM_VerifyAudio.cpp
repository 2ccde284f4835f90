// The audio verifier: the audio driver's table of periods (pts in 90 kHz
// ticks, a CRC of each period's samples) against its golden table, matched
// by pts.
#include <functional>
#include <vector>

#include "CM_DumpVerify.h"

int convert_to_data(const std::string& line, HVQP_CROSS_MODULE_CHECK_T& row) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (fields.size() < 7) {
    size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (fields.size() < 7) return 1;
  int32_t v[7];
  for (int i = 0; i < 7; ++i) {
    const std::string& f = fields[static_cast<size_t>(i)];
    if (i == 6 && f.find_first_not_of(" \t\r") == std::string::npos) {
      v[i] = 0;  // "...,pts," : the driver left the buffer delay out
      continue;
    }
    // the seventh field may run on to further fields of a longer row
    if (!CM_Parse_Int(f, v[i])) return 1;
  }
  row = {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
  return 0;
}

int read_next_row(HVQP_CROSS_MODULE_CHECK_T& row, FILE* f) {
  std::string line;
  bool overlong = false;
  if (!CM_Table_Line(f, line, kAudioLineMax, &overlong)) return 1;
  if (overlong) return 1;
  return convert_to_data(line, row);
}

int checking_data(const HVQP_CROSS_MODULE_CHECK_T& g, const HVQP_CROSS_MODULE_CHECK_T& d,
                  CM_Verify_Result& result, CM_Row_Lines* lines) {
  int diffs = 0;
  const struct {
    int idx;
    int32_t gv, dv;
  } checks[] = {{4, g.crc, d.crc}, {2, g.sampleRate, d.sampleRate}, {3, g.channels, d.channels}};
  for (const auto& c : checks) {
    if (c.gv == c.dv) continue;
    result.addFailField(g.frame, c.idx, CM_Hex(c.gv), CM_Hex(c.dv));
    ++diffs;
  }
  if (diffs && (!lines || lines->Show())) {
    puts("[Cross Module][Audio] data no matched");
    puts("frame, misc, rate, channel, crc, pts");
    printf("%d, %d, %d, %d, %d, %d\n", g.frame, g.counter90k, g.sampleRate, g.channels, g.crc, g.pts);
    printf("%d, %d, %d, %d, %d, %d\n", d.frame, d.counter90k, d.sampleRate, d.channels, d.crc, d.pts);
  }
  return diffs;
}

CM_Audio_Reader::CM_Audio_Reader(const std::string& path, bool dump) : CM_Row_Reader(path, dump, kAudioLineMax, true) {
  std::string title;
  if (Opened()) CM_Table_Line(File(), title, kAudioLineMax);
}

int CM_Audio_Reader::Parse(const std::string& line, bool, std::string& why) {
  if (convert_to_data(line, next_) == 0) return 1;
  why = "not seven integers";
  return -1;
}

namespace {

// Audio's skip rules (rows passed over, not compared), the same in each
// table:
//   golden | the first second: rows up to the first | the output starts and
//          | with pts 90000 or more, that one too   | fills its buffers there
//   golden | pts-0 rows after it                    | periods the driver did not stamp
//   dump   | the first second, as for the golden    | likewise
//   dump   | pts-0 rows after it                    | likewise
// Every other dump row is compared, or, passed over by the resynchronisation
// on pts, counts as not compared.
class AudioZone {
 public:
  bool operator()(const HVQP_CROSS_MODULE_CHECK_T& row) {
    if (settled_) return row.pts == 0;
    settled_ = row.pts >= 90000;
    return true;
  }
  bool Settled() const { return settled_; }

 private:
  bool settled_ = false;
};

}  // namespace

CM_Verify_Result Verify_Audio(const std::string& golden, const std::string& dump) {
  CM_Verify_Result r(MODULE_AUDIO);
  CM_Row_Lines lines("Audio");
  r.columnNames = {"frame_no", "90k_counter", "sample_rate", "channel_no", "pcm_data_crc", "pts"};
  CM_Audio_Reader g(golden, false);
  if (!g.Opened()) {
    puts("[Cross Module][Audio] hvqp open golden file failed");
    r.addVerifyStatus(CM_STATUS_NO_GOLDEN);
    return r;
  }
  CM_Audio_Reader d(dump, true);
  if (!d.Opened()) {
    puts("[Cross Module][Audio] hvqp open test file failed");
    r.addVerifyStatus(CM_STATUS_NO_DUMP);
    return r;
  }
  AudioZone gZone, dZone;
  g.zone = std::ref(gZone);
  d.zone = std::ref(dZone);
  puts("[Cross Module][Audio] skip first row");
  puts("[Cross Module][Audio] skip first 1000ms golden data");
  while (!gZone.Settled() && g.Next()) {
  }
  puts("[Cross Module][Audio] skip first 1000ms test data");
  while (!dZone.Settled() && d.Next()) {
  }
  printf("[Cross Module][Audio] skip first 1000ms data End %d,%d!!!\n", g.Row().pts, d.Row().pts);

  int compared = 0, errorRows = 0;
  while (g.Next() && d.Next()) {
    bool more = true;
    while (more && g.PassedOver()) more = g.Next();
    while (more && d.PassedOver()) more = d.Next();
    // Resynchronise on the pts; a table that ends here leaves nothing in
    // step to compare.
    while (more && g.Row().pts != d.Row().pts) {
      if (g.Row().pts > d.Row().pts) {
        more = d.Next();
        if (more && lines.Show()) printf("[Cross Module][Audio] resync test PTS %d\n", d.Row().pts);
      } else {
        more = g.Next();
        if (more && lines.Show()) printf("[Cross Module][Audio] resync golden PTS %d\n", g.Row().pts);
      }
    }
    if (!more) break;
    if (checking_data(g.Row(), d.Row(), r, &lines) > 0) ++errorRows;
    ++compared;
  }
  r.putVerifyFrameCount(compared);
  // The rows passed over where the comparison met them (the first second
  // and pts-0 rows), before the rest of the tables is read.
  const int gSkipped = g.Account().passedOver, dSkipped = d.Account().passedOver;
  const CM_Coverage coverage = CM_Read_Out(compared, g, d);

  if (errorRows > 0) {
    printf("[Cross Module][Audio] Audio Test Failed, err_count %d\n", errorRows);
    r.addVerifyStatus(CM_STATUS_AUDIO_FAILED);
  } else if (coverage.golden.badRow != 0 || coverage.dump.badRow != 0) {
    const bool inGolden = coverage.golden.badRow != 0;
    printf("[Cross Module][Audio] Audio Test Failed, %s unreadable at row %d\n", inGolden ? "golden" : "dump",
           inGolden ? coverage.golden.badRow : coverage.dump.badRow);
    r.addVerifyStatus(CM_STATUS_AUDIO_FAILED);
  } else if (gSkipped <= 10 || dSkipped <= 10) {
    printf("[Cross Module][Audio] Audio Test Failed, dump data too small (%d,%d)\n", dSkipped, gSkipped);
    r.addVerifyStatus(CM_STATUS_AUDIO_FAILED);
  } else if (!CM_Covered(coverage)) {
    // Rows of either table left out beyond what re-alignment skips: a dump
    // cut short, or one that runs on past its golden table.
    printf("[Cross Module][Audio] Audio Test Failed, checkcount too small %d\n", compared);
    r.addVerifyStatus(CM_STATUS_AUDIO_FAILED);
  } else {
    puts("[Cross Module][Audio] Audio Test Passed");
  }
  CM_Judge_Tables(r, "Audio", coverage);
  return r;
}
