// Parser of the preset's parameter pool: a 16-byte control header followed by
// {identifier, size, data} records, back to back, little-endian words.
// Records need not be aligned: record data handed out may lie at any address
// and is read with byte copies.
#pragma once
#include <cstddef>

#include "MicArrayLtMergeAPI.h"
#include "qvd_types.h"

class PRTLOG;

typedef enum PARAMMODULE {
  PARAMMODULE_NONE = 0,
  PARAMMODULE_QVD_MICARRAYLT = 1,
} PARAMMODULE;

typedef enum PARAMCTRL {
  PARAM_CTRL_READY = 0,
  PARAM_CTRL_SET = 1,
  PARAM_CTRL_GET = 2,
  PARAM_CTRL_GET_POOL_SIZE = 3,
  PARAM_CTRL_SET_PRESET = 4,
  PARAM_CTRL_GET_PRESET = 5,
} PARAMCTRL;

typedef enum PPSTATUS {
  PP_ERR_OK = 0,
  PP_ERR_POOL_ADDR_INVALID = 1,
  PP_ERR_SIZE_INVALID = 2,
  PP_ERR_INIT_PARAM_FAILED = 3,
  PP_ERR_NO_PARAM = 4,
  PP_ERR_MISMATCH_MODULE_ID = 5,
} PPSTATUS;

// Pool header. Word 0 holds mod in bits 0-7, cmd in bits 8-15.
struct ParamCtrl {
  UINT mod : 8;
  UINT cmd : 8;
  UINT resv : 16;
  UINT size;  // bytes of all records after the header
  UINT reserved[2];
};
static_assert(sizeof(ParamCtrl) == 16, "ParamCtrl is 16 bytes");
static_assert(offsetof(ParamCtrl, size) == 4 && offsetof(ParamCtrl, reserved) == 8, "ParamCtrl layout");

// Record header; `size` data bytes follow it.
struct ParamCmd {
  UINT cmd;   // parameter identifier
  UINT size;  // bytes of data
};
static_assert(sizeof(ParamCmd) == 8 && offsetof(ParamCmd, size) == 4, "ParamCmd layout");

constexpr UINT kParamCtrlBytes = 16;
constexpr UINT kParamCmdBytes = 8;

class ParamParserAPI {
 public:
  virtual ~ParamParserAPI() {}
  // Takes `size` bytes at PoolAddr as the pool; unless PresetMode is 1 they are
  // zeroed. 1 for a null pool, 2 for size 0, else 0.
  virtual PPSTATUS Init(UINT ModId, PVOID PoolAddr, UINT size, UINT PresetMode) = 0;
  // The next record: outputs are written only with a record. After the last
  // record the parser rewinds and gives PP_ERR_NO_PARAM. A record that does not
  // lie within the pool's bytes gives PP_ERR_SIZE_INVALID and nothing changes.
  virtual PPSTATUS GetParam(PUINT cmd, PUINT id, PUINT size, PUINT* pBuf) = 0;
  virtual void ClearParamPool() = 0;
  // The bytes really held at the pool address, when that is not the size given
  // to Init (the preset file's length). Every read stays within them.
  virtual void SetPoolBytes(UINT bytes) = 0;
};

class ParamParserType1 : public ParamParserAPI {
 public:
  explicit ParamParserType1(PRTLOG* log = nullptr);
  ~ParamParserType1() override {}
  PPSTATUS Init(UINT ModId, PVOID PoolAddr, UINT size, UINT PresetMode) override;
  PPSTATUS GetParam(PUINT cmd, PUINT id, PUINT size, PUINT* pBuf) override;
  void ClearParamPool() override;
  void SetPoolBytes(UINT bytes) override { m_PoolBytes = bytes; }

 private:
  UCHAR* m_ctrl;     // pool start
  UCHAR* m_pool;     // first record
  UCHAR* m_CmdPtr;   // next record
  UINT m_PoolSize;
  UINT m_ParseSize;  // record bytes consumed
  UINT m_ModId;
  UINT m_PresetMode;
  UINT m_PoolBytes;  // readable bytes from m_ctrl
  PRTLOG* m_log;
};

// A ParamParserType1 for type 1, null otherwise. Refusals go to `log`.
ParamParserAPI* CreateParamParser(int nParserType, PRTLOG* log = nullptr);
