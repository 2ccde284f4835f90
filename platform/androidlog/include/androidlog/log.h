// The Android log library's C interface as our programs use it: one line per
// call at a priority, under a tag.
#pragma once

extern "C" {

enum android_LogPriority {
  ANDROID_LOG_UNKNOWN = 0,
  ANDROID_LOG_DEFAULT,
  ANDROID_LOG_VERBOSE,  // 2
  ANDROID_LOG_DEBUG,
  ANDROID_LOG_INFO,
  ANDROID_LOG_WARN,
  ANDROID_LOG_ERROR,    // 6
  ANDROID_LOG_FATAL,
  ANDROID_LOG_SILENT,
};

int __android_log_write(int prio, const char* tag, const char* text);
int __android_log_print(int prio, const char* tag, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

}
