/*
 * Drives the library's graphics calls from menu rows that keep no state between them, so no row
 * needs another to run first. Return values are dropped and every test returns 0. The Init and
 * Finalize rows only print their banner; opening and closing happen inside the rows that need
 * them.
 */
#include "UTGalTestCase.h"

#include "HvqpBanner.h"
#include "q5mhal/q5m_hal.h"

namespace {
// Each test that uses a family opens it, makes its one call and closes it.
void ZlinkPanel(int32_t on) {
    Q5M_NHAL_ZLINK_GAL_Init();
    Q5M_NHAL_ZLINK_GAL_PANEL_ENABLE(on);
    Q5M_NHAL_ZLINK_GAL_Finalize();
}
}  // namespace

int UTGalTest_Init(char*) {
    HVQP_UNIT_BANNER();
    return 0;
}

int UTGalTest_OsdSplit(char*) {
    HVQP_UNIT_BANNER();
    Q5M_NHAL_GAL_Init();
    Q5M_NHAL_GAL_OSDSPLIT(1);
    Q5M_NHAL_GAL_Finalize();
    return 0;
}

int UTGalTest_Finalize(char*) {
    HVQP_UNIT_BANNER();
    return 0;
}

int UTGalTest_Zlink_Init(char*) {
    HVQP_UNIT_BANNER();
    return 0;
}

int UTGalTest_Zlink_PanelOn(char*) {
    HVQP_UNIT_BANNER();
    ZlinkPanel(1);
    return 0;
}

int UTGalTest_Zlink_PanelOff(char*) {
    HVQP_UNIT_BANNER();
    ZlinkPanel(0);
    return 0;
}

int UTGalTest_Zlink_Finalize(char*) {
    HVQP_UNIT_BANNER();
    return 0;
}
