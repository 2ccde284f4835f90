// Dialogs: the stack's dialog notifications on its own thread, the pending
// record read back at the client record's offsets, and the user's answers.
#include <cstdlib>
#include <cstring>

#include "NotifyFake.h"

namespace {

using notify::Relay;

// Raises dialogs with notify::emitDialog and follows each one to the message relayed to the
// client, the record and QR payload a client reads back, and the confirmation that reaches the
// stack. emitDialog hands back the hook's result: 1 for an APP, PIN or QR notification it took, 0
// for one it refused, and 0 for a target app even when it is relayed. relays() gives the messages
// since its last call, so a bare call throws away what earlier steps relayed. Hiding or answering
// a dialog mostly leaves the record readable; an answered QR dialog is the exception.
const int kDialogMsg = EN_YMX_GINGA_MSG_TYPE_DIALOG, kTargetMsg = EN_YMX_GINGA_MSG_TYPE_TARGET_APP;
const unsigned kApp = EN_C_GINGA_DIALOG_APP, kPin = EN_C_GINGA_DIALOG_PIN, kQr = EN_C_GINGA_DIALOG_QR_CODE,
               kTarget = EN_C_GINGA_DIALOG_TARGET_APP;

// The record unpacked into plain values. It has the length of a QR payload but not the text, which
// a client fetches with ymx_ginga_get_dialog_qr_info.
struct DialogOut {
    int32_t type;
    std::string appId, appName;
    int32_t timeout, userControl;
    std::string pin;
    int32_t qrcodeLen;
};

// The pending dialog as a client gets it, read at the record's offsets.
bool readDialog(DialogOut* out) {
    // The last field starts at 296 and takes 4 bytes, hence 300. The name ends at 21 + 257 = 278
    // and the next integer is aligned to 280; likewise the PIN ends at 293 and the length starts
    // at 296.
    uint8_t rec[300];
    // A nonzero fill, so a field that the call leaves unwritten reads as garbage and cannot pass
    // for a cleared one.
    memset(rec, 0xA5, sizeof rec);
    // The result is kept and the record unpacked before it is judged, so a caller can also inspect
    // what a failed read left behind.
    const fpi_error r = ymx_ginga_get_app_dialog_infos(reinterpret_cast<ymx_ginga_app_dialog_t*>(rec));
    *out = {notify::get32(rec, 0),   notify::textAt(rec, 4, 17),   notify::textAt(rec, 21, 257),
            notify::get32(rec, 280), notify::get32(rec, 284),      notify::textAt(rec, 288, 5),
            notify::get32(rec, 296)};
    return r == 0;
}

std::string confirms() {
    std::string s;
    // Each entry ends in a semicolon, so one string comparison checks the number, order and
    // arguments of the confirmations; an empty string means that none was sent.
    for (const std::string& l : stackfake::journalMatching("c_ginga_set_app_dialog_confirm")) s += l + ";";
    return s;
}

class Dialogs : public notify::Loaded {};

TEST_F(Dialogs, NoDialogPendingAfterLoad) {
    DialogOut d;
    EXPECT_FALSE(readDialog(&d));
    // 0 is also the value of the APP type, so a client must go by the result to know whether a
    // dialog is pending.
    EXPECT_EQ(d.type, 0);  // cleared
    EXPECT_EQ(d.appName, "");
    EXPECT_EQ(ymx_ginga_get_app_dialog_infos(nullptr), 1);
    EXPECT_TRUE(stackfake::logged(" ymx_ginga_get_app_dialog_infos fail \n", 2));
    // The type value that stands for no dialog; it is also what the stack is sent when an answer
    // comes with none pending.
    EXPECT_TRUE(stackfake::logged("EN_YMX_GINGA_DIALOG_MAX = 4  \n", 2));
}

TEST_F(Dialogs, ApplicationDialogShowsWithItsName) {
    EXPECT_EQ(notify::emitDialog("Quiz", 1, nullptr, kApp), 1);
    // A dialog message carries the type, then 1 for show or 0 for hide.
    EXPECT_EQ(relays(), (std::vector<Relay>{{kDialogMsg, EN_YMX_GINGA_DIALOG_APP, 1}}));
    DialogOut d;
    ASSERT_TRUE(readDialog(&d));
    EXPECT_EQ(d.type, EN_YMX_GINGA_DIALOG_APP);
    EXPECT_EQ(d.appId, "");
    EXPECT_EQ(d.appName, "Quiz");
    EXPECT_EQ(d.timeout, -1);
    EXPECT_EQ(d.userControl, 1);
    EXPECT_TRUE(stackfake::logged(
        "new ginga ,send msg EN_C_GINGA_DIALOG_APP appId=, appName=Quiz, timeout=-1, userControl=1 \n", 2));
    // An empty name keeps the last one; no name at all is ignored.
    EXPECT_EQ(notify::emitDialog("", 1, nullptr, kApp), 1);
    ASSERT_TRUE(readDialog(&d));
    EXPECT_EQ(d.appName, "Quiz");
    relays();
    // The PIN data is missing here too, but the log line below shows that the missing name is what
    // refuses it.
    EXPECT_EQ(notify::emitDialog(nullptr, 1, nullptr, kPin), 0);
    EXPECT_TRUE(relays().empty());
    EXPECT_TRUE(stackfake::logged("new ginga ,ginga_dialog_nfy_fct pDisplayname == NULL \n", 2));
    ASSERT_EQ(stackfake::emit("dialog_null"), 0);
    EXPECT_TRUE(relays().empty());
}

TEST_F(Dialogs, NamesAreReadToTheRecordsWidthOnly) {
    // 256 characters with no terminator, in a buffer of exactly that size.
    char* name = static_cast<char*>(malloc(256));
    // With the block filled to its last byte, a search for the terminator that went on to a 257th
    // byte would read outside the allocation.
    memset(name, 'N', 256);
    EXPECT_EQ(notify::emitDialog(name, 1, nullptr, kApp), 1);
    // Freed before the record is read back, so the name must have been copied during the
    // notification.
    free(name);
    DialogOut d;
    ASSERT_TRUE(readDialog(&d));
    // The field is 257 bytes wide: all 256 characters fit and the terminator takes the last one.
    EXPECT_EQ(d.appName, std::string(256, 'N'));
}

TEST_F(Dialogs, PinKeepsFourCharactersAndIsNeverLogged) {
    EXPECT_EQ(notify::emitDialog("Bank", 1, "987654", kPin), 1);
    EXPECT_EQ(relays(), (std::vector<Relay>{{kDialogMsg, EN_YMX_GINGA_DIALOG_PIN, 1}}));
    DialogOut d;
    ASSERT_TRUE(readDialog(&d));
    EXPECT_EQ(d.type, EN_YMX_GINGA_DIALOG_PIN);
    // The field has 5 bytes, so "987654" is cut to four characters and a terminator.
    EXPECT_EQ(d.pin, "9876");
    // A shorter PIN replaces the whole field.
    EXPECT_EQ(notify::emitDialog("Bank", 1, "12", kPin), 1);
    ASSERT_TRUE(readDialog(&d));
    // Copying two characters over the old value without ending the string would give "1276".
    EXPECT_EQ(d.pin, "12");
    // A PIN without data: result 0, nothing relayed, the record as it was.
    relays();
    EXPECT_EQ(notify::emitDialog("Bank", 1, nullptr, kPin), 0);
    EXPECT_EQ(notify::emitDialog("Bank", 1, "", kPin), 0);
    EXPECT_TRUE(relays().empty());
    EXPECT_TRUE(stackfake::logged("new ginga , soc pin data is null\n", 2));
    ASSERT_TRUE(readDialog(&d));
    EXPECT_EQ(d.pin, "12");
    // Searched after all the calls above. The four digits are also the start of the full "987654",
    // so either form in a log line fails the test.
    for (const povatv_fake::LogRecord& r : povatv_fake::logRecords())
        EXPECT_EQ(r.text.find("9876"), std::string::npos) << r.text;
}

TEST_F(Dialogs, HideOnlyThePendingType) {
    ASSERT_EQ(notify::emitDialog("Bank", 1, "1234", kPin), 1);
    relays();
    // A hide that matches nothing still gets result 1, so the missing relay is the sole sign that
    // it was ignored.
    EXPECT_EQ(notify::emitDialog("Bank", 0, nullptr, kApp), 1);  // not pending
    EXPECT_EQ(notify::emitDialog("Bank", 0, nullptr, 7), 1);     // no such type
    EXPECT_TRUE(relays().empty());
    // Hiding a PIN dialog needs no PIN data, while showing one without data is refused.
    EXPECT_EQ(notify::emitDialog("Bank", 0, nullptr, kPin), 1);
    EXPECT_EQ(relays(), (std::vector<Relay>{{kDialogMsg, EN_YMX_GINGA_DIALOG_PIN, 0}}));
    EXPECT_TRUE(stackfake::logged("new ginga ,ginga_dialog_nfy_fct hide dialogtype=1 \n", 2));
    DialogOut d;
    ASSERT_TRUE(readDialog(&d));
    EXPECT_EQ(d.type, EN_YMX_GINGA_DIALOG_PIN);  // the record keeps its type
}

TEST_F(Dialogs, HideWithNothingPendingRelaysNothing) {
    // The bridge marks "none pending" with a MAX type of its own, so a bare comparison of types
    // could take this hide for a match.
    EXPECT_EQ(notify::emitDialog("X", 0, nullptr, EN_C_GINGA_DIALOG_MAX), 1);
    EXPECT_EQ(notify::emitDialog("X", 0, nullptr, kApp), 1);
    EXPECT_TRUE(relays().empty());
}

TEST_F(Dialogs, QrPayloadCopiedAndTheLengthBoundary) {
    const std::string qr = "https://example.invalid/pay?id=42";
    EXPECT_EQ(notify::emitDialog("Shop", 1, qr.c_str(), kQr), 1);
    EXPECT_EQ(relays(), (std::vector<Relay>{{kDialogMsg, EN_YMX_GINGA_DIALOG_QR_CODE, 1}}));
    DialogOut d;
    ASSERT_TRUE(readDialog(&d));
    EXPECT_EQ(d.type, EN_YMX_GINGA_DIALOG_QR_CODE);
    EXPECT_EQ(d.qrcodeLen, static_cast<int32_t>(qr.size()));
    const int n = static_cast<int>(qr.size());
    std::vector<char> buf(qr.size() + 8, '#');
    // The payload has 33 characters: a length of 33 is refused and 34 is enough.
    EXPECT_EQ(ymx_ginga_get_dialog_qr_info(buf.data(), n), 1);  // no room for the terminator
    // A refused read leaves the caller's buffer as it was.
    EXPECT_EQ(buf, std::vector<char>(qr.size() + 8, '#'));
    EXPECT_EQ(ymx_ginga_get_dialog_qr_info(buf.data(), n + 1), 0);
    EXPECT_EQ(std::string(buf.data()), qr);
    EXPECT_EQ(ymx_ginga_get_dialog_qr_info(nullptr, 100), 1);
    // A negative length must be refused, not converted to a huge unsigned size.
    EXPECT_EQ(ymx_ginga_get_dialog_qr_info(buf.data(), -1), 1);
    EXPECT_TRUE(stackfake::logged(" ymx_ginga_release_app_dialog_infos out \n", 2));
    // The payload shows only in the lines that carry it.
    const std::vector<std::string> lines = notify::logLinesWith(qr);
    // The list is exact: the reads refused above add no line with the payload, the successful one
    // adds the last.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "new ginga ,send msg EN_C_GINGA_DIALOG_QR_CODE appId=, appName=Shop, timeout=-1, "
                         "userControl=1, QRCode=[" + qr + "] \n",
                         "new ginga ,send msg EN_C_GINGA_DIALOG_QR_CODE appId=, appName=Shop, timeout=-1, "
                         "userControl=1, QRCode=" + qr + " \n",
                         " ymx_ginga_get_dialog_qr_info is successful qrinfo=[" + qr + "] \n"}));
    // A new payload replaces the old one.
    EXPECT_EQ(notify::emitDialog("Shop", 1, "short", kQr), 1);
    EXPECT_EQ(ymx_ginga_get_dialog_qr_info(buf.data(), 6), 0);
    // The buffer still held the longer old text, so this also needs the new terminator written
    // after the fifth character.
    EXPECT_STREQ(buf.data(), "short");
}

