// Text and report helpers of the console.
#pragma once

namespace Util {
// Writes text into the middle of line (at strlen(line)/2 - strlen(text)/2,
// no terminator written) and returns line; an empty line gets the text at its
// start. The text must not be longer than the line.
char* FormatString(const char* text, char* line);
// The report file's path, fixed at the first call from the local time
// (null while the local time cannot be read); printed once.
char* GetTestReportPath();
}  // namespace Util

// Creates the report file with its header and an empty totals box.
void printReport();

namespace hvqp {
enum { REPORT_LINE = 136, REPORT_BOX_BYTES = 6 * (REPORT_LINE + 1) };
// The report's per-run line for these fields (bounded whatever their lengths).
void FormatRunLine(char* out, unsigned size, const char* parent, int id,
                   const char* name, const char* description, int result);
// The totals line for these counts (136 characters).
void FormatTotalsLine(char* out, unsigned size, int total, int pass, int fail);
}  // namespace hvqp
