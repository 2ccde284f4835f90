// The dialogs the stack asks the television to show (an application's
// confirmation, a PIN, a QR code, a target-application request) and the
// user's answers to them.
#include <cstdlib>
#include <cstring>

#include "ginga_copy.h"
#include "ginga_words.h"
#include "ymx_ginga/ginga_load.h"
#include "ymx_ginga/ginga_log.h"
#include "ymx_ginga/ginga_state.h"

namespace {

// Holds one pending dialog in s_dialog_infos and its QR text in s_ginga_qrcode, both under
// GingaStateLock. A request from the stack enters through ginga_dialog_nfy_fct, which updates the
// record first and then relays a message, so that the client can fetch the details with the
// getters. The answer comes back through ymx_ginga_set_app_dialog_confirm, which chooses what to
// send by the pending type. Relaying, sending and freeing are done outside the lock. A type of
// EN_YMX_GINGA_DIALOG_MAX means that nothing is pending.
constexpr size_t kNameChars = sizeof(ymx_ginga_app_dialog_t::appName) - 1;  // 256
constexpr size_t kPinChars = sizeof(ymx_ginga_app_dialog_t::pin) - 1;       // 4
// Longer than any QR code holds (7089 digits at most): a text without a
// terminator within this is not a payload.
constexpr size_t kQrChars = 8192;

// Returns the whole record by value, so the caller can read it after the lock is gone without
// seeing a half-made update.
ymx_ginga_app_dialog_t pending_copy() {
    GingaStateLock lock;
    return s_dialog_infos;
}

void set_pending_type(EN_YMX_GINGA_DIALOG_TYPE type) {
    GingaStateLock lock;
    s_dialog_infos.eDialogType = type;
}

void log_out() { GINGA_LOG(2, "new ginga ,ginga_dialog_nfy_fct out \n"); }

}  // namespace

