// A small program that asks the operator through the console's input layer,
// for the terminal tests of that layer. Without an argument it runs one fixed
// conversation; with a kind of question (menu, number, ask, yesno, port, key)
// it asks that one again and again, printing what each answer gave, until
// the input ends.
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "ConsoleInput.h"

namespace {

// One question of the kind; false once the input has ended.
bool AskOnce(const std::string& kind) {
    int v = -7;
    if (kind == "menu" || kind == "key") {
        char word[20];
        printf("choice? ");
        if (!hvqp::ReadWord(word, sizeof word)) {
            printf("got end\n");
            return false;
        }
        printf("got [%s]\n", word);
        if (kind == "menu") return true;
        // A key loop after the choice, as the picture-quality tests run one.
        printf("keys\n");
        for (;;) {
            int key = hvqp::GetKey();
            printf("key=%d\n", key);
            if (key < 0) return false;
            if (key == 'q') return true;
        }
    }
    if (kind == "number") {
        printf("number? ");
        int r = hvqp::ReadInt(&v);
        printf("got %d %d\n", r, v);
        return r >= 0;
    }
    if (kind == "ask") {
        bool ok = hvqp::AskInt("ask?\n", &v);
        printf("got %d %d\n", int(ok), v);
        return ok;
    }
    if (kind == "yesno") {
        int r = _get_yes_no_with_text("ok?");
        printf("got %d\n", r);
        return r >= 0;
    }
    // The port question of the HDMI unit tests: asked until a port is typed.
    printf("port? ");
    int r = _get_number_with_range(&v, 0, 3, 10);
    printf("\ngot %d %d\n", r, v);
    return r == 0 || !feof(stdin);
}

}  // namespace

int main(int argc, char** argv) {
    hvqp::InputStartup();
    if (argc > 1) {
        while (AskOnce(argv[1])) {
        }
        return 0;
    }
    int yn = _get_yes_no_with_text("Go on?");
    printf("yes_no=%d\n", yn);

    // Type-ahead: wait (bounded) until the tester has typed something, then ask.
    printf("type ahead now\n");
    fflush(stdout);
    for (int i = 0; i < 1000 && _kbhit() < 7; ++i) usleep(10000);
    printf("asking\n");
    char line[20] = {0};
    int r = fgets_ex(line, sizeof line);
    line[strcspn(line, "\n")] = '\0';
    printf("fgets_ex=%d [%s]\n", r, line);

    int v = -7;
    r = _get_number_with_range(&v, 1, 10, 10);
    printf("\nnumber=%d value=%d\n", r, v);
    r = _get_number_with_range(&v, 1, 10, 16);
    printf("\nnumber=%d value=%d\n", r, v);

    // A formatted number, then a line: what the number read left behind
    // (its line end) is no answer.
    int n = 0;
    for (int k = 0; k < 2; ++k) {
        printf("int? ");
        r = hvqp::ReadInt(&n);
        printf("int=%d %d\n", r, n);
    }
    printf("line? ");
    r = fgets_ex(line, sizeof line);
    line[strcspn(line, "\n")] = '\0';
    printf("fgets_ex=%d [%s]\n", r, line);

    printf("idle=%d\n", int(hvqp::KeyWaiting()));
    printf("press a key\n");
    for (int i = 0; i < 1000 && !hvqp::KeyWaiting(); ++i) usleep(10000);
    int key = hvqp::GetKey();
    printf("key=%d\n", key);

    yn = _get_yes_no_with_text("Again?");
    printf("yes_no=%d\n", yn);
    return 0;
}
