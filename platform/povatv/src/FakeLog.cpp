// The platform's log functions, captured in memory so tests can read what
// was logged, where and at which level. POVATV_LOG_ECHO=1 also prints every
// record on standard error; POVATV_LOG_THRESHOLDS=MODULE:CONSOLE:FILE[,...]
// sets thresholds from the start, so a program's start-up can be run with a
// module's log switched off.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

#include "FakeTv.h"
#include "povatv/fake_tv.h"

namespace {

// Bound on the records kept; at 50000 the oldest makes room for the newest.
constexpr size_t kLogCap = 50000;

struct Log {
    std::mutex lock;
    std::map<int, std::pair<int, int>> thresholds;  // module -> console, file
    std::deque<povatv_fake::LogRecord> records;
    bool echo = std::getenv("POVATV_LOG_ECHO") != nullptr;
    Log() {
        const char* t = std::getenv("POVATV_LOG_THRESHOLDS");
        for (const char* p = t; p && *p;) {
            int module = 0, console = 0, file = 0, used = 0;
            // The %n is not counted in sscanf's result, so 3 means a full triple. "3:5:7,4:0:9"
            // gives module 3 the thresholds 5 and 7, then module 4 the thresholds 0 and 9. The
            // first malformed entry ends the parsing, and those before it stay.
            if (std::sscanf(p, "%d:%d:%d%n", &module, &console, &file, &used) != 3) break;
            thresholds[module] = {console, file};
            p += used;
            if (*p == ',') ++p;
        }
    }
};

Log& theLog() {
    // Built on first use and never freed, so threads that still log during exit find it intact.
    static Log* l = new Log;
    return *l;
}

void capture(povatv_fake::LogSink sink, const char* tag, int cmd, int level, const char* fmt, va_list ap) {
    // Formatted before the lock is taken, so a slow format does not hold up other threads. A null
    // tag or format becomes an empty text.
    povatv_fake::LogRecord r{sink, tag ? tag : "", cmd, level, fmt ? povatv_fake_internal::vformat(fmt, ap) : ""};
    Log& l = theLog();
    std::lock_guard<std::mutex> lk(l.lock);
    if (l.echo) std::fprintf(stderr, "[%d:%d] %s", static_cast<int>(sink), level, r.text.c_str());
    if (l.records.size() >= kLogCap) l.records.pop_front();
    l.records.push_back(std::move(r));
}

bool passes(int module, int level, bool console) {
    Log& l = theLog();
    std::lock_guard<std::mutex> lk(l.lock);
    auto it = l.thresholds.find(module);
    if (it == l.thresholds.end()) return true;
    // With a threshold of 5, level 5 passes and level 4 does not. capture does not ask this;
    // callers check through log_is_output or log_is_outfile before they log.
    return level >= (console ? it->second.first : it->second.second);
}

}  // namespace

namespace povatv_fake {

void resetLog() {
    Log& l = theLog();
    std::lock_guard<std::mutex> lk(l.lock);
    // Thresholds taken from the environment go too and do not come back, as the constructor runs
    // only once. clearLog leaves thresholds alone.
    l.thresholds.clear();
    l.records.clear();
}

std::vector<LogRecord> logRecords() {
    Log& l = theLog();
    std::lock_guard<std::mutex> lk(l.lock);
    // Returns a copy, so the caller can walk it without the lock while logging goes on.
    return std::vector<LogRecord>(l.records.begin(), l.records.end());
}

void clearLog() {
    Log& l = theLog();
    std::lock_guard<std::mutex> lk(l.lock);
    l.records.clear();
}

void setLogThresholds(int module, int consoleThreshold, int fileThreshold) {
    Log& l = theLog();
    std::lock_guard<std::mutex> lk(l.lock);
    l.thresholds[module] = {consoleThreshold, fileThreshold};
}

}  // namespace povatv_fake

extern "C" {

// Keeps the low 16 bits of the module: 0x12 gives 0x01000012.
int log_get_cmd(int module) { return 0x01000000 | (module & 0xFFFF); }
int log_is_output(int module, int level) { return passes(module, level, true) ? 1 : 0; }
int log_is_outfile(int module, int level) { return passes(module, level, false) ? 1 : 0; }

void ymx_log_printfs(const char* tag, int cmd, int level, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    capture(povatv_fake::kConsoleLog, tag, cmd, level, format, ap);
    va_end(ap);
}

void fpi_log_printf(int cmd, int level, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    capture(povatv_fake::kFileLog, "", cmd, level, format, ap);
    va_end(ap);
}

void ymx_log_printf(const char* source, int level, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    capture(povatv_fake::kPlainLog, source, 0, level, format, ap);
    va_end(ap);
}

}  // extern "C"
