/*
 * Centres a text in an already filled line, overwriting its middle in place.
 */
#include "Util.h"

#include <cstring>

char* Util::FormatString(const char* text, char* line) {
    size_t n = strlen(line);
    size_t m = strlen(text);
    size_t at = n > 0 ? n / 2 - m / 2 : 0;
    memcpy(line + at, text, m);
    return line;
}
