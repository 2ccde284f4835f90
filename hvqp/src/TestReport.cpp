// The report file: a header, one line per counted run, and a totals box of
// fixed size at the end that every run overwrites in place.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "HvqpOs.h"
#include "TestCase.h"
#include "Util.h"

namespace {

const int kLine = hvqp::REPORT_LINE;

// A line of 136 fill characters with a centred text, and its line end.
void PutLine(std::string& out, char fill, const char* text = nullptr) {
    char line[kLine + 1];
    memset(line, fill, kLine);
    line[kLine] = '\0';
    if (text) Util::FormatString(text, line);
    out += line;
    out += '\n';
}

// The box after its first line; at start-up the totals line's length is shown.
void PutBoxTail(std::string& out, bool sayLength) {
    PutLine(out, '-');
    PutLine(out, '-', " @TOTAL@ ");
    PutLine(out, '-');
    char totals[kLine * 2];
    hvqp::FormatTotalsLine(totals, sizeof totals, gTotalCount, gPassCount, gFailCount);
    if (sayLength) printf("length%d\n", int(strlen(totals)));
    out += totals;
    out += '\n';
    PutLine(out, '-');
}

// All of `size` bytes at `at`, straight to the file (no stream buffer that
// a later close could still write); false when any of it was not written.
bool WriteAt(int fd, const char* data, size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
        at += n;
    }
    return true;
}

}  // namespace

void hvqp::FormatTotalsLine(char* out, unsigned size, int total, int pass, int fail) {
    snprintf(out, size, "-%37s%-25d%10s%-25d%-10s%-25d%3s", "Total TestCase : ", total,
             "PASS : ", pass, "FAIL :  ", fail, "-");
}

void hvqp::FormatRunLine(char* out, unsigned size, const char* parent, int id, const char* name,
                         const char* description, int result) {
    // Only 0 and 1 have a verdict; anything else is told apart from both.
    const char* text = result == 0 ? "PASS" : result == 1 ? "FAIL" : "UNKNOWN";
    snprintf(out, size, "# TestCase: %-25s %03d.%-25s(%-30s) %10s%8s", parent, id, name,
             description, text, "#");
}

char* Util::GetTestReportPath() {
    static char path[255];
    static bool made = false;
    if (made) return path;
    struct tm now;
    if (!hvqp::os::LocalNow(&now)) return nullptr;
    char name[64];
    snprintf(name, sizeof name, "%02d_%02d_%02d_%02d_%02d.txt", now.tm_mon + 1, now.tm_mday,
             now.tm_hour, now.tm_min, now.tm_sec);
    std::string full = hvqp::os::Path("/tmp/var/log/") + name;
    if (full.size() >= sizeof path) return nullptr;  // a test root too deep to hold
    memcpy(path, full.c_str(), full.size() + 1);
    made = true;
    printf("Test Report file path : %s\n", path);
    return path;
}

void printReport() {
    const char* path = Util::GetTestReportPath();
    FILE* f = path ? hvqp::os::OpenOwnFile(path, "w+") : nullptr;
    if (!f) {
        printf("write fail!\n");
        return;
    }
    std::string text;
    PutLine(text, '#');
    PutLine(text, '#');
    PutLine(text, '#', " THAL1.1 Test Report ");
    PutLine(text, '#');
    PutLine(text, '#');
    PutLine(text, '-');
    PutBoxTail(text, true);
    const bool written = WriteAt(fileno(f), text.data(), text.size(), 0);
    if (fclose(f) != 0 || !written) {
        // A cut header and box (a full disk) would pass for the report and
        // have its runs written into it: no report is better.
        unlink(path);
        printf("write fail!\n");
    }
}

void TestCase::EndTest() {
    char line[385];
    Case* up = getParaent();
    hvqp::FormatRunLine(line, sizeof line, up ? up->getName() : "", id, getName(),
                        getDescription(), result);
    const char* path = Util::GetTestReportPath();
    FILE* f = path ? hvqp::os::OpenOwnFile(path, "r+") : nullptr;
    if (!f) {
        printf("Test Report file open fail!!!(you can ignore this)\n");
        return;
    }
    const int fd = fileno(f);
    struct stat st;
    bool ok = false;
    // A file cut below the box's size behind our back: nothing is written,
    // so its start is not overwritten.
    if (fstat(fd, &st) != 0 || st.st_size < off_t(hvqp::REPORT_BOX_BYTES)) {
        printf("write fail!\n");
    } else {
        // The run's line and the new box take the old box's place and run
        // past the old end. The part past the end is written first: when the
        // disk has no room for it, nothing the file held has changed yet, and
        // the file is cut back to its length before this run. The rest only
        // overwrites bytes the file already has.
        std::string text = line;
        text += '\n';
        PutLine(text, '#');
        PutBoxTail(text, false);
        const off_t end = st.st_size;
        const size_t box = hvqp::REPORT_BOX_BYTES;
        ok = WriteAt(fd, text.data() + box, text.size() - box, end) &&
             WriteAt(fd, text.data(), box, end - off_t(box));
        if (!ok) {
            if (ftruncate(fd, end) != 0) {
                // Nothing more to do: the run still counts.
            }
            printf("write fail!\n");
        }
    }
    if (fclose(f) != 0 && ok) printf("write fail!\n");
    printf("\x1b[1;32mTest Report file generated at %s\n", path);
}
