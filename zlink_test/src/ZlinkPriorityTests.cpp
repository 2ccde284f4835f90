// High-priority and timing tests of the companion-chip link: the companion's
// SHA-256 service timed, the companion invoking delay and high-priority
// commands on the host, a high-priority command overtaking queued
// asynchronous ones, and high-priority round trips, also from a real-time
// thread.
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

#include "ZlinkFuncTests.h"
#include "ZlinkProfileTests.h"
#include "ZlinkTestFrame.h"
#include "ZlinkTestProtocol.h"

using namespace zlink_frame;

namespace {

// Each timed or ordering test hands SessionTest a lambda that receives the link and a session.
// Commands invoked by the companion arrive in callbacks set through Register, which leave their
// findings in the shared g_LastDelaySeq and g_InvokeResult; a test resets what it will read before
// sending, sleeps a fixed time, then loads the verdict. The profiles instead time a synchronous
// call in TimeRounds, and the real-time variant runs the same profile on a SCHED_RR thread.
constexpr int kTimedRounds = 1024;
// Both the upper limit for cal_size and the length of the input vector, so the size passed to the
// companion stays within the data.
constexpr int kShaArea = 2048;

// Four entries a line, numbered from 1, then the peak.
void PrintTimeTable(const std::vector<int>& ms, int peak) {
  printf(" No. , Time(ms), No. , Time(ms), No. , Time(ms), No. , Time(ms),\n");
  for (size_t i = 0; i < ms.size(); i++) {
    printf(" %4d, %7d ,", (int)i + 1, ms[i]);
    // Breaks the row after entries 4, 8, 12 and so on, since i is one less than the printed
    // number.
    if (i % 4 == 3) printf("\n");
  }
  printf("\n peak_time = %d ms\n", peak);
}

// Times 1024 calls of send (each returning 0 on success) and prints the
// table; the first refusal prints `error` and ends the rounds.
template <typename Send>
bool TimeRounds(const char* error, Send send) {
  std::vector<int> times;
  int peak = 0;
  for (int i = 0; i < kTimedRounds; i++) {
    long long t0 = NowMs();
    // A refused round is not recorded, and the timings gathered so far are dropped without a
    // table.
    if (send() != 0) {
      PrintLine(error);
      return false;
    }
    int ms = (int)(NowMs() - t0);
    times.push_back(ms);
    if (ms > peak) peak = ms;
  }
  PrintTimeTable(times, peak);
  return true;
}

void SetValueCmd(ZLNK_CMD_PARAMS* p, uint32_t cmd, uint32_t types, uint32_t a, uint32_t b) {
  // Clearing the whole struct lets callers reuse one variable for several commands without values
  // left over from the last.
  memset(p, 0, sizeof(*p));
  p->cmd_id = cmd;
  p->paramTypes = types;
  p->params[0].value.a = a;
  p->params[0].value.b = b;
}

// The argument points to a bool on the creator's stack, which stays valid because the creator
// joins this thread before returning.
void* RealTime_Thread(void* arg) {
  printf("pid(%d), tid(%ld)\n", (int)getpid(), (long)syscall(SYS_gettid));
  *static_cast<bool*>(arg) = TestFunc_Send_HighPriority_Profile();
  return nullptr;
}

[[noreturn]] void RealTimeFailed(int rc, const char* call) {
  // The pthread calls return their error code instead of setting errno, so it is stored there for
  // perror to read.
  errno = rc;
  perror(call);
  fflush(stdout);
  exit(1);
}

}  // namespace

void Command_Slave_Test_High_Priority(ZLNK_HOST_SESSION*, ZLNK_CMD_PARAMS* params) {
  static const char kName[] = "Command_Slave_Test_High_Priority";
  ZLNK_PARAM* p = params->params;
  if (params->cmd_id == ZLNK_TEST_CMD_Delay) {
    if (ZLNK_PARAM_TYPE_GET(params->paramTypes, 0) == ZLNK_PARAM_VALUE_IN) {
      // Stored before the sleep, so the number is already visible while this delay is still
      // running.
      g_LastDelaySeq.store((int32_t)p[0].value.b);
      // Integer division gives whole seconds: 1000 sleeps for 1, 1500 also for 1, and 999 not at
      // all.
      sleep(p[0].value.a / 1000);
    } else {
      printf("%s[%d]: ZLNK_TEST_CMD_Delay Failed\n", kName, 370);
    }
  } else if (params->cmd_id == ZLNK_TEST_CMD_HighPriority) {
    if ((params->paramTypes & 0xFF) != 0x21) {
      printf("%s[%d]: ZLNK_TEST_CMD_HighPriority Failed\n", kName, 398);
    } else if (p[0].value.a != 1) {
      printf("%s[%d]: ZLNK_TEST_CMD_HighPriority: Invlid parameter\n", kName, 393);
    } else if ((uint32_t)g_LastDelaySeq.load() >= p[0].value.b) {
      p[1].value.a = 1;
      printf("%s[%d]: ZLNK_TEST_CMD_HighPriority Failed, %d\n", kName, 388, (int)g_LastDelaySeq.load());
    } else {
      p[1].value.a = 0;
      g_InvokeResult.store(1);
    }
  }
}

void Command_Test_High_Priority_Fb(ZLNK_HOST_SESSION*, ZLNK_CMD_PARAMS* params) {
  // Only an answer of exactly 2 counts as success; any other value clears the result.
  g_InvokeResult.store(params->params[1].value.a == 2 ? 1 : 0);
}

