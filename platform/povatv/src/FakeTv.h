// Internal pieces shared by the fake television's sources.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>

namespace povatv_fake_internal {

// printf into a std::string.
std::string vformat(const char* fmt, va_list ap);
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Escapes line ends and backslashes so a text stays on one line.
std::string escapeLine(const std::string& s);
// Adds one line to the journal of platform calls.
void journalNote(const std::string& line);
// A property as the platform holds it, for the framework's own use (not
// journalled, no injected result); false when it is not set.
bool propertyValue(const std::string& name, std::string* value);

}  // namespace povatv_fake_internal
