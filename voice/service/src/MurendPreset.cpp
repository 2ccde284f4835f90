#include "MurendPreset.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MicArrayRecordRules.h"
#include "PrtLog.h"
#include "SafeFile.h"

const char MyPresetFileName[29] = "/vendor/corvane/murend.dat";

MurendPreset::MurendPreset(const HostSettings& settings, PRTLOG* log) : settings_(settings), log_(log) {}

MurendPreset::~MurendPreset() {
  DeleteObject();
  delete pp;
  std::free(PresetPool);
}

MurendPreset::ReadResult MurendPreset::ReadPresetFile(bool logged) {
  // Quiet reading drops the two messages of an ordinary read; refusals are
  // logged either way.
  PRTLOG* log = logged ? log_ : nullptr;
  // Never through a link, never a FIFO (its open would hang start-up), and
  // only a regular file: a directory would report a length of LONG_MAX.
  const SafeOpen opened = OpenServiceFile(settings_.preset_file.c_str(), "rb");
  FILE* f = opened.file;
  if (!f) {
    if (log_ && opened.refused) log_->Refusal("preset file refused: %s\n", opened.refused);
    if (log) log->LOG("Open preset file failed. \n");
    return kNotOpened;
  }
  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  std::rewind(f);
  // The file's length sizes an allocation: refuse what no preset needs.
  if (length < 0 || length > kPresetFileCap) {
    if (log_) log_->Refusal("preset file of %ld bytes refused\n", length);
    std::fclose(f);
    return kRefused;
  }
  std::free(PresetPool);
  PresetBytes = 0;
  PresetPool = static_cast<UCHAR*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1u));
  if (!PresetPool) {
    if (log_) log_->LOG("malloc fail\n");
    std::fclose(f);
    return kRefused;
  }
  if (log) log->LOG("Open file success. \n");
  // The file may have shrunk since its length was taken: only the bytes read
  // count.
  PresetBytes = static_cast<UINT>(std::fread(PresetPool, 1, static_cast<size_t>(length), f));
  std::fclose(f);
  return kRead;
}

int MurendPreset::Create_File() { return ReadPresetFile(true) == kRead ? 1 : 0; }

int MurendPreset::CreateMicProcess() {
  const ReadResult read = ReadPresetFile(false);
  if (read == kNotOpened) {
    std::printf("Open preset file failed. ");
    std::fflush(stdout);
  }
  if (read != kRead) return 0;
  const int made = CreateObject();
  if (!made) {
    std::free(PresetPool);
    PresetPool = nullptr;
    PresetBytes = 0;
    // The parser points into the pool just freed.
    delete pp;
    pp = nullptr;
    DeleteObject();
    std::printf("CreateObject fail!");
    std::fflush(stdout);
  }
  return made;
}

void MurendPreset::DeleteObject() {
  delete pObj;
  pObj = nullptr;
}

void MurendPreset::LogFirstRecordRefusal() {
  // The object gives no reason: the words the host knows the bounds of are
  // named with their value, anything else with the record's main words.
  const MicArrayLtInitParamHost& ip = InitParam;
  float v = 0.0f;
  if (ip.MicArrayLtVersion > 1) {
    log_->Refusal("preset first record refused: MicArrayLtVersion %u\n", ip.MicArrayLtVersion);
  } else if (ip.ProcessMicNum_1 > 4) {
    log_->Refusal("preset first record refused: ProcessMicNum_1 %u\n", ip.ProcessMicNum_1);
  } else if (ip.ProcessSpkNum_1 > 2) {
    log_->Refusal("preset first record refused: ProcessSpkNum_1 %u\n", ip.ProcessSpkNum_1);
  } else if (const char* word = DERVBCLtFloatWordRefused(ip.DervbCPara, &v)) {
    log_->Refusal("preset first record refused: %s %g\n", word, static_cast<double>(v));
  } else {
    log_->Refusal("preset first record refused by the processing object (version %u, microphones %u, references %u, "
                  "configuration and dereverberation words as logged)\n",
                  ip.MicArrayLtVersion, ip.ProcessMicNum_1, ip.ProcessSpkNum_1);
  }
}

