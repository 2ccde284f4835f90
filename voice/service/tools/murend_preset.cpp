// murend_preset SOURCE.txt OUT.dat: builds a preset file (parameter pool) from
// its readable source. See assets/murend_default.txt for the statements.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "MicArrayLtMergeAPI.h"
#include "ParamParser.h"
#include "toolargs/ToolArgs.h"
#include "toolargs/ToolFiles.h"

namespace {
// One record of the pool as gathered from the source: later int and float lines add words to the
// newest record, so its length is known only once the source is read.
struct Record {
  uint32_t id;
  std::vector<uint32_t> words;
};

// Shifting sends the low byte out first whatever the host's byte order: 0x0102 is written as 02 01
// 00 00.
void PutLe32(std::vector<unsigned char>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<unsigned char>(v >> (8 * i)));
}

int Fail(const std::string& src, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: %s\n", src.c_str(), line, what.c_str());
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  static const char kUsage[] = "usage: murend_preset SOURCE.txt OUT.dat\n";
  if (!toolargs::StartTool("murend_preset")) return 1;
  if (const int status = toolargs::PositionalOnly(argc, argv, kUsage, 2, 2); status >= 0) return status;
  const std::string src = argv[1];
  std::vector<unsigned char> bytes;
  if (!toolargs::ReadWhole("murend_preset", src.c_str(), &bytes)) return 1;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  uint32_t module = 0, control = 0;
  std::vector<Record> records;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    const size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    std::istringstream ss(text);
    std::string key;
    if (!(ss >> key)) continue;
    std::string value;
    std::vector<std::string> values;
    while (ss >> value) values.push_back(value);
    if (key == "module" || key == "control" || key == "record") {
      char* end = nullptr;
      errno = 0;
      // Base 0 takes decimal, 0x hexadecimal and leading-zero octal, so 010 reads as 8. With a
      // wrong count end stays null, so the test below must look at the count before it reads *end.
      const unsigned long v = values.size() == 1 ? std::strtoul(values[0].c_str(), &end, 0) : 0;
      if (values.size() != 1 || *end || errno || v > UINT32_MAX) return Fail(src, line, "one unsigned number expected");
      if (key == "module") module = static_cast<uint32_t>(v);
      if (key == "control") control = static_cast<uint32_t>(v);
      if (key == "record") records.push_back({static_cast<uint32_t>(v), {}});
    } else if (key == "int" || key == "float") {
      if (records.empty()) return Fail(src, line, "value outside a record");
      if (values.empty()) return Fail(src, line, "no value");
      for (const std::string& v : values) {
        char* end = nullptr;
        errno = 0;
        uint32_t word = 0;
        if (key == "int") {
          const long long n = std::strtoll(v.c_str(), &end, 0);
          if (*end || errno || n < INT32_MIN || n > INT32_MAX) return Fail(src, line, "bad int " + v);
          // A negative number keeps its two's complement bits: -1 becomes FFFFFFFF.
          word = static_cast<uint32_t>(static_cast<int32_t>(n));
        } else {
          const float f = std::strtof(v.c_str(), &end);
          if (*end || errno) return Fail(src, line, "bad float " + v);
          // Copies the bits instead of converting the number: 1.0 is stored as 3F800000, where a
          // cast would give 1.
          std::memcpy(&word, &f, sizeof word);
        }
        records.back().words.push_back(word);
      }
    } else {
      return Fail(src, line, "unknown statement " + key);
    }
  }
  if (module > 0xFF || control > 0xFF) return Fail(src, 0, "module and control are 8-bit fields");
  // The empty test comes first because the others read records[0]; 200 bytes are 50 words.
  if (records.empty() || records[0].id != 0 || records[0].words.size() * 4 != sizeof(MicArrayLtInitParamHost)) {
    return Fail(src, 0, "the first record must be record 0 of 200 bytes");
  }

  std::vector<unsigned char> body;
  for (const Record& r : records) {
    PutLe32(&body, r.id);
    // The length counts the words alone, not the id and length before them: record 0 says 200 and
    // takes 208 bytes.
    PutLe32(&body, static_cast<uint32_t>(r.words.size() * 4));
    for (uint32_t w : r.words) PutLe32(&body, w);
  }
  std::vector<unsigned char> pool;
  // Module fills the low byte and control the next, which the 8-bit check above keeps from
  // overlapping: module 2 and control 1 give 0x0102.
  PutLe32(&pool, module | (control << 8));
  // The header's own 16 bytes are not counted: with record 0 alone this is 208 and the file has
  // 224 bytes.
  PutLe32(&pool, static_cast<uint32_t>(body.size()));
  PutLe32(&pool, 0);
  PutLe32(&pool, 0);
  pool.insert(pool.end(), body.begin(), body.end());
  // Ties the four words written above to the header size in kParamCtrlBytes; a change of that
  // constant stops the build here.
  static_assert(kParamCtrlBytes == 16, "pool header");

  return toolargs::WriteWhole("murend_preset", argv[2], pool.data(), pool.size()) ? 0 : 1;
}
