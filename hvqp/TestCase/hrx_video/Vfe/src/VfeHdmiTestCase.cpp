// HDMI input tests: display tests, the switch test, the background test and
// the one-shot receiver queries.
#include <cstring>

#include "VfeDisplay.h"
#include "VfeTestCase.h"

using vfe::Act;
using vfe::AskExit;
using vfe::Timing;

namespace {

// Kept at file scope so that it outlives a run. Both teardowns set it back to 0, while a Leave
// answer keeps it, and the next display test then starts its loop from that state.
uint8_t g_hdmiState = 0;

// The EDIDs written at every bring-up: the scaler helpers' own.
const std::array<std::array<uint8_t, 256>, 4>& hdmi_default_edid = hdmi_default_edid_2;

const char* kPortQuestion = "Input port: 0(HDMI1); 1(HDMI2); 2(HDMI3); 3(HDMI4);\n";

// All four EDIDs are written before hot plug detect is enabled, because an HDMI source usually
// reads the EDID as soon as it sees hot plug. The loop bound must match the four entries of the
// table.
void WriteEdids() {
    for (uint8_t port = 0; port < 4; ++port) Q5M_NHAL_VFE_HDMI_WriteEDID(port, hdmi_default_edid[port].data());
    Q5M_NHAL_VFE_HDMI_EnableHPD();
}

// Initialise, open, EDIDs, the operator's port, connect; false on failure
// (the failed step undone).
bool BringUp(uint8_t* port) {
    if (Q5M_NHAL_VFE_HDMI_Initialize() != 0) {
        printf("HDMI_Initialize fail\n");
        Q5M_NHAL_VFE_HDMI_Uninitialize();
        return false;
    }
    if (Q5M_NHAL_VFE_HDMI_Open() != 0) {
        printf("HDMI_Open fail\n");
        Q5M_NHAL_VFE_HDMI_Close();
        return false;
    }
    WriteEdids();
    // Initialise and open have both succeeded by now, so the end of input here undoes both, in
    // reverse order.
    if (!vfe::AskPort(port, kPortQuestion)) {
        Q5M_NHAL_VFE_HDMI_Close();
        Q5M_NHAL_VFE_HDMI_Uninitialize();
        return false;
    }
    if (Q5M_NHAL_VFE_HDMI_Connect(*port) != 0) {
        printf("HDMI_Connect fail\n");
        Q5M_NHAL_VFE_HDMI_Disconnect(*port);
        return false;
    }
    // The scaler helpers' timing reads follow this test's port.
    Api_vsc_Misc_SetHDMIPort(*port);
    return true;
}

// Everything down: the next run starts from the beginning, as the first did.
int Teardown(uint8_t port) {
    // Runs against the order of the bring-up: the scaler lets go of the input first, then the
    // receiver's port, its open and its initialisation are undone. The port must be the one
    // connected now, not the one first asked for.
    Q5M_NHAL_VSC_Disconnect(0, vfe::Source(Q5M_VSC_INPUTSRC_HDMI), 0);
    Q5M_NHAL_VFE_HDMI_Disconnect(port);
    Q5M_NHAL_VFE_HDMI_Close();
    Q5M_NHAL_VFE_HDMI_Uninitialize();
    g_hdmiState = 0;
    return 0;
}

// Moves the connection to a port the operator names; false at end of input.
bool ChangePort(uint8_t* port, bool reopen) {
    // The answer goes into a local first. At the end of input *port still names the connected
    // port, and the teardown that follows disconnects the right one.
    uint8_t next = 0;
    if (!vfe::AskPort(&next, "VfeHdmiHVQPTestCase change port, 0(HDMI1); 1(HDMI2); 2(HDMI3); \n")) return false;
    Q5M_NHAL_VFE_HDMI_Disconnect(*port);
    // Only the background test asks for this extra open between the disconnect and the connect.
    if (reopen) Q5M_NHAL_VFE_HDMI_Open();
    *port = next;
    // The connection state is left alone. If the new port already has a valid timing on the next
    // pass, the loop stays in state 3; if not, it blanks the window and goes through the reconnect
    // steps.
    Q5M_NHAL_VFE_HDMI_Connect(*port);
    Api_vsc_Misc_SetHDMIPort(*port);
    return true;
}

// The display tests of this receiver: spec filled for the port.
vfe::DisplaySpec Spec(const char* function, int line, uint8_t* port) {
    vfe::DisplaySpec s = vfe::MakeSpec(function, line, Q5M_VSC_INPUTSRC_HDMI, "VfeHdmiHVQPTestCase:%d\n");
    // The callbacks hold the address of the caller's port, not its value. The spec is built before
    // the operator has named a port, and ChangePort may alter it during the run, so read and
    // teardown must see the current value. The port variable has to live until the loop returns.
    s.read = [port](Timing* t) { vfe::ReadHdmi(*port, t); };
    s.print = [](const Timing& t) { vfe::PrintTiming("GetPortTimingInfo", t, true); };
    s.teardown = [port] { return Teardown(*port); };
    return s;
}

// The InfoFrame records of a run of test 2, zero-filled at its start.
struct InfoFrames {
    Q5M_HAL_VFE_HDMI_AVI_INFO_T avi;
    Q5M_HAL_VFE_HDMI_SPD_INFO_T spd;
    Q5M_HAL_VFE_HDMI_VSI_INFO_T vsi;
    Q5M_HAL_VFE_HDMI_DRM_INFO_T drm;
    Q5M_HAL_VFE_HDMI_PACKET_INFO_T packet;
};

// The library's texts are fixed-size fields: never read past them.
void PrintSpd(const Q5M_HAL_VFE_HDMI_SPD_INFO_T& s) {
    printf("Q5M_NHAL_VFE_HDMI_GetPortSPDInfo->VendorName:%.*s\n", int(sizeof s.VendorName), s.VendorName);
    printf("Q5M_NHAL_VFE_HDMI_GetPortSPDInfo->ProductDescription:%.*s\n", int(sizeof s.ProductDescription),
           s.ProductDescription);
    printf("Q5M_NHAL_VFE_HDMI_GetPortSPDInfo->SourceDeviceInfo:%d\n", s.SourceDeviceInfo);
}

void PrintVsi(const Q5M_HAL_VFE_HDMI_VSI_INFO_T& v) {
    printf("Q5M_NHAL_VFE_HDMI_GetPortVSIInfo->eVideoFormat:%d\n", int(v.eVideoFormat));
    printf("Q5M_NHAL_VFE_HDMI_GetPortVSIInfo->e3DStructure:%d\n", int(v.e3DStructure));
    printf("Q5M_NHAL_VFE_HDMI_GetPortVSIInfo->e3DExtData:%d\n", int(v.e3DExtData));
}

// Answers the exit question of test 2: reads and prints one kind of InfoFrame, then asks whether
// to go on. Answering 1 to the second question takes everything down, any other number returns to
// polling, and the menu can come back after another 101 passes.
Act InfoFrameMenu(uint8_t port, InfoFrames& r) {
    int choice = 0;
    if (!vfe::Ask(&choice, "VfeHdmiHVQPTestCase Get InfoFrame, 0(all) 1(AVI); 2(SPD); 3(VSI); 4(DRM);\n"))
        return Act::Ended;
    switch (choice) {
    case 1:
        Q5M_NHAL_VFE_HDMI_GetPortAVIInfo(port, &r.avi);
        // A video code of 0, as in the zero-filled record, prints nothing for this choice.
        if (r.avi.VideoIdCode != 0) {
            printf("Q5M_NHAL_VFE_HDMI_GetPortAVIInfo->eHDMIMode:%d\n", int(r.avi.eHDMIMode));
            printf("Q5M_NHAL_VFE_HDMI_GetPortAVIInfo->VideoIdCode:%d\n", r.avi.VideoIdCode);
            printf("Q5M_NHAL_VFE_HDMI_GetPortAVIInfo->ePixelEncoding:%d\n", int(r.avi.ePixelEncoding));
        }
        break;
    case 2:
        Q5M_NHAL_VFE_HDMI_GetPortSPDInfo(port, &r.spd);
        PrintSpd(r.spd);
        break;
    case 3:
        Q5M_NHAL_VFE_HDMI_GetPortVSIInfo(port, &r.vsi);
        PrintVsi(r.vsi);
        break;
    case 4:
        // This is the one read in the menu whose result is checked: a failure prints a single line
        // instead of the record's fields.
        if (Q5M_NHAL_VFE_HDMI_GetDRMInfo(port, &r.drm) != 0) {
            printf("Get DRM packet NG\n");
        } else {
            printf("Q5M_NHAL_VFE_HDMI_GetDRMInfo->nVersion:%d\n", r.drm.nVersion);
            printf("Q5M_NHAL_VFE_HDMI_GetDRMInfo->nLength:%d\n", r.drm.nLength);
            printf("Q5M_NHAL_VFE_HDMI_GetDRMInfo->eEOTFtype:%d\n", int(r.drm.eEOTFtype));
        }
        break;
    case 0: {
        Q5M_NHAL_VFE_HDMI_GetPortPacketInfo(port, &r.packet);
        const Q5M_HAL_VFE_HDMI_AVI_INFO_T& a = r.packet.stAVI;
        if (a.VideoIdCode != 0) {
            printf("Q5M_NHAL_VFE_HDMI_GetPortPacketInfo.stAVI.eHDMIMode:%d\n", int(a.eHDMIMode));
            printf("Q5M_NHAL_VFE_HDMI_GetPortPacketInfo.stAVI.VideoIdCode:%d\n", a.VideoIdCode);
            printf("Q5M_NHAL_VFE_HDMI_GetPortPacketInfo.stAVI.ePixelEncoding:%d\n", int(a.ePixelEncoding));
        }
        PrintSpd(r.spd);
        PrintVsi(r.vsi);
        break;
    }
    // An unknown choice prints nothing and still leads to the question below, so a mistyped number
    // does not end the run.
    default: break;
    }
    int again = 0;
    if (!vfe::Ask(&again, "VfeHdmiHVQPTestCase Get InfoFrame again?, 0(YES) 1(No)\n")) return Act::Ended;
    return again == 1 ? Act::Teardown : Act::Go;
}

// Display tests 1 to 3 and the background test share the bring-up.
int Display(vfe::DisplaySpec& s, uint8_t& port) {
    // The spec is complete before this call, yet the port is asked for in here. That works because
    // the callbacks look the port up through its address. A failed bring-up returns 1 before the
    // first pass.
    if (!BringUp(&port)) return 1;
    return vfe::RunDisplay(s, g_hdmiState);
}

}  // namespace