// Returns 1 for a handled show or hide and 0 for a refused request. A hide that matches nothing
// still gives 1, while a target-application request gives 0 although it is relayed.
int ginga_dialog_nfy_fct(const char* pDisplayname, BOOL enable, const char* pData, unsigned nScreenType) {
    GINGA_LOG(2, "new ginga ,ginga_dialog_nfy_fct enable = %d,nScreenType=%d (0->CONFIRMATION;1->PIN;2->QRCODE) \n",
              enable, static_cast<int>(nScreenType));
    if (!pDisplayname) {
        GINGA_LOG(2, "new ginga ,ginga_dialog_nfy_fct pDisplayname == NULL \n");
        return 0;
    }
    char name[kNameChars + 1];
    const size_t nameLen = ginga_copy_text(name, pDisplayname, kNameChars);
    ymx_ginga_app_dialog_t d;
    {
        // This happens before nScreenType is examined, so even a request refused further down
        // leaves its name in the record.
        GingaStateLock lock;
        // An empty name keeps the one already stored. The extra byte is the terminator: a name of
        // 256 characters copies 257 bytes and fills the field exactly.
        if (nameLen > 0) {
            memset(s_dialog_infos.appName, 0, sizeof s_dialog_infos.appName);
            memcpy(s_dialog_infos.appName, name, nameLen + 1);
        }
        s_dialog_infos.timeout = -1;
        s_dialog_infos.userControl = 1;
        // Taken before the type is updated below, so d.eDialogType is the dialog that was pending
        // when the call came in; the hide test depends on that.
        d = s_dialog_infos;
    }
    GINGA_LOG(2, "new ginga ,ginga_dialog_nfy_fct appId=%s, appName=%s, timeout=%d, userControl=%d \n", d.appId,
              d.appName, d.timeout, d.userControl);

    // A target-application request goes on to the switch even with enable 0, because its message
    // carries enable itself.
    if (enable == 0 && nScreenType != EN_C_GINGA_DIALOG_TARGET_APP) {
        GINGA_LOG(2, "new ginga ,ginga_dialog_nfy_fct hide appId=%s, appName=%s, timeout=%d, userControl=%d \n",
                  d.appId, d.appName, d.timeout, d.userControl);
        // Only the pending dialog can be hidden; with none pending there is
        // nothing to hide.
        const int pending = d.eDialogType;
        // A hide for another type than the pending one, say a PIN hide while a QR code is pending,
        // is dropped without a message.
        if (pending == EN_YMX_GINGA_DIALOG_MAX || nScreenType != static_cast<unsigned>(pending)) return 1;
        GINGA_LOG(2, "new ginga ,ginga_dialog_nfy_fct hide dialogtype=%d \n", pending);
        // The record keeps its type, so ymx_ginga_get_app_dialog_infos still returns this dialog
        // after the hide.
        ginga_relay_message(EN_YMX_GINGA_MSG_TYPE_DIALOG, pending, 0);
        return 1;
    }

    switch (nScreenType) {
    case EN_C_GINGA_DIALOG_APP:
        // Must come before the relay: the callback may ask for the dialog at once, as
        // ginga_callback does, and has to find the new type.
        set_pending_type(EN_YMX_GINGA_DIALOG_APP);
        ginga_relay_message(EN_YMX_GINGA_MSG_TYPE_DIALOG, EN_YMX_GINGA_DIALOG_APP, enable);
        GINGA_LOG(2, "new ginga ,send msg EN_C_GINGA_DIALOG_APP appId=%s, appName=%s, timeout=%d, userControl=%d \n",
                  d.appId, d.appName, d.timeout, d.userControl);
        log_out();
        return 1;
    case EN_C_GINGA_DIALOG_PIN: {
        // Refused before the type is touched, so the dialog that was pending stays pending.
        if (!pData || pData[0] == '\0') {
            GINGA_LOG(2, "new ginga , soc pin data is null\n");
            log_out();
            return 0;
        }
        // The PIN goes to the record only, never to a log.
        char pin[kPinChars + 1];
        // Longer data is cut to four characters: "123456" is stored as "1234".
        ginga_copy_text(pin, pData, kPinChars);
        {
            // PIN and type change under one lock, so no reader sees the new type with the old PIN.
            GingaStateLock lock;
            memset(s_dialog_infos.pin, 0, sizeof s_dialog_infos.pin);
            memcpy(s_dialog_infos.pin, pin, sizeof pin);
            s_dialog_infos.eDialogType = EN_YMX_GINGA_DIALOG_PIN;
        }
        ginga_relay_message(EN_YMX_GINGA_MSG_TYPE_DIALOG, EN_YMX_GINGA_DIALOG_PIN, enable);
        GINGA_LOG(2,
                  "new ginga ,send msg EN_C_GINGA_DIALOG_PIN appId=%s, appName=%s, timeout=%d, userControl=%d, \n",
                  d.appId, d.appName, d.timeout, d.userControl);
        log_out();
        return 1;
    }
    case EN_C_GINGA_DIALOG_QR_CODE: {
        if (!pData) {
            GINGA_LOG(2, "new ginga ,qr data is null\n");
            log_out();
            return 0;
        }
        // Looks one character past the limit to tell a full text from one that is too long: 8192
        // characters pass, while 8193 means dropped. No more than 8193 bytes are read.
        const size_t len = strnlen(pData, kQrChars + 1);
        if (len > kQrChars) {
            GINGA_LOG(2, "new ginga ,qr data longer than %d, dropped\n", static_cast<int>(kQrChars));
            log_out();
            return 0;
        }
        char* copy = nullptr;
        if (len > 0) {
            copy = static_cast<char*>(malloc(len + 1));  // none when memory runs out; still relayed
            if (copy) {
                memcpy(copy, pData, len);
                copy[len] = '\0';
            }
        }
        char* released = nullptr;
        {
            // Length and text change together because the getter copies qrcodeLen bytes from
            // s_ginga_qrcode. If the allocation failed, the pointer becomes null and the getter
            // refuses. A length of 0 leaves the earlier text allocated, but none of it is copied
            // out.
            GingaStateLock lock;
            s_dialog_infos.qrcodeLen = static_cast<int32_t>(len);
            if (len > 0) {
                released = s_ginga_qrcode;
                s_ginga_qrcode = copy;
            }
            s_dialog_infos.eDialogType = EN_YMX_GINGA_DIALOG_QR_CODE;
        }
        // The old text is no longer reachable through s_ginga_qrcode, so it can be freed without
        // the lock.
        free(released);
        const int n = static_cast<int>(len);
        GINGA_LOG(2,
                  "new ginga ,send msg EN_C_GINGA_DIALOG_QR_CODE appId=%s, appName=%s, timeout=%d, userControl=%d, "
                  "QRCode=[%.*s] \n",
                  d.appId, d.appName, d.timeout, d.userControl, n, pData);
        ginga_relay_message(EN_YMX_GINGA_MSG_TYPE_DIALOG, EN_YMX_GINGA_DIALOG_QR_CODE, enable);
        GINGA_LOG(2,
                  "new ginga ,send msg EN_C_GINGA_DIALOG_QR_CODE appId=%s, appName=%s, timeout=%d, userControl=%d, "
                  "QRCode=%.*s \n",
                  d.appId, d.appName, d.timeout, d.userControl, n, pData);
        log_out();
        return 1;
    }
    case EN_C_GINGA_DIALOG_TARGET_APP: {
        // The priority is the data's first byte, read as unsigned; no data
        // is read as priority 0.
        const int priority = pData ? static_cast<unsigned char>(pData[0]) : 0;
        set_pending_type(EN_YMX_GINGA_DIALOG_TARGET_APP);
        ginga_relay_message(EN_YMX_GINGA_MSG_TYPE_TARGET_APP, enable, priority);
        GINGA_LOG(2,
                  "new ginga ,send msg EN_YMX_GINGA_DIALOG_TARGET_APP priority = %d, enable=%d , "
                  "s_dialog_infos.eDialogType=%d\n",
                  priority, enable, static_cast<int>(EN_YMX_GINGA_DIALOG_TARGET_APP));
        log_out();
        return 0;
    }
    default:
        return 0;
    }
}

