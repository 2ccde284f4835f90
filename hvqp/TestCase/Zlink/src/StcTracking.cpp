// The companion's system time clock (STC) test. The clock's rate lives in
// register 0xB8000474 as (fraction << 16) | (integer part << 8) | 3; the
// registers are reached through the kernel's register file by shell commands.
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "CM_Quote.h"
#include "ConsoleInput.h"
#include "HvqpOs.h"
#include "StcRegisterShell.h"
#include "ZlinkTestCase.h"

namespace {

// Written before and after every group of register accesses.
const uint32_t kUnlockGuard = 0x4A583401;
const uint32_t kLockGuard = 0x4A583400;

const uint32_t kRateRegister = 0xB8000474;
const uint32_t kRateReset = 0x00003D03;  // integer part 61, fraction 0
const int kFractionSteps = 2048;
const int kFractionStep = 10;

// ---- Shell -----------------------------------------------------------------

StcRealShell g_realShell;
StcRegisterShell* g_shell = &g_realShell;

// Where writes go and where reads come from.
std::string WriteTarget() { return CM_Quote(hvqp::os::Path("//sys//crt//register")); }
std::string ReadCommand() { return "cat " + CM_Quote(hvqp::os::Path("/sys/crt/register")); }

void Echo(const char* words) {
    g_shell->Run(std::string("echo \"") + words + "\" > " + WriteTarget());
}

void WriteRegister(uint32_t address, uint32_t value) {
    char words[64];
    snprintf(words, sizeof words, "0x%08" PRIX32 " 0x%08" PRIX32, address, value);
    Echo(words);
}

void Guard(uint32_t guard) {
    char words[64];
    snprintf(words, sizeof words, "0x%08" PRIX32 " 0x0", guard);
    Echo(words);
}

// The register file's mode is left as it is: the console runs as the user
// that may write it.
void Unlock() { Guard(kUnlockGuard); }
void Lock() { Guard(kLockGuard); }

// Selects a register and reads it back; false (said on the terminal) when the
// pipe cannot be opened or the line is not the selected register's.
bool ReadRegister(const char* address, uint32_t* value) {
    Echo(address);
    std::string line;
    if (!g_shell->ReadLine(ReadCommand(), &line)) {
        printf("open /sys/crt/register fail\n");
        return false;
    }
    uint32_t got = 0, v = 0;
    if (sscanf(line.c_str(), "reg addr = 0x%" SCNx32 " , val = 0x%" SCNx32, &got, &v) != 2 ||
        got != uint32_t(strtoul(address, nullptr, 16))) {
        printf("read /sys/crt/register fail\n");
        return false;
    }
    *value = v;
    return true;
}

// ---- The test --------------------------------------------------------------

struct StcState {
    int fraction = 0;  // F
    int integer = 61;  // I
    int32_t speed = 0;  // S, as shown
    uint32_t lastStc = 0;  // V
};

uint32_t RateValue(const StcState& s) {
    // Unsigned: an integer part pushed below 0 or past 255 wraps instead of
    // being an undefined shift.
    return (uint32_t(s.fraction) << 16) | (uint32_t(s.integer) << 8) | 3u;
}

int64_t NowMs() {
    struct timeval tv;
    hvqp::os::GetTimeOfDay(&tv);
    return int64_t(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

// Clock ticks per 90000 reference ticks, truncated toward zero and kept in
// the int range.
void PrintDrift(uint32_t stcDelta, uint32_t refDelta) {
    if (refDelta == 0) {
        printf("stc_diff: reference counter did not advance\n");
        return;
    }
    double d = double(stcDelta) * 90000.0 / double(refDelta);
    int diff = d >= double(INT_MAX) ? INT_MAX : int(d);
    printf("stc_diff=%d\n", diff);
}

// About one drift line per second for nine seconds; none for the first sample.
void ShowDrift(StcState& s) {
    Unlock();
    const int64_t start = NowMs();
    int64_t lastSample = 0;
    bool sampled = false, havePrevious = false;
    uint32_t previousRef = 0;
    for (int64_t now = start; now <= start + 9000; now = NowMs()) {
        if (!sampled || now - lastSample >= 1000) {
            sampled = true;
            lastSample = now;
            uint32_t stc = 0, ref = 0;
            if (ReadRegister("0xb8014f38", &stc) && ReadRegister("0xB801B6B8", &ref)) {
                if (havePrevious) PrintDrift(stc - s.lastStc, ref - previousRef);
                s.lastStc = stc;
                previousRef = ref;
                havePrevious = true;
            }
        }
        hvqp::os::Usleep(10 * 1000);
    }
    Lock();
}

}  // namespace

int StcRealShell::Run(const std::string& command) {
    fflush(stdout);
    return system(command.c_str());
}

bool StcRealShell::ReadLine(const std::string& command, std::string* line) {
    fflush(stdout);
    FILE* p = popen(command.c_str(), "r");
    if (!p) return false;
    line->clear();
    int c;
    while ((c = fgetc(p)) != EOF && c != '\n') *line += char(c);
    while (c != EOF) c = fgetc(p);  // the rest, so the command is not cut off
    pclose(p);
    return true;
}

void SetStcRegisterShell(StcRegisterShell* shell) { g_shell = shell ? shell : &g_realShell; }
StcRegisterShell& GetStcRegisterShell() { return *g_shell; }

bool TestFunc_STC_Tracking() {
    StcState s;
    for (;;) {
        printf("\n1 -> speed Up\n2 -> speed Down\n3 -> speed Reset To 90K\n4 -> Show STC diff per second\n"
               "5 -> Exit\ninput:");
        int choice = 0;
        int got = hvqp::ReadInt(&choice);
        if (got < 0 || (got == 1 && choice == 5)) return true;  // end of input leaves as 5 does
        if (got == 0 || choice < 1 || choice > 4) continue;
        if (choice == 4) {
            ShowDrift(s);
            continue;
        }
        Unlock();
        const char* message;
        if (choice == 1) {
            if (s.fraction + kFractionStep >= kFractionSteps) {
                s.fraction = 0;
                s.integer += 1;
            } else {
                s.fraction += kFractionStep;
            }
            WriteRegister(kRateRegister, RateValue(s));
            s.speed += 10;
            message = "-----------Speed UP-----------";
        } else if (choice == 2) {
            if (s.fraction - kFractionStep < 0) {
                s.fraction = kFractionSteps - kFractionStep;
                s.integer -= 1;
            } else {
                s.fraction -= kFractionStep;
            }
            printf("0x%08" PRIX32 "\n", RateValue(s));
            WriteRegister(kRateRegister, RateValue(s));
            s.speed -= 10;
            message = "-----------Speed Down-----------";
        } else {
            WriteRegister(kRateRegister, kRateReset);
            s.fraction = 0;
            s.integer = 61;
            s.speed = 0;
            message = "-----------Speed Reset-----------";
        }
        printf("\x1b[1;32mSpeed = %" PRId32 "\x1b[m\n", s.speed);
        WriteRegister(0xB8000480, 0x58200016);
        WriteRegister(0xB8000480, 0x58200017);
        Lock();
        printf("%s\n", message);
    }
}
