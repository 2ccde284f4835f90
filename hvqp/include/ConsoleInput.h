// Console input: one layer for the three ways the console reads the terminal
// (menu words, formatted numbers, single keys), all through stdio on standard
// input so no byte is lost when they alternate. Standard output is flushed
// before every read. End of input is reported to the caller; every caller
// treats it as quit.
//
// A typed answer is one whole line. ReadWord and ReadInt take the first line
// that holds more than white space (blank lines are skipped, as a word or
// "%d" read skips them), look only at its first word and drop the rest of
// that line, however long, so nothing typed on it is taken for a later
// question or key. What each read gives back:
//   answer            ReadWord        ReadInt                 AskInt
//   "12", "+3", "-4"  the word        1, the number           the number
//   "1abc", "1.5"     the word        1, 1 (text after the    1
//                                     digits is dropped)
//   "0x10"            the word        1, 0                    0
//   "x", "-", "+"     the word        0, value untouched      asks again
//   beyond int range  the word        0, value untouched      asks again
//   end of input      false           -1                      false
// A number is read from the first word as "%d" reads one (optional sign,
// decimal digits), however long the word ("0000...05" is 5), but checked
// against the int range instead of wrapping.
// A prompt whose test does not say what a non-number means asks again with
// the same prompt (AskInt); the others say what they keep.
// Key loops read single keys (GetKey) and start after the line of the menu
// choice or answer before them has been consumed, so its Enter is no key.
//
// Call InputStartup() once before the first read (HvqpRunConsole does).
#pragma once

#include <cstdint>

namespace hvqp {
// Makes standard input unbuffered (once) and saves the terminal settings so
// they are restored on every exit.
void InputStartup();
// The first word of the answer line, at most size - 1 characters (the tail
// of a longer word is dropped with the rest of the line); false at end of
// input.
bool ReadWord(char* word, unsigned size);
// The answer line's number: 1 and *value set, 0 when the line does not start
// with a number in the int range (*value unchanged), -1 at end of input.
int ReadInt(int* value);
// Prints prompt (as given), reads the answer and asks again, prompt
// included, until it is a number; false at end of input.
bool AskInt(const char* prompt, int* value);
// For loops that poll between answers. InputEnded: true once standard input
// has ended (blank lines waiting are taken; any other typed text stays for
// the next read); it never waits. PollAnswer: waits at most timeout_ms for
// a typed line and takes it: 1 and its first word ("" for a blank line), 0
// when nothing was typed in time, -1 at end of input.
bool InputEnded();
int PollAnswer(char* word, unsigned size, uint32_t timeout_ms);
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
