#include "ConsoleInput.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <termios.h>

#include "HvqpOs.h"

namespace hvqp {
namespace {

// Bytes that stdin holds in its own buffer (read from the descriptor but not
// yet consumed, a pushed-back character included).
int StdioBuffered() {
#if defined(__GLIBC__)
    FILE* f = stdin;
    int n = int(f->_IO_read_end - f->_IO_read_ptr);
    const int inBackup = 0x100;  // glibc's flag: reading from the push-back area
    if (f->_flags & inBackup) n += int(f->_IO_save_end - f->_IO_save_base);
    return n > 0 ? n : 0;
#else
    return 0;
#endif
}

}  // namespace

void InputStartup() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Unbuffered: the descriptor's count of waiting bytes is then exact.
        setvbuf(stdin, nullptr, _IONBF, 0);
        os::SaveTerminal();
    });
}

namespace {

// The number a word starts with, as "%d" reads it (optional sign, decimal
// digits), fed one character at a time so that a word of any length is
// judged by its value: leading zeros add nothing, and once the magnitude is
// past the int range further digits are only counted as out of range.
class LeadingInt {
public:
    void Take(char c) {
        const bool first = !started_;
        started_ = true;
        if (done_) return;
        if (first && (c == '-' || c == '+')) {
            negative_ = c == '-';
        } else if (c >= '0' && c <= '9') {
            digits_ = true;
            if (magnitude_ <= kBeyond) magnitude_ = magnitude_ * 10 + (c - '0');
        } else {
            done_ = true;  // the number ends at the first other character
        }
    }
    // False when there was no digit or the value lies outside the int range.
    bool Value(int* value) const {
        if (!digits_) return false;
        const long long v = negative_ ? -magnitude_ : magnitude_;
        if (v < INT_MIN || v > INT_MAX) return false;
        *value = int(v);
        return true;
    }

private:
    static constexpr long long kBeyond = 1LL + INT_MAX;  // -INT_MIN: the largest magnitude that fits
    bool started_ = false;
    bool negative_ = false;
    bool digits_ = false;
    bool done_ = false;
    long long magnitude_ = 0;  // at most kBeyond * 10 + 9
};

// Takes one line: its first word into word (at most size - 1 characters,
// *cut set when the word was longer) and the rest of the line dropped; every
// character of the word, kept or not, also goes to number when given.
// 1 for a line (word "" when it was blank), -1 at end of input before any
// character of it.
int TakeLine(char* word, unsigned size, bool* cut, LeadingInt* number = nullptr) {
    fflush(stdout);
    unsigned n = 0;
    *cut = false;
    int c = getc(stdin);
    if (c == EOF) return -1;
    while (c != EOF && c != '\n' && isspace(c)) c = getc(stdin);
    while (c != EOF && !isspace(c)) {
        if (n + 1 < size) word[n++] = char(c);
        else *cut = true;
        if (number) number->Take(char(c));
        c = getc(stdin);
    }
    while (c != EOF && c != '\n') c = getc(stdin);  // the rest of the answer line
    if (size > 0) word[n] = '\0';
    return 1;
}

// The first line holding a word (size is at least 1), and the number that
// word starts with when number is given; false at end of input.
bool TakeAnswer(char* word, unsigned size, bool* cut, LeadingInt* number = nullptr) {
    for (;;) {
        if (number) *number = LeadingInt();
        if (TakeLine(word, size, cut, number) < 0) return false;
        if (word[0] != '\0' || *cut) return true;
    }
}

}  // namespace

bool ReadWord(char* word, unsigned size) {
    char none[2];
    bool cut = false;
    return size > 0 ? TakeAnswer(word, size, &cut) : TakeAnswer(none, sizeof none, &cut);
}

int ReadInt(int* value) {
    char first[2];  // only to tell a blank line from a word
    bool cut = false;
    LeadingInt number;
    if (!TakeAnswer(first, sizeof first, &cut, &number)) return -1;
    return number.Value(value) ? 1 : 0;
}

bool AskInt(const char* prompt, int* value) {
    for (;;) {
        if (prompt) printf("%s", prompt);
        int r = ReadInt(value);
        if (r != 0) return r > 0;
    }
}

bool InputEnded() {
    // Blank lines are taken (every read skips them anyway); the first other
    // byte is put back for the read it belongs to.
    for (;;) {
        if (feof(stdin)) return true;
        if (TypeAhead() == 0 && !os::WaitInput(0)) return false;
        int c = getc(stdin);
        if (c == EOF) return true;
        if (!isspace(c)) {
            ungetc(c, stdin);
            return false;
        }
    }
}

int PollAnswer(char* word, unsigned size, uint32_t timeout_ms) {
    fflush(stdout);
    if (feof(stdin)) return -1;
    if (StdioBuffered() == 0 && !os::WaitInput(timeout_ms)) return 0;
    bool cut = false;
    return TakeLine(word, size, &cut);
}

