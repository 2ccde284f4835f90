// Shared types of the halprobe console: a test table row, the test-function
// convention, the module identifiers and the list kinds of a module.
#pragma once

#include <cstdint>

// A test function gets a zero-filled scratch buffer of HVQP_SCRATCH_SIZE bytes
// and returns 0 for PASS, 1 for FAIL (any other value counts in the total only).
typedef int (*THAL_TEST_FUNC)(char* scratch);

enum { HVQP_SCRATCH_SIZE = 300 };

// One row of a module's static test table. The console points into the row
// (name, description), so tables are static and live for the whole run.
typedef struct {
    int32_t id;             // printed as three digits in the report line
    char name[128];         // menu name of the leaf
    char description[256];  // shown in brackets in the menu and the report
    THAL_TEST_FUNC testFunction;  // may be null: a separator entry
    uint8_t autoResult;     // 1: result stands; 0: a PASS is confirmed by the operator
} ST_THAL_TEST_CASE_T;

// Module identifiers: the index of a module's nodes in the frame's tables, so
// they also order the modules inside a menu section.
typedef enum {
    EN_HVQP_MODULE_HDCP2 = 7,
    EN_HVQP_MODULE_VFE_HDMI = 37,
    EN_HVQP_MODULE_VFE_VBY1RX = 39,
    EN_HVQP_MODULE_VSC = 40,
    EN_HVQP_MODULE_VPQ = 41,
    EN_HVQP_MODULE_VBE = 42,
    EN_HVQP_MODULE_VPQEXT = 43,
    EN_HVQP_MODULE_UT_GAL = 52,
    EN_HVQP_MODULE_UT_HDCP2 = 56,
    EN_HVQP_MODULE_UT_THERMAL = 59,
    EN_HVQP_MODULE_UT_SVP = 70,
    EN_HVQP_MODULE_UT_VFE_HDMI = 78,
    EN_HVQP_MODULE_UT_VPQ = 81,
    EN_HVQP_MODULE_CM_PLAYBACK = 89,
    EN_HVQP_MODULE_CM_AUTOTEST = 90,
    EN_HVQP_MODULE_ZLINK = 95,
    EN_HVQP_MODULE_Q5M_HAL_DEVICE = 96,
    EN_HVQP_MODULE_MAX = 96,      // highest identifier that registers
    EN_HVQP_MODULE_NOT_SET = 97,  // the Module default: registers nothing
} EN_HVQP_MODULE;

// The kinds of list a module may fill, in the order the frame walks them.
typedef enum {
    EN_HVQP_LIST_HAL_DRIVER = 0,
    EN_HVQP_LIST_MEDIA_PLAY,
    EN_HVQP_LIST_SYSTEM_DRIVER,
    EN_HVQP_LIST_VIDEO,
    EN_HVQP_LIST_UNIT_TEST,
    EN_HVQP_LIST_CM_PLAYBACK,
    EN_HVQP_LIST_CM_AUTOTEST,
    EN_HVQP_LIST_ZLINK,
    EN_HVQP_LIST_KINDS,
} EN_HVQP_LIST_KIND;
