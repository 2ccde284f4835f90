// The pieces every link test is made of: link object, session, buffer and
// their messages, the 0x1005 byte-sum check and the banner. Shared by the
// functional, profile and high-priority tests; not part of the library's
// interface.
#pragma once

#include <sys/time.h>

#include <cstdint>

#include "Zlink.h"
#include "ZlinkTestProtocol.h"

namespace zlink_frame {

constexpr int kBufferChunk = 1024;

// The two message styles of opening and closing a session.
enum Style { kSendStyle, kSessionStyle };

void PrintLine(const char* text);
// A link object for one test; null (after its message) when none can be made.
Zlink* CreateLink();
bool Open(Zlink* z, unsigned class_id, ZLNK_HOST_SESSION* s, Style style);
bool Close(Zlink* z, ZLNK_HOST_SESSION* s, Style style);
bool Register(Zlink* z, Zlink::InvokeHandler handler);

uint32_t ByteSum(const unsigned char* data, int n);
void SetBufferCmd(ZLNK_CMD_PARAMS* p, uint32_t cmd, uint32_t handle, uint32_t sum);
bool Release(Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b, const char* ok_text, const char* fail_text);
bool ReleaseBuf(Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b);
// "AllocateBuffer success. Buffer handle = %08x." or "AllocateBuffer failed."
ZLNK_BUFFER* Allocate(Zlink* z, ZLNK_HOST_SESSION* s, int size, ZLNK_BUFFER_DIR dir);
// The size, printed as "QueryBufferFreeSize = %d".
int FreeSize(Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b);
// Has the companion sum the next 1024 bytes it received and compares.
bool CheckSentSum(Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b, uint32_t sum);
// Prints the banner and returns the result.
bool Finish(bool result, const char* name);

// The session frame: a link object and one session of the test class
// (session-style messages), body(z, s), close, delete, banner.
template <typename Body>
bool SessionTest(const char* name, Body body) {
  Zlink* z = CreateLink();
  bool ok = false;
  if (z) {
    ZLNK_HOST_SESSION s;
    if (Open(z, ZLNK_TEST_CLASS, &s, kSessionStyle)) {
      ok = body(z, &s);
      ok = Close(z, &s, kSessionStyle) && ok;
    }
    delete z;
  }
  return Finish(ok, name);
}

// A time stamp of the timing tests: gettimeofday's seconds x 1000 +
// microseconds / 1000.
inline long long NowMs() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return (long long)tv.tv_sec * 1000 + tv.tv_usec / 1000;
}

}  // namespace zlink_frame
