// The console's operating-system layer: time, sleep, random seed, file paths
// and the terminal all go through here, so a test build can run on a virtual
// clock (sleeps and polls advance virtual time at once) and under a
// temporary root directory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include <sys/time.h>
#include <termios.h>

namespace hvqp {
namespace os {

// Virtual clock: off in halprobe, on in halprobe_fast and in tests that ask.
// It starts at the real time of the switch and then moves only by sleeps and
// polls.
void UseVirtualClock(bool on);
bool VirtualClock();

void Usleep(uint32_t microseconds);
void Sleep(uint32_t seconds);
int GetTimeOfDay(struct timeval* tv);
time_t Time();
// Local time of now; false when it cannot be converted.
bool LocalNow(struct tm* out);
// Microseconds on a clock that never goes back (the virtual one in virtual mode).
uint64_t MonotonicUs();

// Seed for srand: the time of day, or a fixed seed under the virtual clock.
unsigned RandomSeed();
void SeedRandom();  // srand(RandomSeed())

// Directory that every absolute path of the console lives under ("" = the
// real root). Set once at start-up by the test build and by tests.
void SetRoot(const std::string& root);
// root + path for an absolute path.
std::string Path(const char* absolute);

// Opens a file the console writes, in a directory others may write into:
// a symbolic link is not followed, a FIFO or device does not block the open
// and is refused, and so is a file with a second hard link (writing would
// change another file). "w+" creates the file or empties it once the checks
// have passed; "r+" opens it as it is. Null when refused or not there.
FILE* OpenOwnFile(const char* path, const char* mode);

// Terminal of standard input. Save/restore of the attributes seen at
// start-up, restored at exit and on fatal signals.
void SaveTerminal();
void RestoreTerminal();
bool TermGet(struct termios* t);
void TermSet(const struct termios* t);
// Bytes the terminal driver holds for standard input (0 when unknown).
int PendingInputBytes();
// Waits up to timeout_ms for input on standard input (under the virtual clock
// it waits at most a few real milliseconds and advances the clock by the
// rest); true when input (or end of input) is there.
bool WaitInput(uint32_t timeout_ms);

}  // namespace os
}  // namespace hvqp