// Returns a reference, so a caller can change the state as well as read it, and the next display
// test starts from what it finds.
uint8_t& VfeHdmiConnectionState() { return g_hdmiState; }

int VfeHdmiHVQPTestCase1(char*) {
    VFE_BANNER();
    uint8_t port = 0;
    vfe::DisplaySpec s = Spec(__FUNCTION__, __LINE__, &port);
    s.exitQuestion = [&port] {
        // Answer 0 moves to another port and polls on, 1 takes everything down and passes, and 3
        // passes with the picture left up. Answer 2 and other numbers have no branch of their own
        // and simply continue on the same port.
        int a = AskExit("VfeHdmiHVQPTestCase Exit, 0(No) 1(YES) 2(Don't Change Port) 3(Close)");
        if (a < 0) return Act::Ended;
        if (a == 0) return ChangePort(&port, false) ? Act::Go : Act::Ended;
        if (a == 1) return Act::Teardown;
        if (a == 3) return Act::Leave;
        return Act::Go;
    };
    return Display(s, port);
}

int VfeHdmiHVQPTestCase2(char*) {
    VFE_BANNER();
    uint8_t port = 0;
    // One set of records serves the whole run. The callback holds it by reference, which is valid
    // because the loop finishes before this function returns.
    InfoFrames records;
    memset(&records, 0, sizeof records);
    vfe::DisplaySpec s = Spec(__FUNCTION__, __LINE__, &port);
    s.exitQuestion = [&port, &records] {
        int a = AskExit("VfeHdmiHVQPTestCase Exit, 0(No) 1(YES) 3(Close)");
        if (a < 0) return Act::Ended;
        if (a == 0) return InfoFrameMenu(port, records);
        if (a == 1) return Act::Teardown;
        if (a == 3) return Act::Leave;
        return Act::Go;
    };
    return Display(s, port);
}