TEST_F(Dialogs, QrWithoutDataOrWithoutEnd) {
    EXPECT_EQ(notify::emitDialog("Shop", 1, nullptr, kQr), 0);
    EXPECT_TRUE(stackfake::logged("new ginga ,qr data is null\n", 2));
    // A payload longer than any QR code, not terminated: refused.
    ASSERT_EQ(stackfake::emit("dialog_unterminated"), 0);
    EXPECT_TRUE(stackfake::logged("new ginga ,qr data longer than 8192, dropped\n", 2));
    char* big = static_cast<char*>(malloc(8193));
    // No zero among the 8193 bytes, so the search for the end must stop at the block's last byte.
    memset(big, 'q', 8193);
    EXPECT_EQ(notify::emitDialog("Shop", 1, big, kQr), 0);
    // 8192 characters with their terminator: taken.
    big[8192] = '\0';
    EXPECT_EQ(notify::emitDialog("Shop", 1, big, kQr), 1);
    free(big);
    // One message for the whole test: the three refused payloads relayed nothing.
    EXPECT_EQ(relays(), (std::vector<Relay>{{kDialogMsg, EN_YMX_GINGA_DIALOG_QR_CODE, 1}}));
    std::vector<char> out(8193);
    EXPECT_EQ(ymx_ginga_get_dialog_qr_info(out.data(), 8193), 0);
    EXPECT_EQ(std::string(out.data()), std::string(8192, 'q'));
}

