// Console input: one layer for the three ways the console reads the terminal
// (menu words, formatted numbers, single keys), all through stdio on standard
// input so no byte is lost when they alternate. Standard output is flushed
// before every read. End of input is reported to the caller; every caller
// treats it as quit.
//
// Call InputStartup() once before the first read (HvqpRunConsole does).
#pragma once

#include <cstdint>

namespace hvqp {
// Makes standard input unbuffered (once) and saves the terminal settings so
// they are restored on every exit.
void InputStartup();
// Reads one white-space delimited word of at most size - 1 characters (the
// tail of a longer word is discarded); false at end of input.
bool ReadWord(char* word, unsigned size);
// Reads a decimal integer as "%d" does: 1 read, 0 no number there (the word
// that is not a number is discarded, so a loop asking again does not spin on
// it), -1 end of input.
int ReadInt(int* value);
// One key without Enter and without echo: the character, or -1 at end of input.
int GetKey();
// True when a key is waiting (or input has ended, so GetKey returns -1 at once).
bool KeyWaiting();
// Drops what standard input holds buffered in the process.
void DiscardInput();
// Bytes typed ahead: held by the terminal driver plus buffered in the process.
int TypeAhead();
}  // namespace hvqp

// The helpers test functions use.
int _kbhit();
// Strict conversion: 0 and *out set, -1 (and *out unchanged) when the text
// is not all a number or out of range. Base 8, 10, 16 or 32, else automatic.
int _str_to_long(const char* text, long* out, uint8_t base);
// Reads the answer line, skipping lines typed before the call; 0, or -1 at
// end of input or when the answer does not fit size - 1 characters.
int fgets_ex(char* destination, int size);
// 1 for "y", 0 for "n", asking again otherwise; -1 at end of input.
int _get_yes_no();
int _get_yes_no_with_text(const char* question);
// Asks once: 0 and *out set, or -1 (refused or end of input).
int _get_number_with_range(int* out, int minimum, int maximum, unsigned base);
void dump_mem(const unsigned char* data, unsigned length);
