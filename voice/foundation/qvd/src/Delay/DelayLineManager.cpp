/*
 * Keeps a variable delay in one linear buffer supplied by the caller, with an input cursor running
 * ahead of an output cursor by the delay. A new delay takes effect at the next prepareDelayLine,
 * which repositions the cursors and makes room for the block. The caller then fetches both
 * cursors, writes the input, reads the output and advances with updateDelayCursor. Cursors fetched
 * before a prepare may be stale, since it can move the samples.
 */
#include <cstdint>
#include <cstring>

#include "DelayLineManagerAPI.h"
#include "JwInit.h"

namespace {

class DelayLineManager : public DelayLineManagerAPI {
 public:
  DelayLineManager()
      : m_MaxDelay(0), m_DelayNum(0), m_pDelayBegin(nullptr), m_pDelayIn(nullptr), m_pDelayOut(nullptr),
        m_pDelayEnd(nullptr) {}
  ~DelayLineManager() override {}

  NTSTATUS Init(PFLOAT DelayLine, UINT LineSizeInSamples, UINT MaxDelay, UINT MaxFrameCount) override {
    // Summed in 64 bits: a wrapped 32-bit sum would accept a line far too
    // small for the delay and run the cursors off its end.
    uint64_t need = static_cast<uint64_t>(MaxFrameCount) + 2u * static_cast<uint64_t>(MaxDelay);
    if (LineSizeInSamples < need) return STATUS_UNSUCCESSFUL;
    // The line is neither copied nor cleared, so it must outlive this object, and its initial
    // contents serve as the first history.
    m_pDelayBegin = DelayLine;
    m_pDelayIn = DelayLine;
    m_pDelayOut = DelayLine;
    m_pDelayEnd = DelayLine + LineSizeInSamples;
    m_MaxDelay = MaxDelay;
    m_DelayNum = 0;
    JwInit();
    return STATUS_SUCCESS;
  }

  UINT setDelay(UINT DelayNum) override {
    m_DelayNum = DelayNum < m_MaxDelay ? DelayNum : m_MaxDelay;
    return m_DelayNum;
  }
  UINT getDelay() override { return m_DelayNum; }

  BOOL prepareDelayLine(UINT Len) override {
    UINT held = static_cast<UINT>(m_pDelayIn - m_pDelayOut);
    if (held != m_DelayNum) {
      UINT avail = static_cast<UINT>(m_pDelayIn - m_pDelayBegin);
      if (m_DelayNum > avail) {
        // Not enough history below the input cursor: shift it up and take the
        // missing oldest samples from the end of the line.
        UINT pad = m_DelayNum - avail;
        // With 10 samples available and a delay of 16, pad is 6: the 10 move to offset 6 and the
        // line's last 6 fill offsets 0 to 5. The size check in Init keeps the shifted samples
        // clear of that tail.
        std::memmove(m_pDelayBegin + pad, m_pDelayBegin, sizeof(float) * avail);
        std::memmove(m_pDelayBegin, m_pDelayEnd - pad, sizeof(float) * pad);
        m_pDelayIn += pad;
        m_pDelayOut = m_pDelayBegin;
      } else {
        m_pDelayOut = m_pDelayIn - m_DelayNum;
      }
    }
    // Only the delayed samples are still needed, so they move to the start. At most MaxDelay are
    // kept, which leaves room for MaxFrameCount more.
    if (static_cast<UINT>(m_pDelayEnd - m_pDelayIn) < Len) {
      UINT keep = static_cast<UINT>(m_pDelayIn - m_pDelayOut);
      std::memmove(m_pDelayBegin, m_pDelayOut, sizeof(float) * keep);
      m_pDelayOut = m_pDelayBegin;
      m_pDelayIn = m_pDelayBegin + keep;
    }
    return 1;
  }

  void updateDelayCursor(UINT Len) override {
    // No bounds check here: Len must not exceed the length last prepared.
    m_pDelayIn += Len;
    m_pDelayOut += Len;
  }
  // When the delay is shorter than the block, this range overlaps the input range, so the input
  // must be written before the output is read.
  PFLOAT getDelayOut() override { return m_pDelayOut; }
  PFLOAT getDelayIn() override { return m_pDelayIn; }

 private:
  UINT m_MaxDelay;
  UINT m_DelayNum;
  PFLOAT m_pDelayBegin;
  PFLOAT m_pDelayIn;
  PFLOAT m_pDelayOut;
  PFLOAT m_pDelayEnd;
};

}  // namespace

DelayLineManagerAPI* CreateDelayLineManager(PFLOAT DelayLine, UINT LineSizeInSamples, UINT MaxDelay,
                                            UINT MaxFrameCount) {
  DelayLineManager* p = new (NonPagedPool, QvdTag('D', 'L', 'M', '0'), 8) DelayLineManager();
  if (!p) return nullptr;
  if (p->Init(DelayLine, LineSizeInSamples, MaxDelay, MaxFrameCount) != STATUS_SUCCESS) {
    delete p;
    return nullptr;
  }
  return p;
}