TEST_F(Dialogs, TargetAppPriorityIsAnUnsignedByte) {
    struct Case {
        const char* data;
        unsigned char enable;
        int priority;
    };
    // The first byte alone is the priority: "\xC8" is 200, though it would be -56 as a signed
    // char, and the text after "\x05" is ignored. Null and empty data both give 0.
    const Case cases[] = {{"\xC8", 1, 200}, {"\x05rest", 1, 5}, {"\xFF", 0, 255}, {nullptr, 1, 0}, {"", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.priority);
        // Result 0 although the message is relayed; the other types give 1.
        EXPECT_EQ(notify::emitDialog("Target", c.enable, c.data, kTarget), 0);
        EXPECT_EQ(relays(), (std::vector<Relay>{{kTargetMsg, c.enable, c.priority}}));
        DialogOut d;
        ASSERT_TRUE(readDialog(&d));
        // The record takes the type even when enable is 0, as in the third case.
        EXPECT_EQ(d.type, EN_YMX_GINGA_DIALOG_TARGET_APP);
    }
    EXPECT_TRUE(stackfake::logged(
        "new ginga ,send msg EN_YMX_GINGA_DIALOG_TARGET_APP priority = 200, enable=1 , s_dialog_infos.eDialogType=3\n",
        2));
}

