// Commands of the platform's test console: fake dialogs, the web-client test
// mode, a logging test callback and single calls of the function API. Each is
// registered by a static initialiser when the program loads, so this file is
// compiled into the program itself (a static library would drop it).
#include <cstdlib>
#include <cstring>

#include "ymx_ginga/ginga_load.h"
#include "ymx_ginga/ginga_log.h"
#include "ymx_ginga/ginga_state.h"

namespace {
// Lets a tester play both ends of the bridge from the console, logging what comes back.
// test_c_ging_info takes the stack's part and feeds fake requests into ginga_dialog_nfy_fct; once
// test_ginga_add_callback has put ginga_callback in the slot, the relayed message returns there
// and the pending dialog is fetched and logged. The remaining commands call the function API or
// the stack's web-client registration directly. They work on the program's real state, not on a
// copy.
const char kFakeCode[] = "8846";
}

// Reacts only to dialog messages, so a target-application request, which is relayed under its own
// message type, is ignored. The parameters are ignored too, so a hide message logs the pending
// dialog just as a show does. It returns 0 even when the dialog could not be fetched.
extern "C" fpi_error ginga_callback(EN_YMX_GINGA_MSG_TYPE msg, int, int, void*) {
    if (msg != EN_YMX_GINGA_MSG_TYPE_DIALOG) return 0;
    ymx_ginga_app_dialog_t dialog;
    memset(&dialog, 0, sizeof dialog);
    // This takes the state lock, which works because ginga_relay_message calls back only after
    // releasing it.
    const fpi_error ret = ymx_ginga_get_app_dialog_infos(&dialog);
    GINGA_LOG(2, " ginga_callback ret=%d, dialog.eDialogType=%d \n", ret, static_cast<int>(dialog.eDialogType));
    GINGA_LOG(2, " ginga_callback ret=%d, line=%d \n", ret, __LINE__);
    if (ret == 0) {
        switch (dialog.eDialogType) {
        case EN_YMX_GINGA_DIALOG_QR_CODE:
            GINGA_LOG(2, " ginga_callback ret=%d, line=%d \n", ret, __LINE__);
            GINGA_LOG(2, "ginga_callback, ginga_callback=%d, ret=%d, appId=%s, appName=%s \n", __LINE__, ret,
                      dialog.appId, dialog.appName);
            GINGA_LOG(2, "ginga_callback, ginga_callback=%d, ret=%d, appId=%s, appName=%s, QRCode=%d \n", __LINE__,
                      ret, dialog.appId, dialog.appName, dialog.qrcodeLen);
            // An empty QR text has nothing to fetch, and calloc with size 0 may return either null
            // or a pointer that must not be read.
            if (dialog.qrcodeLen > 0) {
                char* buffer = static_cast<char*>(calloc(static_cast<size_t>(dialog.qrcodeLen), 1));
                if (buffer) {
                    // With the fake code qrcodeLen is 4. The getter wants len < qrLen, and 4 < 4
                    // fails, so r is 1 and the zeroed buffer is logged as an empty text.
                    const fpi_error r = ymx_ginga_get_dialog_qr_info(buffer, dialog.qrcodeLen);
                    // The buffer leaves no room for a terminator: the call
                    // refuses, so at most qrcodeLen bytes are shown.
                    GINGA_LOG(2, "ginga_callback, qrcode=%.*s, ret=%d \n", dialog.qrcodeLen, buffer, r);
                    free(buffer);
                }
            }
            break;
        case EN_YMX_GINGA_DIALOG_APP:
        case EN_YMX_GINGA_DIALOG_PIN:
            // The PIN itself is never logged.
            GINGA_LOG(2, "ginga_callback, ginga_callback=%d, ret=%d, appId=%s, appName=%s \n", __LINE__, ret,
                      dialog.appId, dialog.appName);
            break;
        default:
            break;
        }
    }
    GINGA_LOG(2, " ginga_callback end ret=%d \n", ret);
    return 0;
}

extern "C" void test_c_ging_info(int param, int enable, char priority, char* name) {
    // Only the low byte counts: 256 becomes 0 and asks to hide, 257 becomes 1 and asks to show.
    const BOOL on = static_cast<BOOL>(enable & 0xff);
    switch (param) {
    case 1:
        GINGA_LOG(2, "native_new ginga, EN_C_GINGA_DIALOG_APP line=%d \n", __LINE__);
        // Null data is fine for this type, because its branch in ginga_dialog_nfy_fct does not
        // read pData.
        ginga_dialog_nfy_fct("abcd", on, nullptr, EN_C_GINGA_DIALOG_APP);
        break;
    case 2:
        GINGA_LOG(2, "native_new ginga, EN_C_GINGA_DIALOG_PIN line=%d \n", __LINE__);
        // The fake code has four characters, just what the PIN field holds, so it is stored uncut.
        ginga_dialog_nfy_fct("222abcd", on, kFakeCode, EN_C_GINGA_DIALOG_PIN);
        break;
    case 3:
        GINGA_LOG(2, "\n\n\n\n");
        GINGA_LOG(2, "native_new ginga, EN_C_GINGA_DIALOG_QR_CODE line=%d \n", __LINE__);
        ginga_dialog_nfy_fct("333abcd", on, kFakeCode, EN_C_GINGA_DIALOG_QR_CODE);
        break;
    case 4:
        // Passing the address of a single char is enough here, since the target-application branch
        // reads only the first byte and needs no terminator. A null name makes the handler return
        // early.
        ginga_dialog_nfy_fct(name, on, &priority, EN_C_GINGA_DIALOG_TARGET_APP);
        break;
    case 5: {
        // Only switches the mode on; no command here switches it off again.
        GingaStateLock lock;
        s_bWsc_test = 1;
        break;
    }
    default:
        break;
    }
}