extern "C" fpi_error ymx_ginga_get_app_dialog_infos(ymx_ginga_app_dialog_t* dialog) {
    GINGA_LOG(2, " ymx_ginga_get_app_dialog_infos \n");
    if (!dialog) {
        GINGA_LOG(2, " ymx_ginga_get_app_dialog_infos fail \n");
        return 1;
    }
    // Cleared first, so on failure the caller holds zeros and not old contents.
    memset(dialog, 0, sizeof *dialog);
    GINGA_LOG(2, "EN_YMX_GINGA_DIALOG_MAX = %d  \n", static_cast<int>(EN_YMX_GINGA_DIALOG_MAX));
    const ymx_ginga_app_dialog_t d = pending_copy();
    if (d.eDialogType != EN_YMX_GINGA_DIALOG_MAX) {
        memcpy(dialog, &d, sizeof d);
        return 0;
    }
    GINGA_LOG(2, " ymx_ginga_get_app_dialog_infos fail \n");
    return 1;
}

extern "C" fpi_error ymx_ginga_get_dialog_qr_info(char* qrinfo, int qrLen) {
    GINGA_LOG(2, " ymx_ginga_get_dialog_qr_info qrLen=%d \n", qrLen);
    bool copied = false;
    if (qrinfo) {
        // Copied while held: another thread may replace or release it.
        GingaStateLock lock;
        const int32_t len = s_dialog_infos.qrcodeLen;
        // The strict comparison keeps a byte for the terminator: a text of 4 needs a qrLen of at
        // least 5. Ruling out a negative length matters because the cast to size_t would make it
        // huge.
        if (s_ginga_qrcode && len >= 0 && len < qrLen) {
            memcpy(qrinfo, s_ginga_qrcode, static_cast<size_t>(len));
            qrinfo[len] = '\0';
            copied = true;
        }
    }
    if (copied) {
        GINGA_LOG(2, " ymx_ginga_get_dialog_qr_info is successful qrinfo=[%s] \n", qrinfo);
        return 0;
    }
    GINGA_LOG(2, " ymx_ginga_release_app_dialog_infos out \n");
    return 1;
}

extern "C" fpi_error ymx_ginga_set_app_dialog_confirm(YMX_GINGA_DLG_ACK_TYPE eAckType,
                                                      EN_YMX_GINGA_USER_SELECTION confirm) {
    return ginga_set_app_dialog_confirm_word(eAckType, confirm);
}