TEST_F(Dialogs, Answers) {
    struct Case {
        const char* what;
        unsigned shown;  // kMax: none
        const char* data;
        int ack, confirm;
        std::string sent;            // the stack's journal of confirmations
        std::vector<Relay> relayed;  // by the answer
        // EN_YMX_GINGA_DIALOG_MAX here means that reading the record must fail afterwards.
        int typeAfter;
    };
    // Marks a row that shows nothing; it is none of the types raised here.
    const unsigned kNone = 99;
    // What the stack is sent depends on the type as well as the answer. NO goes out as -1 for a
    // target app but as 0 for an APP dialog, which alone also relays a hide to the client.
    // Dismissing or interrupting an APP dialog sends 2, while dismissing a PIN one sends nothing.
    // NOT_SUPPORT passes the selection on for a target app and sends nothing for an APP dialog.
    const Case cases[] = {
        {"NO to target app", kTarget, "\x01", EN_YMX_GINGA_DLG_ACK_TRUST_CLIENT, EN_YMX_GINGA_USER_SELECTION_NO,
         "c_ginga_set_app_dialog_confirm(3,-1) = 0;", {}, EN_YMX_GINGA_DIALOG_TARGET_APP},
        {"YES to target app", kTarget, "\x01", EN_YMX_GINGA_DLG_ACK_TRUST_CLIENT, EN_YMX_GINGA_USER_SELECTION_YES,
         "c_ginga_set_app_dialog_confirm(3,1) = 0;", {}, EN_YMX_GINGA_DIALOG_TARGET_APP},
        {"QR answered", kQr, "qr", EN_YMX_GINGA_DLG_ACK_TRUST_CLIENT, EN_YMX_GINGA_USER_SELECTION_YES,
         "c_ginga_set_app_dialog_confirm(2,1) = 0;", {}, EN_YMX_GINGA_DIALOG_MAX},
        {"NO to app", kApp, nullptr, EN_YMX_GINGA_DLG_ACK_TRUST_CLIENT, EN_YMX_GINGA_USER_SELECTION_NO,
         "c_ginga_set_app_dialog_confirm(0,0) = 0;", {{kDialogMsg, EN_YMX_GINGA_DIALOG_APP, 0}},
         EN_YMX_GINGA_DIALOG_APP},
        {"YES to PIN", kPin, "1234", EN_YMX_GINGA_DLG_ACK_TRUST_CLIENT, EN_YMX_GINGA_USER_SELECTION_YES,
         "c_ginga_set_app_dialog_confirm(1,1) = 0;", {}, EN_YMX_GINGA_DIALOG_PIN},
        {"answer with none pending", kNone, nullptr, EN_YMX_GINGA_DLG_ACK_TRUST_CLIENT,
         EN_YMX_GINGA_USER_SELECTION_YES, "c_ginga_set_app_dialog_confirm(4,1) = 0;", {}, EN_YMX_GINGA_DIALOG_MAX},
        {"dismiss app", kApp, nullptr, EN_YMX_GINGA_DLG_ACK_DISMISS, 0, "c_ginga_set_app_dialog_confirm(0,2) = 0;", {},
         EN_YMX_GINGA_DIALOG_APP},
        {"interrupt app", kApp, nullptr, EN_YMX_GINGA_DLG_ACK_INTERRUPTED, 0,
         "c_ginga_set_app_dialog_confirm(0,2) = 0;", {}, EN_YMX_GINGA_DIALOG_APP},
        {"dismiss PIN", kPin, "1234", EN_YMX_GINGA_DLG_ACK_DISMISS, 0, "", {}, EN_YMX_GINGA_DIALOG_PIN},
        {"timeout", kApp, nullptr, EN_YMX_GINGA_DLG_ACK_TIMEOUT, 1, "", {}, EN_YMX_GINGA_DIALOG_APP},
        {"not supported target", kTarget, "\x02", EN_YMX_GINGA_DLG_ACK_NOT_SUPPORT, EN_YMX_GINGA_USER_SELECTION_YES,
         "c_ginga_set_app_dialog_confirm(3,1) = 0;", {}, EN_YMX_GINGA_DIALOG_TARGET_APP},
        {"not supported app", kApp, nullptr, EN_YMX_GINGA_DLG_ACK_NOT_SUPPORT, 1, "", {}, EN_YMX_GINGA_DIALOG_APP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts over with its own load and recorder, so a dialog left pending by one row
        // cannot colour the next.
        stackfake::freshStart();
        ASSERT_EQ(ginga_load(0), 0);
        notify::Recorder::get().install();
        if (c.shown != kNone) {
            // A target app gives 0 and the other types 1, so both count as shown.
            ASSERT_GE(notify::emitDialog("App", 1, c.data, c.shown), 0);
        }
        relays();
        // Done after the dialog is shown and before the answer, so the checks below see just what
        // the answer caused.
        stackfake::clear();
        // The result is 0 in every row, also where nothing is sent to the stack.
        EXPECT_EQ(ymx_ginga_set_app_dialog_confirm(static_cast<YMX_GINGA_DLG_ACK_TYPE>(c.ack),
                                                   static_cast<EN_YMX_GINGA_USER_SELECTION>(c.confirm)),
                  0);
        EXPECT_EQ(confirms(), c.sent);
        EXPECT_EQ(relays(), c.relayed);
        DialogOut d;
        EXPECT_EQ(readDialog(&d), c.typeAfter != EN_YMX_GINGA_DIALOG_MAX);
        if (c.typeAfter != EN_YMX_GINGA_DIALOG_MAX) {
            EXPECT_EQ(d.type, c.typeAfter);
        }
        if (c.shown == kQr) {
            char buf[16];
            // "qr" would fit easily in 16 bytes, so the refusal comes from the missing payload and
            // not from the length.
            EXPECT_EQ(ymx_ginga_get_dialog_qr_info(buf, sizeof buf), 1);  // the payload is gone
        }
    }
}

}  // namespace