int VfeHdmiHVQPTestCase3(char*) {
    VFE_BANNER();
    uint8_t port = 0;
    vfe::DisplaySpec s = Spec(__FUNCTION__, __LINE__, &port);
    // Nothing is captured, since this test stays on the port chosen at bring-up. Only an answer of
    // 1 ends it; other numbers give another 101 passes.
    s.exitQuestion = [] {
        int a = AskExit("VfeHdmiHVQPTestCase Exit, 0(No) 1(YES)");
        if (a < 0) return Act::Ended;
        return a == 1 ? Act::Teardown : Act::Go;
    };
    return Display(s, port);
}

int VfeHdmiHVQPTestCase4(char*) {
    VFE_BANNER();
    uint8_t port = 0;
    vfe::DisplaySpec s = Spec(__FUNCTION__, __LINE__, &port);
    // Without a counter line there is no exit question, so exitQuestion may stay empty. The
    // operator is asked through again instead, which runs once after each connect. While the
    // picture is steady the loop polls for a typed q, 10 ms a pass.
    s.counterLine = nullptr;
    s.passUs = 10000;
    s.debugLine = false;
    s.secondUnblank = true;
    // The loop records the scaler type after the again question instead of at the connect, so this
    // setting depends on again being set.
    s.lastTypeAtAnswer = true;
    s.again = [] {
        int a = AskExit("VfeHdmiHVQPTestCase Get timinginfo again?, 0(YES) 1(No) 3(Close)");
        if (a < 0) return Act::Ended;
        if (a == 1) return Act::Teardown;
        if (a == 3) return Act::Leave;
        return Act::Go;
    };
    return Display(s, port);
}

