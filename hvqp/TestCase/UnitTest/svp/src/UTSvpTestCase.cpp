/*
 * Each case prints the unit banner, ignores its argument and returns a fixed result, 0 for the
 * first and 1 for the second.
 */
#include "UTSvpTestCase.h"

#include "HvqpBanner.h"

int UTSvpTestCase1(char*) {
    HVQP_UNIT_BANNER();
    return 0;
}

int UTSvpTestCase2(char*) {
    HVQP_UNIT_BANNER();
    return 1;
}
