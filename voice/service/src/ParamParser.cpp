/*
 * Hands out the parameter records of a caller's memory pool one at a time, in place and without
 * copying. Init binds the pool and must come first; GetParam then checks the header's module id
 * and control byte and, for a set or get, returns the record under the cursor and steps past it.
 * When the records run out, the cursor goes back to the first.
 */
#include "ParamParser.h"

#include <cstring>
#include <new>

#include "PrtLog.h"

namespace {
// Record sizes are not rounded to a word, so a record header can start at any address; memcpy
// keeps such a load valid.
UINT Load(const UCHAR* p) {
  UINT v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void Store(UCHAR* p, UINT v) { std::memcpy(p, &v, sizeof v); }
}  // namespace

ParamParserType1::ParamParserType1(PRTLOG* log)
    : m_ctrl(nullptr), m_pool(nullptr), m_CmdPtr(nullptr), m_PoolSize(0), m_ParseSize(0), m_ModId(0),
      m_PresetMode(0), m_PoolBytes(0), m_log(log) {}

PPSTATUS ParamParserType1::Init(UINT ModId, PVOID PoolAddr, UINT size, UINT PresetMode) {
  if (!PoolAddr) return PP_ERR_POOL_ADDR_INVALID;
  if (size == 0) return PP_ERR_SIZE_INVALID;
  m_ModId = ModId;
  m_PoolSize = size;
  m_PoolBytes = size;
  m_ctrl = static_cast<UCHAR*>(PoolAddr);
  m_PresetMode = PresetMode;
  m_pool = m_CmdPtr = m_ctrl + kParamCtrlBytes;
  m_ParseSize = 0;
  // Mode 1 keeps what the pool already holds; in other modes the pool must be filled after Init,
  // since this wipes it.
  if (PresetMode != 1) std::memset(PoolAddr, 0, size);
  return PP_ERR_OK;
}

PPSTATUS ParamParserType1::GetParam(PUINT cmd, PUINT id, PUINT size, PUINT* pBuf) {
  if (!m_ctrl) return PP_ERR_POOL_ADDR_INVALID;
  if (m_PoolBytes < kParamCtrlBytes) {
    if (m_log) m_log->LOG("preset pool of %u bytes refused: no room for its header\n", m_PoolBytes);
    return PP_ERR_SIZE_INVALID;
  }
  const UINT word0 = Load(m_ctrl);
  const UINT mod = word0 & 0xFFu;
  const UINT ctrl = (word0 >> 8) & 0xFFu;
  const UINT records = Load(m_ctrl + 4);
  if (mod != m_ModId) return PP_ERR_MISMATCH_MODULE_ID;
  switch (ctrl) {
    case PARAM_CTRL_SET:
    case PARAM_CTRL_GET: {
      // The second header word counts bytes, record headers included, not records.
      if (m_ParseSize >= records) {
        ClearParamPool();
        return PP_ERR_NO_PARAM;
      }
      // 64-bit sums: a size word near 2^32 neither wraps the cursor back (an
      // endless walk) nor passes the bytes that were read.
      const uint64_t at = uint64_t{kParamCtrlBytes} + m_ParseSize;
      if (at + kParamCmdBytes > m_PoolBytes) {
        if (m_log) m_log->LOG("preset record at byte %u refused: header past the %u bytes read\n",
                              static_cast<UINT>(at), m_PoolBytes);
        return PP_ERR_SIZE_INVALID;
      }
      const UINT rec_id = Load(m_CmdPtr);
      const UINT rec_size = Load(m_CmdPtr + 4);
      if (at + kParamCmdBytes + rec_size > m_PoolBytes) {
        if (m_log) m_log->LOG("preset record at byte %u refused: size %u runs past the %u bytes read\n",
                              static_cast<UINT>(at), rec_size, m_PoolBytes);
        return PP_ERR_SIZE_INVALID;
      }
      *cmd = ctrl;
      *id = rec_id;
      *size = rec_size;
      *pBuf = reinterpret_cast<PUINT>(m_CmdPtr + kParamCmdBytes);
      // Both must grow by the same amount: the bounds checks use m_ParseSize, the loads use
      // m_CmdPtr.
      m_CmdPtr += kParamCmdBytes + rec_size;
      m_ParseSize += kParamCmdBytes + rec_size;
      return PP_ERR_OK;
    }
    case PARAM_CTRL_GET_POOL_SIZE:
      if (m_PoolBytes < kParamCtrlBytes + 4) {
        if (m_log) m_log->LOG("preset pool of %u bytes refused: no room for its size answer\n", m_PoolBytes);
        return PP_ERR_SIZE_INVALID;
      }
      ClearParamPool();
      // The answer goes into the first word after the header, not through the out parameters.
      Store(m_pool, m_PoolSize);
      return PP_ERR_OK;
    case PARAM_CTRL_READY:
      return PP_ERR_NO_PARAM;
    default:
      ClearParamPool();
      return PP_ERR_NO_PARAM;
  }
}

void ParamParserType1::ClearParamPool() {
  m_ParseSize = 0;
  m_CmdPtr = m_pool;
  if (m_PresetMode == 0 && m_ctrl && m_PoolBytes >= 4) {
    UINT word0 = Load(m_ctrl);
    // Only bits 8 to 15 change: 0x12345605 keeps 0x12340005 and takes the ready code, so the
    // module id still matches.
    word0 = (word0 & ~0xFF00u) | (UINT{PARAM_CTRL_READY} << 8);
    Store(m_ctrl, word0);
  }
}

// Null means an unknown type or a failed allocation.
ParamParserAPI* CreateParamParser(int nParserType, PRTLOG* log) {
  if (nParserType != 1) return nullptr;
  return new (std::nothrow) ParamParserType1(log);
}