bool TestFunc_SHA256_Estimate(int cal_size) {
  const char* name = "TestFunc_SHA256_Estimate";
  if (cal_size < 0 || cal_size > kShaArea) {
    printf("cal_size = %d fail. cal_size must be 0 ~ %d.\n", cal_size, kShaArea);
    return Finish(false, name);
  }
  return SessionTest(name, [cal_size](Zlink* z, ZLNK_HOST_SESSION* s) {
    if (!Register(z, Command_Test)) return false;
    // The output keeps at least one byte, so data() is a usable pointer even when cal_size is 0.
    std::vector<unsigned char> in(kShaArea, 'a'), out(cal_size > 0 ? cal_size : 1);
    return TimeRounds("Send Command error.", [&] {
      ZLNK_CMD_PARAMS p;
      memset(&p, 0, sizeof(p));
      p.cmd_id = ZLNK_TEST_CMD_Sha256;
      p.paramTypes = ZLNK_PARAM_TYPES(ZLNK_PARAM_MEMREF_IN, ZLNK_PARAM_MEMREF_OUT, 0, 0);
      p.params[0].memref.buffer = in.data();
      p.params[0].memref.size = (uint32_t)cal_size;
      p.params[1].memref.buffer = out.data();
      p.params[1].memref.size = (uint32_t)cal_size;
      return z->Send(s, &p);
    });
  });
}

bool TestFunc_Slave_Send_HighPriority() {
  return SessionTest("TestFunc_Slave_Send_HighPriority", [](Zlink* z, ZLNK_HOST_SESSION* s) {
    if (!Register(z, Command_Slave_Test_High_Priority)) return false;
    // A run before this one in the same process leaves its sequence.
    g_LastDelaySeq.store(0);
    g_InvokeResult.store(0);
    ZLNK_CMD_PARAMS p;
    SetValueCmd(&p, ZLNK_TEST_CMD_InvokeHighPriority, 0, 0, 0);
    if (z->SendAsync(s, &p) != 0) {
      PrintLine("SendAsync Command error.");
      return false;
    }
    // The verdict comes from the callback, not from SendAsync, so a success arriving after these
    // seven seconds counts as a failure.
    sleep(7);
    return g_InvokeResult.load() != 0;
  });
}

bool TestFunc_Send_HighPriority() {
  return SessionTest("TestFunc_Send_HighPriority", [](Zlink* z, ZLNK_HOST_SESSION* s) {
    if (!Register(z, Command_Test_High_Priority_Fb)) return false;
    g_InvokeResult.store(0);
    const uint32_t in_out = ZLNK_PARAM_TYPES(ZLNK_PARAM_VALUE_IN, ZLNK_PARAM_VALUE_OUT, 0, 0);
    ZLNK_CMD_PARAMS p;
    SetValueCmd(&p, ZLNK_TEST_CMD_HighPrepare, in_out, 1, 0);
    if (z->Send(s, &p) != 0) {
      PrintLine("HighPriorityPrepare Command error. ");
      return false;
    }
    for (uint32_t seq = 1; seq <= 5; seq++) {
      PrintLine("Before SendAsync Command.");
      SetValueCmd(&p, ZLNK_TEST_CMD_DelayAsync, ZLNK_PARAM_VALUE_IN, 1000, seq);
      if (z->SendAsync(s, &p) != 0) {
        PrintLine("SendAsync Command error.");
        return false;
      }
      PrintLine("SendAsync OK.");
    }
    // The 5 matches the sequence of the last delay queued above.
    SetValueCmd(&p, ZLNK_TEST_CMD_HighFeedback, in_out, 1, 5);
    if (z->SendHighPriority(s, &p) != 0) {
      PrintLine("SendHighPriority Command error.");
      return false;
    }
    sleep(1);
    // Five delays of 1000 ms take about five seconds one after another, so a verdict present after
    // one second did not wait for them all. It is captured here, so a callback during the next
    // sleep cannot change it.
    bool overtook = g_InvokeResult.load() == 1;
    sleep(3);
    return overtook;
  });
}

bool TestFunc_Send_HighPriority_Profile() {
  return SessionTest("TestFunc_Send_HighPriority_Profile", [](Zlink* z, ZLNK_HOST_SESSION* s) {
    bool ok = TimeRounds("SendHighPriority Command error.", [&] {
      ZLNK_CMD_PARAMS p;
      SetValueCmd(&p, ZLNK_TEST_CMD_HighRoundTrip, ZLNK_PARAM_VALUE_OUT, 1, 5);
      return z->SendHighPriority(s, &p);
    });
    // Runs after a failed round too, which is why the result is kept in ok first.
    sleep(1);
    return ok;
  });
}

bool TestFunc_Send_HighPriority_Profile_RealTime() {
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc != 0) RealTimeFailed(rc, "pthread_attr_init");
  // Without explicit scheduling the new thread inherits its creator's policy, and the policy and
  // priority set below are ignored.
  rc = pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
  if (rc != 0) RealTimeFailed(rc, "pthread_attr_setinheritsched");
  rc = pthread_attr_setschedpolicy(&attr, SCHED_RR);
  if (rc != 0) RealTimeFailed(rc, "pthread_attr_setschedpolicy");
  sched_param param;
  memset(&param, 0, sizeof(param));
  // The highest SCHED_RR priority on Linux; without the privilege for it, pthread_create fails and
  // the process exits.
  param.sched_priority = 99;
  rc = pthread_attr_setschedparam(&attr, &param);
  if (rc != 0) RealTimeFailed(rc, "pthread_attr_setschedparam");
  bool result = false;
  pthread_t thread;
  rc = pthread_create(&thread, &attr, RealTime_Thread, &result);
  if (rc != 0) RealTimeFailed(rc, "pthread_create");
  // The join must precede the read of result, which the thread writes through its pointer.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return result;
}
