// The report file: a header, one line per counted run, and a totals box of
// fixed size at the end that every run overwrites in place.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "HvqpOs.h"
#include "TestCase.h"
#include "Util.h"

namespace {

const int kLine = hvqp::REPORT_LINE;

// A line of 136 fill characters with a centred text, and its line end.
void PutLine(FILE* f, char fill, const char* text = nullptr) {
    char line[kLine + 1];
    memset(line, fill, kLine);
    line[kLine] = '\0';
    if (text) Util::FormatString(text, line);
    fprintf(f, "%s\n", line);
}

// The box after its first line; at start-up the totals line's length is shown.
void PutBoxTail(FILE* f, bool sayLength) {
    PutLine(f, '-');
    PutLine(f, '-', " @TOTAL@ ");
    PutLine(f, '-');
    char totals[kLine * 2];
    hvqp::FormatTotalsLine(totals, sizeof totals, gTotalCount, gPassCount, gFailCount);
    if (sayLength) printf("length%d\n", int(strlen(totals)));
    fprintf(f, "%s\n", totals);
    PutLine(f, '-');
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
    PutLine(f, '#');
    PutLine(f, '#');
    PutLine(f, '#', " THAL1.1 Test Report ");
    PutLine(f, '#');
    PutLine(f, '#');
    PutLine(f, '-');
    PutBoxTail(f, true);
    fclose(f);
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
    // A file cut below the box's size behind our back: nothing is written,
    // so its start is not overwritten.
    if (fseek(f, -long(hvqp::REPORT_BOX_BYTES), SEEK_END) != 0) {
        printf("write fail!\n");
    } else {
        fprintf(f, "%s\n", line);
        PutLine(f, '#');
        PutBoxTail(f, false);
    }
    fclose(f);
    printf("\x1b[1;32mTest Report file generated at %s\n", path);
}
