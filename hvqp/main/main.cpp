// halprobe: the HAL test console.
#include "TestFrame.h"

int main() { return HvqpRunConsole(); }