int VfeHdmiHVQPTestBackGroundDetect(char*) {
    VFE_BANNER();
    uint8_t port = 0;
    vfe::DisplaySpec s = Spec(__FUNCTION__, __LINE__, &port);
    s.debugLine = false;
    // Connecting skips the timing poll and the region prompts in this test.
    s.checkAndRegion = false;
    // Replaces the teardown that Spec installed. The difference is that the receiver is closed but
    // stays initialised.
    s.teardown = [&port] {
        Q5M_NHAL_VSC_Disconnect(0, vfe::Source(Q5M_VSC_INPUTSRC_HDMI), 0);
        Q5M_NHAL_VFE_HDMI_Disconnect(port);
        Q5M_NHAL_VFE_HDMI_Close();
        g_hdmiState = 0;  // the scaler is disconnected: a next run connects it again
        return 0;
    };
    s.exitQuestion = [&port] {
        int a = AskExit("VfeHdmiHVQPTestCase Exit, 0(No) 1(YES) 2(Don't Change Port)");
        if (a < 0) return Act::Ended;
        // The true asks ChangePort to open the receiver again before it connects the new port.
        if (a == 0) return ChangePort(&port, true) ? Act::Go : Act::Ended;
        return a == 1 ? Act::Teardown : Act::Go;
    };
    return Display(s, port);
}

int VfeHdmiHVQP_SwitchToHDMI(char*) {
    VFE_BANNER();
    // Index 2 is HDMI3 in the port question. The switch test asks for no port.
    constexpr uint8_t port = 2;
    // The results of these steps are not checked. If they lead to no timing, RunSwitch reports it
    // as "No Signal" and the test returns 1.
    Q5M_NHAL_VFE_HDMI_Initialize();
    Q5M_NHAL_VFE_HDMI_Open();
    WriteEdids();
    Q5M_NHAL_VFE_HDMI_Connect(port);
    Api_vsc_Misc_SetHDMIPort(port);
    vfe::SwitchSpec s;
    s.againLine = "HDMI GetInfo Again";
    s.redetectLine = "ReDetect HDMI Again, 0(No), 1(YES)";
    s.type = Q5M_VSC_INPUTSRC_HDMI;
    // port needs no capture, because it is a compile-time constant passed by value.
    s.read = [](Timing* t) { vfe::ReadHdmi(port, t); };
    s.print = [](const Timing& t) { vfe::PrintTiming("GetPortTimingInfo", t, true); };
    // There is no teardown after this: the receiver stays connected and the picture stays up when
    // the test returns. The connection state of the display tests is not touched either.
    return vfe::RunSwitch(s);
}

// ------------------------------------------------------------ one-shot queries

namespace {
// The port question; false at end of input.
bool QueryPort(uint8_t* port) {
    // The queries built on this neither initialise nor connect the receiver, so they report on
    // whatever state earlier tests left it in.
    return vfe::AskPort(port, kPortQuestion);
}
}  // namespace

int VfeHdmiHVQPTest_GetRxPortCnt(char*) {
    printf("VfeHdmiHVQPTest_GetRxPortCnt = %d\n", Q5M_NHAL_VFE_HDMI_GetRxPortCnt());
    return 0;
}

int VfeHdmiHVQPTest_GetIsConnected(char*) {
    uint8_t port = 0;
    if (!QueryPort(&port)) return 1;
    // Starts at 0, so the line below has a defined value to print even if the call writes nothing.
    uint8_t b = 0;
    Q5M_NHAL_VFE_HDMI_GetConnectionState(port, &b);
    printf("VfeHdmiHVQPTest_GetIsConnected(%d) = %d\n", port, b);
    return 0;
}

