// A small program that asks the operator through the console's input layer,
// for the terminal tests of that layer.
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "ConsoleInput.h"

int main() {
    hvqp::InputStartup();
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