// Works from the entry point and pending type read together at the start. A missing entry point or
// an answer that does not fit the pending dialog sends nothing, and the result is 0 all the same.
fpi_error ginga_set_app_dialog_confirm_word(int32_t eAckType, int32_t confirm) {
    GINGA_LOG(2, " ymx_ginga_set_app_dialog_confirm eAckType=%d, confirm=%d \n", eAckType, confirm);
    c_ginga_set_app_dialog_confirm_fct send;
    int pending;
    {
        GingaStateLock lock;
        send = g_ginga.c_ginga_set_app_dialog_confirm;
        pending = s_dialog_infos.eDialogType;
    }
    if (!send) return 0;
    switch (eAckType) {
    case EN_YMX_GINGA_DLG_ACK_DISMISS:
    case EN_YMX_GINGA_DLG_ACK_INTERRUPTED:
        // Only an application confirmation is cancelled towards the stack; dismissing another
        // dialog sends nothing.
        if (pending == EN_YMX_GINGA_DIALOG_APP) {
            send(EN_C_GINGA_DIALOG_APP, EN_C_GINGA_USER_SELECTION_CANCEL);
            GINGA_LOG(2, " ymx_ginga_set_app_dialog_confirm EN_C_GINGA_DIALOG_APP user cancel \n");
        }
        break;
    case EN_YMX_GINGA_DLG_ACK_TRUST_CLIENT: {
        GINGA_LOG(2, " ymx_ginga_set_app_dialog_confirm set eDialogType=%d, confirm=%d \n", pending, confirm);
        INT32 answer = confirm;
        // For a target application a no is sent as a failure; other answers go out with the number
        // the client gave.
        if (confirm == EN_YMX_GINGA_USER_SELECTION_NO && pending == EN_YMX_GINGA_DIALOG_TARGET_APP)
            answer = EN_C_GINGA_USER_SELECTION_FAIL;
        GINGA_LOG(2, " ymx_ginga_set_app_dialog_confirm set eDialogType=%d, cConfirm=%d \n", pending, answer);
        if (pending == EN_YMX_GINGA_DIALOG_QR_CODE) {
            // A QR answer ends the dialog (the only answer that does).
            char* released = nullptr;
            {
                GingaStateLock lock;
                // Checked again because the lock was released since pending was read; if another
                // type has taken over, its record is left alone.
                if (s_dialog_infos.eDialogType == EN_YMX_GINGA_DIALOG_QR_CODE) {
                    released = s_ginga_qrcode;
                    s_ginga_qrcode = nullptr;
                    s_dialog_infos.eDialogType = EN_YMX_GINGA_DIALOG_MAX;
                }
            }
            free(released);
        }
        // Uses the type read at the start, since the record may already have been reset to
        // EN_YMX_GINGA_DIALOG_MAX above.
        send(pending, answer);
        // After a no the client is told to hide the confirmation, with 0 as the enable value, once
        // the stack has its answer.
        if (confirm == EN_YMX_GINGA_USER_SELECTION_NO && pending == EN_YMX_GINGA_DIALOG_APP) {
            GINGA_LOG(2, "new ginga ,ginga_dialog_nfy_fct hide dialogtype=%d \n", pending);
            ginga_relay_message(EN_YMX_GINGA_MSG_TYPE_DIALOG, EN_YMX_GINGA_DIALOG_APP, 0);
        }
        break;
    }
    case EN_YMX_GINGA_DLG_ACK_NOT_SUPPORT:
        if (pending == EN_YMX_GINGA_DIALOG_TARGET_APP) {
            GINGA_LOG(2, " ymx_ginga_set_app_dialog_confirm set eDialogType=%d, confirm=%d \n", pending, confirm);
            // Here confirm goes out unchanged; a no is not turned into a failure as it is for
            // TRUST_CLIENT.
            send(EN_C_GINGA_DIALOG_TARGET_APP, confirm);
        }
        break;
    default:  // TIMEOUT and anything else: nothing
        break;
    }
    GINGA_LOG(2, " ymx_ginga_set_app_dialog_confirm out \n");
    return 0;
}