int VfeHdmiHVQPTest_GetEDID(char*) {
    uint8_t port = 0;
    if (!QueryPort(&port)) return 1;
    uint8_t edid[256];
    memset(edid, 0, sizeof edid);
    Q5M_NHAL_VFE_HDMI_ReadEDID(port, edid);
    printf("VfeHdmiHVQPTest_GetEDID = %d\n", port);
    for (int i = 0; i < 256; ++i) {
        printf("%x, ", edid[i]);
        // Breaks the line after every 16th byte, at i = 15, 31 and so on up to 255, which gives 16
        // rows for the 256 bytes.
        if (i % 16 == 15) printf("\n");
    }
    return 0;
}

int VfeHdmiHVQPTest_isHDMI20Supported(char*) {
    printf("VfeHdmiHVQPTest_isHDMI20Supported = %d\n", Q5M_NHAL_VFE_HDMI_Get_isHDMI20Supported());
    return 0;
}

int VfeHdmiHVQPTest_HDCP_Version(char*) {
    uint8_t port = 0;
    if (!QueryPort(&port)) return 1;
    printf("VfeHdmiHVQPTest_HDCP_Version(%d) = %d\n", port, Q5M_NHAL_VFE_HDMI_Get_HDCP_Version(port));
    return 0;
}

int VfeHdmiHVQPTest_Set_HotPlug(char*) {
    uint8_t port = 0;
    if (!QueryPort(&port)) return 1;
    uint8_t level = 0;
    // AskPort serves here as a plain 8-bit number prompt. If the input ends at this second
    // question, the hot plug level is not changed.
    if (!vfe::AskPort(&level, "Hotplug: 0(Low); 1(High);\n")) return 1;
    Q5M_NHAL_VFE_HDMI_Set_HotPlug(port, level);
    return 0;
}

int VfeHdmiHVQPTest_GetLogicalPort(char*) {
    printf("VfeHdmiHVQPTest_GetLogicalPort = %d\n", Q5M_NHAL_VFE_HDMI_GetLogicalPort());
    return 0;
}

int VfeHdmiHVQPTest_GetColorDepth(char*) {
    uint8_t port = 0;
    if (!QueryPort(&port)) return 1;
    int32_t d = 0;
    Q5M_NHAL_VFE_HDMI_GetColorDepth(port, &d);
    // Codes 0 to 3 stand for 8, 10, 12 and 16 bits. Another code is printed as the bare number: 4
    // gives "= 4".
    switch (d) {
    case 0: printf("VfeHdmiHVQPTest_GetColorDepth(%d) = 8 Bit\n", port); break;
    case 1: printf("VfeHdmiHVQPTest_GetColorDepth(%d) = 10 Bit\n", port); break;
    case 2: printf("VfeHdmiHVQPTest_GetColorDepth(%d) = 12 Bit\n", port); break;
    case 3: printf("VfeHdmiHVQPTest_GetColorDepth(%d) = 16 Bit\n", port); break;
    default: printf("VfeHdmiHVQPTest_GetColorDepth(%d) = %d\n", port, int(d)); break;
    }
    return 0;
}

int VfeHdmiHVQPTest_IsHDCP22Supported(char*) {
    uint8_t port = 0;
    if (!QueryPort(&port)) return 1;
    printf("VfeHdmiHVQPTest_IsHDCP22Supported = %d\n", Q5M_NHAL_VFE_HDMI_isHDCP22Supported(port));
    return 0;
}

int VfeHdmiHVQPTest_getHDCPReceiverId(char*) {
    // An HDCP receiver ID is 40 bits long, hence five bytes. The call takes no port, so none is
    // asked for.
    uint8_t id[5] = {0};
    Q5M_NHAL_VFE_HDMI_getHDCPReceiverId(id);
    printf("ReceiverId=[%x, %x, %x, %x, %x]\n", id[0], id[1], id[2], id[3], id[4]);
    return 0;
}

int VfeHdmiHVQPTest_getHDCPKSV(char*) {
    uint8_t port = 0;
    if (!QueryPort(&port)) return 1;
    // A KSV is also 40 bits. The zero fill means that bytes the call leaves alone print as 0.
    uint8_t ksv[5] = {0};
    Q5M_NHAL_VFE_HDMI_GetSourceKSVData(port, ksv);
    printf("VfeHdmiHVQPTest_getHDCPKSV = [%x, %x, %x, %x, %x]\n", ksv[0], ksv[1], ksv[2], ksv[3], ksv[4]);
    return 0;
}
