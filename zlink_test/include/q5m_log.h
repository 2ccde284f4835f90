// The two logging functions zlink_host_test exports under plain C names: one
// line to the Android log, one line to the kernel log.
#pragma once

extern "C" {

// Priority 6 - level for levels 0 (error) to 4 (verbose), 2 (verbose) above.
void q5m_log(unsigned level, const char* tag, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// " E ", " W ", " I ", " D " or " V " + tag + "::" + message, no line end
// added, cut to fit 1023 characters.
void q5m_log_kmsg(unsigned level, const char* tag, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

}