namespace {
// Canonical mode and echo off for as long as it lives (a single key is then
// readable at once); the settings before it are restored.
class RawKeys {
public:
    RawKeys() : tty_(os::TermGet(&saved_)) {
        if (!tty_) return;
        struct termios raw = saved_;
        raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        os::TermSet(&raw);
    }
    ~RawKeys() {
        if (tty_) os::TermSet(&saved_);
    }

private:
    struct termios saved_;
    bool tty_;
};
}  // namespace

int GetKey() {
    fflush(stdout);
    RawKeys raw;
    int c = getc(stdin);
    return c == EOF ? -1 : c;
}

bool KeyWaiting() {
    fflush(stdout);
    if (StdioBuffered() > 0) return true;
    RawKeys raw;
    return os::WaitInput(0);
}

void DiscardInput() {
    for (int n = StdioBuffered(); n > 0; --n) getc(stdin);
}

int TypeAhead() { return os::PendingInputBytes() + StdioBuffered(); }

}  // namespace hvqp

int _kbhit() {
    struct termios t;
    bool tty = hvqp::os::TermGet(&t);
    if (tty) {
        t.c_lflag &= tcflag_t(~ICANON);
        hvqp::os::TermSet(&t);
    }
    int n = hvqp::TypeAhead();
    if (tty) {
        t.c_lflag |= ICANON;
        hvqp::os::TermSet(&t);
    }
    return n;
}

int _str_to_long(const char* text, long* out, uint8_t base) {
    int b = (base == 8 || base == 10 || base == 16 || base == 32) ? base : 0;
    char* end = nullptr;
    errno = 0;
    long v = strtol(text, &end, b);
    if (*end != '\0' || errno == ERANGE) return -1;
    *out = v;
    return 0;
}

namespace {
// One line of at most 254 characters; false at end of input.
bool ReadLine(char* line) {
    memset(line, 0, 256);
    fflush(stdout);
    return fgets(line, 255, stdin) != nullptr;
}

// The first word of an answer line; false at end of input.
bool ReadAnswerWord(char* word) {
    for (;;) {
        hvqp::DiscardInput();
        hvqp::os::Usleep(10);
        char line[20] = {0};
        if (fgets_ex(line, sizeof line) != 0) {
            if (feof(stdin)) return false;
            continue;
        }
        if (sscanf(line, "%19s", word) == 1) return true;
    }
}
}  // namespace

int fgets_ex(char* destination, int size) {
    int n = _kbhit();
    char line[256];
    if (!ReadLine(line)) return -1;
    while (n >= int(strlen(line))) {
        n -= int(strlen(line));
        if (!ReadLine(line)) return -1;
    }
    const char* answer = line + n;
    if (int(strlen(answer)) < size - 1) {
        strncpy(destination, answer, size_t(size));
        return 0;
    }
    printf("string length more than input buffer %d\n", size);
    return -1;
}

int _get_yes_no() {
    char word[20];
    for (;;) {
        if (!ReadAnswerWord(word)) return -1;
        if (strcmp(word, "y") == 0) return 1;
        if (strcmp(word, "n") == 0) return 0;
        printf("\nUnknown Input > %s\n", word);
    }
}

int _get_yes_no_with_text(const char* question) {
    printf("\n%s <y/n> ", question);
    return _get_yes_no();
}

int _get_number_with_range(int* out, int minimum, int maximum, unsigned base) {
    char word[20];
    if (!ReadAnswerWord(word)) return -1;
    long v = 0;
    if (_str_to_long(word, &v, uint8_t(base & 0xFF)) != 0) {
        printf("\nUnknown Input > %s", word);
        return -1;
    }
    if (v < minimum || v > maximum) {
        printf("\n invalid inout > %s", word);
        return -1;
    }
    *out = int(v);
    return 0;
}

void dump_mem(const unsigned char* data, unsigned length) {
    const char* rule = "------------------------------------------------------------\n";
    printf("%s", rule);
    printf("ADDRESS   00 01 02 03 04 05 06 07   08 09 0A 0B 0C 0D 0E 0F \n");
    printf("%s", rule);
    for (unsigned i = 0; i < length; i += 16) {
        printf("%08x  ", i);
        for (unsigned j = 0; j < 16; ++j) {
            if (i + j < length) printf("%02x ", data[i + j]);
            else printf("-- ");
            if (((i + j) & 7) == 7) printf("  ");
        }
        printf(" ");
        for (unsigned j = 0; j < 16 && i + j < length; ++j) {
            unsigned char c = data[i + j];
            putchar(c >= 0x20 && c <= 0x7E ? c : '.');
        }
        printf("\n");
    }
    printf("%s", rule);
}
