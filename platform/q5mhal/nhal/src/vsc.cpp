// Scaler: two windows with their connection, blanking, input and output
// regions and a 720 x 576 frame buffer each; frame capture fills a pattern.
#include "impl.h"
#include "state.h"

namespace q5m {

namespace {

// Models two scaler windows kept in State, picked by an id that also serves as the array index;
// for another id the window handlers return kFail before changing anything. The setters just store
// what they are given and do not check that a window was opened or connected first. Reading and
// writing pixels both clip the rectangle and then use the window's own frame buffer, so a write is
// seen by a later read of the same window. Capture uses no window: it computes a byte pattern from
// the place.
VscWindow* window(int32_t wid) {
  if (wid != Q5M_VIDEO_WID_0 && wid != Q5M_VIDEO_WID_1) return nullptr;
  return &state().windows[static_cast<size_t>(wid)];
}

std::vector<Q5M_HAL_VSC_PIXEL_T>& frame(VscWindow& w) {
  // An empty vector means the buffer was never used, so the pattern is laid down once and later
  // writes survive. The pixel at x 700, y 570 starts as 700, 570 and 1270 & 0x3FF = 246.
  if (w.frame.empty()) {
    w.frame.resize(Q5M_HAL_VSC_FRAME_MAX_W * Q5M_HAL_VSC_FRAME_MAX_H);
    for (uint32_t y = 0; y < Q5M_HAL_VSC_FRAME_MAX_H; ++y)
      for (uint32_t x = 0; x < Q5M_HAL_VSC_FRAME_MAX_W; ++x)
        w.frame[y * Q5M_HAL_VSC_FRAME_MAX_W + x] = {static_cast<uint16_t>(x & 0x3FF),
                                                    static_cast<uint16_t>(y & 0x3FF),
                                                    static_cast<uint16_t>((x + y) & 0x3FF)};
  }
  return w.frame;
}

// The part of `r` inside the frame buffer: the rectangle is outside input.
Q5M_HAL_VIDEO_RECT_T clip(Q5M_HAL_VIDEO_RECT_T r) {
  // Has to come first: past this point x and y lie inside the buffer, so the subtractions below
  // cannot drop under zero.
  if (r.x >= Q5M_HAL_VSC_FRAME_MAX_W || r.y >= Q5M_HAL_VSC_FRAME_MAX_H) return {r.x, r.y, 0, 0};
  // Compares with the room left: x 700 and w 1000 leave 720 - 700 = 20 columns.
  if (r.w > Q5M_HAL_VSC_FRAME_MAX_W - r.x) r.w = static_cast<uint16_t>(Q5M_HAL_VSC_FRAME_MAX_W - r.x);
  if (r.h > Q5M_HAL_VSC_FRAME_MAX_H - r.y) r.h = static_cast<uint16_t>(Q5M_HAL_VSC_FRAME_MAX_H - r.y);
  return r;
}

}  // namespace

namespace impl {

int Q5M_NHAL_VSC_Initialize(Call&) {
  state().vscInit = true;
  return 0;
}
int Q5M_NHAL_VSC_Open(Call&, int32_t wid) {
  VscWindow* w = window(wid);
  if (!w) return kFail;
  w->open = true;
  return 0;
}
int Q5M_NHAL_VSC_Connect(Call&, int32_t wid, Q5M_HAL_VSC_SOURCE_INFO_T srcInfo, int32_t outputMode) {
  VscWindow* w = window(wid);
  if (!w) return kFail;
  w->connected = true;
  w->source = srcInfo;
  w->outputMode = outputMode;
  return 0;
}
int Q5M_NHAL_VSC_Disconnect(Call&, int32_t wid, Q5M_HAL_VSC_SOURCE_INFO_T, int32_t) {
  VscWindow* w = window(wid);
  if (!w) return kFail;
  // Only the flag drops. The window keeps its last source and output mode, and the ones passed
  // here are ignored.
  w->connected = false;
  return 0;
}
int Q5M_NHAL_VSC_SetWinBlank(Call&, int32_t wid, int32_t bOnOff, int32_t color) {
  VscWindow* w = window(wid);
  if (!w) return kFail;
  w->blank = bOnOff;
  w->colour = color;
  return 0;
}
int Q5M_NHAL_VSC_SetWinBlank_Sync_memc(Call& c, int32_t wid, int32_t bOnOff, int32_t color) {
  return Q5M_NHAL_VSC_SetWinBlank(c, wid, bOnOff, color);
}
int Q5M_NHAL_VSC_SetInputRegion(Call&, int32_t wid, Q5M_HAL_VIDEO_RECT_T rect) {
  VscWindow* w = window(wid);
  if (!w) return kFail;
  // Stored as given, without clipping; a region may exceed the frame buffer, as the 1920 x 1080
  // default does.
  w->input = rect;
  return 0;
}
int Q5M_NHAL_VSC_SetOutputRegion(Call&, int32_t wid, Q5M_HAL_VIDEO_RECT_T rect) {
  VscWindow* w = window(wid);
  if (!w) return kFail;
  w->output = rect;
  return 0;
}
int Q5M_NHAL_VSC_GetInputRegion(Call&, int32_t wid, Q5M_HAL_VIDEO_RECT_T* pRect) {
  VscWindow* w = window(wid);
  if (!w) return kFail;
  *pRect = w->input;
  return 0;
}
int Q5M_NHAL_VSC_ReadVideoFrameBuffer(Call& c, int32_t wid, Q5M_HAL_VIDEO_RECT_T rect, Q5M_HAL_VSC_PIXEL_T* pBuffer,
                                      uint32_t* pColorStandard, uint32_t* pPixelColorFormat) {
  VscWindow* w = window(wid);
  if (!w) return kFail;
  Q5M_HAL_VIDEO_RECT_T r = clip(rect);
  const auto& f = frame(*w);
  size_t k = 0;
  // Rows are packed at the clipped width, not the requested one: with 20 columns left, pBuffer[20]
  // starts the second row. A rectangle wholly outside copies nothing and still succeeds.
  for (uint32_t y = 0; y < r.h; ++y)
    for (uint32_t x = 0; x < r.w; ++x) pBuffer[k++] = f[(r.y + y) * Q5M_HAL_VSC_FRAME_MAX_W + r.x + x];
  *pColorStandard = static_cast<uint32_t>(state_next_long("vsc.color_standard", 1));
  *pPixelColorFormat = static_cast<uint32_t>(state_next_long("vsc.pixel_format", 0));
  c.note("pixels=" + std::to_string(k));
  return 0;
}
int Q5M_NHAL_VSC_WriteVideoFrameBuffer(Call& c, int32_t wid, Q5M_HAL_VIDEO_RECT_T rect,
                                       const Q5M_HAL_VSC_PIXEL_T* pBuffer) {
  VscWindow* w = window(wid);
  if (!w) return kFail;
  Q5M_HAL_VIDEO_RECT_T r = clip(rect);
  auto& f = frame(*w);
  size_t k = 0;
  // Consumes pBuffer in the same packed order as the read, so one rectangle round-trips even when
  // it is clipped.
  for (uint32_t y = 0; y < r.h; ++y)
    for (uint32_t x = 0; x < r.w; ++x) f[(r.y + y) * Q5M_HAL_VSC_FRAME_MAX_W + r.x + x] = pBuffer[k++];
  c.note("pixels=" + std::to_string(k) + ", data=" + render_block(pBuffer, k * sizeof(Q5M_HAL_VSC_PIXEL_T)));
  return 0;
}
int Q5M_NHAL_VSC_CaptureVideoFrame(Call& c, int32_t place, Q5M_HAL_VSC_CAPTURE_INFO_T* pCaptureInfo) {
  if (place != Q5M_VIDEO_DDI_SCALER_OUTPUT && place != Q5M_VIDEO_DDI_DISPLAY_OUTPUT) return kFail;
  if (!pCaptureInfo->pData) {
    c.note("pData NULL");
    return kFail;
  }
  uint32_t n = Q5M_HAL_VSC_CAPTURE_BYTES;
  // A size of 0 means the full capture length; a smaller size shortens the fill and a larger one
  // does not extend it.
  if (pCaptureInfo->size != 0 && pCaptureInfo->size < n) n = pCaptureInfo->size;
  // The cast wraps at 256: for a place of 1 the bytes start at 17 and reach 0 at index 239.
  for (uint32_t i = 0; i < n; ++i) pCaptureInfo->pData[i] = static_cast<uint8_t>(i + 17u * static_cast<uint32_t>(place));
  // Optional flag, raised only after the data is in place.
  if (pCaptureInfo->pu16Done) *pCaptureInfo->pu16Done = 1;
  c.note("bytes=" + std::to_string(n));
  return 0;
}

}  // namespace impl
}  // namespace q5m