// There is a single slot, so this replaces whichever callback was registered before.
extern "C" void test_ginga_add_callback(int) { ymx_ginga_add_callback(ginga_callback, nullptr); }

extern "C" void test_ginga_storage_device_info() {
    GINGA_LOG(2, " ymx_ginga_set_storage_infos start \n");
    // One zero-filled record is handed over with a count of 1.
    ymx_ginga_storage_device_info_t record;
    memset(&record, 0, sizeof record);
    const fpi_error ret = ymx_ginga_set_storage_infos(&record, 1);
    GINGA_LOG(2, " ymx_ginga_set_storage_infos end ret=%d \n", ret);
}

extern "C" void test_ginga_get_webclients() {
    GINGA_LOG(2, " webclient test start \n");
    int count = 0;
    fpi_error ret = ymx_ginga_get_webclient_num(&count);
    GINGA_LOG(2, " webclient test 1 ret=%d, count=%d \n", ret, count);
    if (ret == 0 && count > 0) {
        auto* list = static_cast<ymx_ginga_webclient_info_t*>(calloc(static_cast<size_t>(count), sizeof(ymx_ginga_webclient_info_t)));
        if (list) {
            // count is passed by address and tested again afterwards, so the loop follows the
            // value left by this call and not the number asked for earlier.
            ret = ymx_ginga_get_webclient_list(list, &count);
            GINGA_LOG(2, " webclient test 2 ret=%d, count=%d \n", ret, count);
            if (ret == 0 && count > 0) {
                for (int i = 0; i < count; ++i)
                    GINGA_LOG(2, " webclient test i=%d, name=%s, state=%d, uuid=%s \n", i, list[i].appName,
                              static_cast<int>(list[i].state), list[i].uuid);
                // This command does more than list: the first client found is set to trusted.
                ymx_ginga_set_web_client(list[0].uuid, EN_YMX_GINGA_WSC_STATE_TRUSTED);
            }
            free(list);
        }
    }
    GINGA_LOG(2, " webclient test end \n");
}

extern "C" void test_register_ws() {
    c_ginga_regist_webclient_fct reg;
    {
        // The pointer is copied under the lock and called after it, so the stack is not entered
        // with the lock held.
        GingaStateLock lock;
        reg = g_ginga.c_ginga_regist_webclient;
    }
    if (reg) {
        GINGA_LOG(2, "ymx_ginga_set_app_dialog_confirm _c_ginga_regist_ws_ft \n");
        reg(ginga_ws_nfy, nullptr);
    } else {
        GINGA_LOG(2, "ymx_ginga_set_app_dialog_confirm _c_ginga_regist_ws_ft is null \n");
    }
}

extern "C" void test_ginga_get_state() {
    fpi_bool state = 0;
    const fpi_error ret = ymx_ginga_get_state(&state);
    GINGA_LOG(2, " ret = %d, state=%d \n", ret, state);
    // Asking for the state also registers the web-client notification, so this command is not
    // read-only.
    test_register_ws();
}

extern "C" void test_ginga_set_confirm(int eAckType, int user_selection) {
    GINGA_LOG(2, "please input actype: 0-4, user_selection: 0-1 \n");
    // The numbers are cast unchecked. An acknowledgement type without a case of its own reaches
    // the default branch there and still gives ret 0.
    const fpi_error ret = ymx_ginga_set_app_dialog_confirm(static_cast<YMX_GINGA_DLG_ACK_TYPE>(eAckType),
                                                           static_cast<EN_YMX_GINGA_USER_SELECTION>(user_selection));
    GINGA_LOG(2, " ret = %d \n", ret);
}

namespace {
// The constructor does all the work; the objects hold no data and exist so that registration
// happens during static initialisation, before main starts.
struct ConsoleCommand {
    ConsoleCommand(const char* command, const char* name, const char* help, const char* format, void* fn) {
        ymx_nvqi_addCommand(command, name, help, format, fn);
    }
};
// One static initialiser per command, in this order.
const ConsoleCommand NVQICMD_test_c_ging_info("ginga.test.c_ginga", "test_c_ging_info", "please input 1: 2: 3: 4", "iiis",
                                              reinterpret_cast<void*>(&test_c_ging_info));
const ConsoleCommand NVQICMD_test_ginga_add_callback("ymx.ginga.add.callback", "test_ginga_add_callback", "add callback",
                                                     "i", reinterpret_cast<void*>(&test_ginga_add_callback));
const ConsoleCommand NVQICMD_test_ginga_storage_device_info("ymx.ginga.set.storages", "test_ginga_storage_device_info",
                                                            "storage add list", "i",
                                                            reinterpret_cast<void*>(&test_ginga_storage_device_info));
const ConsoleCommand NVQICMD_test_ginga_get_webclients("ymx.ginga.get.webclients", "test_ginga_get_webclients",
                                                       "get webclients", "i",
                                                       reinterpret_cast<void*>(&test_ginga_get_webclients));
const ConsoleCommand NVQICMD_test_ginga_get_state("ymx.ginga.get.state", "test_ginga_get_state", "get state", "i",
                                                  reinterpret_cast<void*>(&test_ginga_get_state));
// The format has one letter for each of the two int parameters.
const ConsoleCommand NVQICMD_test_ginga_set_confirm("ymx.ginga.set.confirm", "test_ginga_set_confirm", "set confirm", "ii",
                                                    reinterpret_cast<void*>(&test_ginga_set_confirm));
const ConsoleCommand NVQICMD_test_register_ws("ymx.ginga.send.ws", "test_register_ws", "test_register_ws", "",
                                              reinterpret_cast<void*>(&test_register_ws));
}  // namespace