int MurendPreset::CreateObject() {
  delete pp;
  pp = CreateParamParser(1, log_);
  if (log_) log_->LOG("CreateParamParser\n");
  if (pp && PresetPool) {
    pp->Init(PARAMMODULE_QVD_MICARRAYLT, PresetPool, sizeof ParamPool, 1);
    pp->SetPoolBytes(PresetBytes);
  }
  if (log_) log_->LOG("Init\n");

  UINT cmd = PARAM_CTRL_READY, id = 0, size = 0;
  PUINT pBuf = nullptr;
  PPSTATUS st = pp ? pp->GetParam(&cmd, &id, &size, &pBuf) : PP_ERR_POOL_ADDR_INVALID;
  if (log_) {
    log_->LOG("GetParam\n");
    log_->LOG("cmd %u, id %u, size %u, pBuf %x\n", cmd, id, size,
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(pBuf)));
  }
  // Each refusal says why before the system's own line.
  bool first_ok = false;
  if (st != PP_ERR_OK || !pBuf) {
    if (log_) log_->Refusal("preset first record refused: parser status %d\n", static_cast<int>(st));
  } else if (cmd != PARAM_CTRL_SET) {
    if (log_) log_->Refusal("preset first record refused: control %u\n", cmd);
  } else if (id != 0) {
    if (log_) log_->Refusal("preset first record refused: identifier %u\n", id);
  } else if (size < sizeof(MicArrayLtInitParamHost)) {
    if (log_) log_->Refusal("preset first record of %u bytes refused\n", size);
  } else {
    first_ok = true;
  }
  if (!first_ok) {
    DeleteObject();
    if (log_) log_->LOG("GetParam fail\n");
    return 0;
  }

  std::memcpy(&InitParam, pBuf, sizeof InitParam);
  const MicArrayLtInitParamHost& ip = InitParam;
  SampleRateIn = SampleRateOut = SampleRateWork = 16000;
  if (log_) {
    log_->LOG("MicArrayLtVersion:%u\n", ip.MicArrayLtVersion);
    log_->LOG("MicNum:%u\n", 4u);
    log_->LOG("SpkNum:%u\n", 2u);
    log_->LOG("InitParam->ProcessMicNum_1:%u\n", ip.ProcessMicNum_1);
    log_->LOG("InitParam->ProcessSpkNum_1:%u\n", ip.ProcessSpkNum_1);
    log_->LOG("OutBlockSize:%u\n", OutBlockSize);
    log_->LOG("InBlockSize:%u\n", InBlockSize);
    const INT* c = ip.Configuration;
    log_->LOG("InitParam->Configuration:%u %u %u %u %u %u %u %u %u %u %u %u %u\n", static_cast<unsigned>(c[0]),
              static_cast<unsigned>(c[1]), static_cast<unsigned>(c[2]), static_cast<unsigned>(c[3]),
              static_cast<unsigned>(c[4]), static_cast<unsigned>(c[5]), static_cast<unsigned>(c[6]),
              static_cast<unsigned>(c[7]), static_cast<unsigned>(c[8]), static_cast<unsigned>(c[9]),
              static_cast<unsigned>(c[10]), static_cast<unsigned>(c[11]), static_cast<unsigned>(c[12]));
    log_->LOG("InitParam->DervbCPara:%x\n", static_cast<unsigned>(ip.DervbCPara.Set_Derevb_nCh));
  }

  // The version word goes on as the factory's enumeration argument; the
  // factory refuses values other than 0 and 1.
  const LtMicArrayVer ver = static_cast<LtMicArrayVer>(ip.MicArrayLtVersion);
  pObj = settings_.factory
             ? settings_.factory(ver, 4, 2, &InitParam.ProcessMicNum_1, ip.ProcessSpkNum_1, &SampleRateIn,
                                 &SampleRateOut, &SampleRateWork, &OutBlockSize, &InBlockSize,
                                 InitParam.Configuration, &InitParam.DervbCPara, nullptr)
             : nullptr;
  if (!pObj) {
    if (log_) {
      LogFirstRecordRefusal();
      log_->LOG("CreateMicArrayLtMerge fail\n");
    }
    return 0;
  }
  if (InBlockSize != 256 || OutBlockSize != 256) {
    DeleteObject();
    if (log_) {
      log_->LOG("CreateMicArrayLtMerge fail,InBlockSize=%d,OutBlockSize=%d\n", static_cast<int>(InBlockSize),
                static_cast<int>(OutBlockSize));
    }
    return 0;
  }

  std::vector<UINT> aligned;  // records that do not start on a word boundary
  for (;;) {
    st = pp->GetParam(&cmd, &id, &size, &pBuf);
    if (st != PP_ERR_OK) break;
    void* data = pBuf;
    if (reinterpret_cast<uintptr_t>(pBuf) % alignof(UINT) != 0) {
      aligned.assign(size / sizeof(UINT) + 1, 0);
      std::memcpy(aligned.data(), pBuf, size);
      data = aligned.data();
    }
    if (cmd == PARAM_CTRL_SET) {
      INT sz = static_cast<INT>(size);  // the pool is at most kPresetFileCap bytes
      // The object refuses a record with a float word out of its range; the
      // host says which word.
      int word = 0;
      float v = 0.0f;
      if (const char* rule = MicArrayRecordFloatRefused(static_cast<INT>(id), data, sz, &word, &v)) {
        if (log_) log_->Refusal("preset record %u refused: word %d (%s) %g\n", id, word, rule, static_cast<double>(v));
      } else {
        pObj->SetValue(static_cast<INT>(id), data, &sz);
      }
    }
    if (id == 1) {
      if (size >= sizeof(BOOL)) {
        std::memcpy(&Enable_Aec, data, sizeof Enable_Aec);
        if (log_) log_->LOG("Enable_Aec = %d\n", Enable_Aec);
      } else if (log_) {
        log_->Refusal("preset record 1 of %u bytes refused for Enable_Aec\n", size);
      }
    }
  }
  // A record that runs past the bytes read means a broken preset: no
  // processing object is built from part of it.
  if (st == PP_ERR_SIZE_INVALID) {
    DeleteObject();
    if (log_) {
      log_->Refusal("preset refused: a record runs past the %u bytes read\n", PresetBytes);
      log_->LOG("GetParam fail\n");
    }
    return 0;
  }
  if (log_) log_->LOG("CreateMicArrayLtMerge success\n");
  return 1;
}
