// The fake television: properties, readiness, messages, console, log,
// channel rows, injected results, journal and the control socket.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "povatv/fake_tv.h"

namespace console_test {
// Set by test_command in ConsoleCommands.cpp, which the console tests below run by name.
extern int gParam, gEnable, gPriority, gCalls;
extern std::string gName;
extern std::thread::id gThread;
}  // namespace console_test

namespace {

// The fake's state is shared by the whole process, so it is reset on both sides of each test:
// settings such as injected failures must not leak into the next one.
class FakeTv : public ::testing::Test {
protected:
    void SetUp() override { povatv_fake::reset(); }
    void TearDown() override { povatv_fake::reset(); }
};

TEST_F(FakeTv, PropertiesRoundTripDefaultsAndNoText) {
    EXPECT_STREQ(ymx_property_get("app.ui.ginga.enable", "0"), "0");
    EXPECT_EQ(ymx_property_set("app.ui.ginga.enable", "1"), 0);
    const char* first = ymx_property_get("app.ui.ginga.enable", "0");
    EXPECT_STREQ(first, "1");
    EXPECT_EQ(ymx_property_set("app.ui.ginga.enable", "0"), 0);
    EXPECT_STREQ(ymx_property_get("app.ui.ginga.enable", "1"), "0");
    EXPECT_STREQ(first, "1");  // an earlier answer stays readable
    EXPECT_NE(ymx_property_set(nullptr, "1"), 0);
    EXPECT_NE(ymx_property_set("a", "line\nbreak"), 0);
    // With this setting the getter answers null even though a value is stored and a default is
    // given, so callers can be tested against a property without text.
    povatv_fake::setValue("property_no_text", 1);
    EXPECT_EQ(ymx_property_get("app.ui.ginga.enable", "0"), nullptr);
}

TEST_F(FakeTv, PropertyFileKeepsValuesAcrossResets) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // literal.
    char dir[] = "/tmp/povatv_props_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/props";
    std::ofstream(file) << "memory.support.ginga.is_support_browser=false\n";
    povatv_fake::setPropertyFile(file);
    EXPECT_STREQ(ymx_property_get("memory.support.ginga.is_support_browser", "x"), "false");
    EXPECT_EQ(ymx_property_set("app.ui.ginga.enable", "1"), 0);
    // The reset stands for a restart: the value set above has to come back from the file when it
    // is named again.
    povatv_fake::reset();
    povatv_fake::setPropertyFile(file);
    EXPECT_STREQ(ymx_property_get("app.ui.ginga.enable", "0"), "1");
    povatv_fake::setPropertyFile("");
    unlink(file.c_str());
    rmdir(dir);
}

TEST_F(FakeTv, ReadyAfterTheSetNumberOfPolls) {
    // Neither 0 nor 1, so the check below proves that the call wrote its result.
    fpi_bool done = 9;
    EXPECT_EQ(ymx_setting_get_state(EN_FUNC_STATE_INIT_FINISH, &done), 0);
    EXPECT_EQ(done, 1);
    // The count starts anew here although a poll was already answered above: the next two polls
    // say not ready, the later ones ready.
    povatv_fake::setValue("init_polls", 2);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        ymx_setting_get_state(EN_FUNC_STATE_INIT_FINISH, &done);
        seen.push_back(done);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 1, 1}));
}

// Filled on the message thread and read by the test, so msgs and thread are touched only under
// lock.
struct Seen {
    std::mutex lock;
    std::vector<st_msg_notify_t> msgs;
    std::thread::id thread;
};
// Static, so it outlives any test whose subscription points at it. Nothing clears msgs between
// tests: the message test expects exactly one entry and must be the first to fill it, while the
// control socket test looks only at the last one.
Seen gSeen;

int subscriber(st_msg_notify_t* m, void* tag) {
    Seen* s = static_cast<Seen*>(tag);
    std::lock_guard<std::mutex> lk(s->lock);
    // Copies the message, so nothing depends on how long the sender keeps it.
    s->msgs.push_back(*m);
    s->thread = std::this_thread::get_id();
    return 0;
}

TEST_F(FakeTv, InjectedMessageReachesTheSubscriberOnTheMessageThread) {
    ASSERT_EQ(ymx_msg_add_callback(subscriber, &gSeen), 0);
    ASSERT_EQ(ymx_msg_add_callback(subscriber, &gSeen), 0);  // kept once
    EXPECT_EQ(povatv_fake::messageSubscriberCount(), 1);
    povatv_fake::injectMessage(CMD_UI_NOTIFY_TV_EXCHANGE_END, 0, E_INPUT_HDMI1);
    // Waits before taking gSeen.lock: the subscriber needs that lock, so holding it here would
    // keep the delivery from finishing.
    ASSERT_TRUE(povatv_fake::waitMessagesDelivered(5000));
    std::lock_guard<std::mutex> lk(gSeen.lock);
    ASSERT_EQ(gSeen.msgs.size(), 1u);
    // The bare number pins the value of the message constant as well as the delivery.
    EXPECT_EQ(gSeen.msgs[0].msg, 1064);
    EXPECT_EQ(gSeen.msgs[0].data2, E_INPUT_HDMI1);
    EXPECT_NE(gSeen.thread, std::this_thread::get_id());
}

TEST_F(FakeTv, ConsoleRunsStaticallyRegisteredCommandWithTypedArguments) {
    bool listed = false;
    // The command was registered before main and SetUp has reset the fake since, so finding it
    // also shows that a reset keeps registrations.
    for (const auto& c : povatv_fake::consoleCommands()) {
        listed |= c.command == "test.console.cmd" && c.format == "iiis" && c.functionName == "test_command";
    }
    EXPECT_TRUE(listed);
    // Split by the format "iiis": three integers and a text. 0x41 is read as hexadecimal, 65, and
    // arrives in the char parameter as 'A'. The results are read without a lock, so runConsole
    // must return only after the command has finished on its own thread.
    EXPECT_EQ(povatv_fake::runConsole("test.console.cmd 4 -1 0x41 app_a"), 0);
    EXPECT_EQ(console_test::gParam, 4);
    EXPECT_EQ(console_test::gEnable, -1);
    EXPECT_EQ(console_test::gPriority, 'A');
    EXPECT_EQ(console_test::gName, "app_a");
    EXPECT_NE(console_test::gThread, std::this_thread::get_id());
    const int calls = console_test::gCalls;
    EXPECT_EQ(povatv_fake::runConsole("no.such.cmd 1"), -1);
    // Three arguments where the format wants four, then a word where it wants an integer. Both
    // give -2, apart from the -1 of an unknown command, and the call count below shows that
    // neither reached the function.
    EXPECT_EQ(povatv_fake::runConsole("test.console.cmd 4 1 2"), -2);
    EXPECT_EQ(povatv_fake::runConsole("test.console.cmd 4 x 2 n"), -2);
    EXPECT_EQ(console_test::gCalls, calls);
    // A name already taken is refused, and so is a format with an unknown letter. The function
    // pointer is only a filler; a refused command is never run.
    EXPECT_NE(ymx_nvqi_addCommand("test.console.cmd", "again", "", "i", reinterpret_cast<void*>(&subscriber)), 0);
    EXPECT_NE(ymx_nvqi_addCommand("x", "bad format", "", "iq", reinterpret_cast<void*>(&subscriber)), 0);
}

TEST_F(FakeTv, LogCaptureAndSwitches) {
    EXPECT_TRUE(log_is_output(245, 0));
    // Console threshold 3, file threshold 99, for module 245 alone: level 2 is off and 3 is on for
    // the console, level 5 is still off for the file, and 246 keeps its default.
    povatv_fake::setLogThresholds(245, 3, 99);
    EXPECT_FALSE(log_is_output(245, 2));
    EXPECT_TRUE(log_is_output(245, 3));
    EXPECT_FALSE(log_is_outfile(245, 5));
    EXPECT_TRUE(log_is_output(246, 0));
    ymx_log_printfs("pova", log_get_cmd(245), 3, "new ginga ,%s=%d\n", "x", 1);
    // Level 2 is below both thresholds and the record is still captured: the print calls do not
    // filter, it is for the caller to ask log_is_output or log_is_outfile first.
    fpi_log_printf(log_get_cmd(245), 2, "file %d", 2);
    const auto recs = povatv_fake::logRecords();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].sink, povatv_fake::kConsoleLog);
    EXPECT_EQ(recs[0].tag, "pova");
    EXPECT_EQ(recs[0].level, 3);
    EXPECT_EQ(recs[0].cmd, log_get_cmd(245));
    EXPECT_EQ(recs[0].text, "new ginga ,x=1\n");
    EXPECT_EQ(recs[1].sink, povatv_fake::kFileLog);
    EXPECT_EQ(recs[1].text, "file 2");
}

// Goes byte by byte, so p needs no alignment. The top byte is widened first, since shifting a byte
// of 0x80 or more by 24 would overflow int.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

TEST_F(FakeTv, ChannelRowReadsBackAtItsOffsets) {
    ymx_channel_info_t row;
    std::memset(&row, 0, sizeof(row));
    row.channelId = 0x11223344;
    row.frequency = -5;
    row.muxInfoId = 0xABCD;
    row.transportStreamId = 0x1357;
    row.serviceId = 0xCAFE0102;
    povatv_fake::addChannel(row);
    // Read back as raw bytes, because the offsets themselves are under test. The buffer has to
    // hold a whole row, and the 0xEE fill keeps bytes that were never written from passing for a
    // result.
    uint8_t raw[204];
    std::memset(raw, 0xEE, sizeof(raw));
    ASSERT_EQ(ymx_channel_get_channel_info_by_id(0x11223344, reinterpret_cast<ymx_channel_info_t*>(raw)), 0);
    EXPECT_EQ(le32(raw + 8), 0x11223344u);
    // The frequency of -5 in two's complement.
    EXPECT_EQ(le32(raw + 84), 0xFFFFFFFBu);
    EXPECT_EQ(raw[96] | (raw[97] << 8), 0xABCD);
    EXPECT_EQ(raw[100] | (raw[101] << 8), 0x1357);
    EXPECT_EQ(le32(raw + 104), 0xCAFE0102u);
    EXPECT_NE(ymx_channel_get_channel_info_by_id(1, reinterpret_cast<ymx_channel_info_t*>(raw)), 0);
}

TEST_F(FakeTv, InjectedFailuresAndTheJournal) {
    povatv_fake::setValue("input", E_INPUT_HDMI2);
    // Fails the next call only, with result 7; the second call below goes through.
    povatv_fake::failCall("ymx_source_get_input", 7, 1);
    // A value no real input has, so an output written by the failing call would show.
    EN_API_SOURCE_INPUT in = E_INPUT_NUM;
    EXPECT_EQ(ymx_source_get_input(EN_SOURCE_CURRENT, &in), 7);
    EXPECT_EQ(in, E_INPUT_NUM);  // nothing written
    EXPECT_EQ(ymx_source_get_input(EN_SOURCE_CURRENT, &in), 0);
    EXPECT_EQ(in, E_INPUT_HDMI2);
    EXPECT_EQ(ymx_audio_set_volume_ex(EN_YMX_AUDIO_DEVICE_TYPE_SPDIF, EN_YMX_AUDIO_INPUT_TYPE_MAIN, 33,
                                      EN_ACT_EXEC_SAVE), 0);
    EXPECT_EQ(povatv_fake::audioVolume(EN_YMX_AUDIO_DEVICE_TYPE_SPDIF), 33);
    // Failed calls are journalled too, marked as injected. The parentheses hold the input
    // arguments as numbers; the output pointer is left out.
    EXPECT_EQ(povatv_fake::journalMatching("ymx_source_get_input"),
              (std::vector<std::string>{"ymx_source_get_input(0) = 7 injected", "ymx_source_get_input(0) = 0"}));
    EXPECT_EQ(povatv_fake::journalMatching("ymx_audio_set_volume_ex"),
              (std::vector<std::string>{"ymx_audio_set_volume_ex(8,0,33,2) = 0"}));
}

// Sends one request line and reads the answer up to its OK/ERR line.
std::string ask(int fd, const std::string& line) {
    const std::string req = line + "\n";
    // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE that would end the test
    // program.
    if (send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) return "send failed";
    std::string out;
    char c;
    struct pollfd p = {fd, POLLIN, 0};
    // One byte at a time, so nothing after this answer is taken from the socket. When 5 seconds
    // pass without a byte, the partial text is returned and the caller's comparison fails.
    while (poll(&p, 1, 5000) > 0 && recv(fd, &c, 1, 0) == 1) {
        out += c;
        // Looks for the line feed before the one just read. For "| 1\nOK\n" the search starts at
        // index 5 and finds index 3, so the last line is "OK\n". Data lines start with "| " and so
        // cannot be mistaken for the end.
        const size_t start = out.rfind('\n', out.size() - 2);
        const std::string last = out.substr(start == std::string::npos ? 0 : start + 1);
        if (c == '\n' && (last.rfind("OK", 0) == 0 || last.rfind("ERR", 0) == 0)) break;
    }
    return out;
}

TEST_F(FakeTv, ControlSocketDrivesTheFake) {
    char dir[] = "/tmp/povatv_ctl_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/ctl";
    ASSERT_TRUE(povatv_fake::startControlSocket(path));
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path is 26 characters long, well within sun_path.
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    EXPECT_EQ(ask(fd, "prop set app.ui.ginga.enable 1"), "OK\n");
    EXPECT_EQ(ask(fd, "prop get app.ui.ginga.enable"), "| 1\nOK\n");
    EXPECT_EQ(ask(fd, "set scan 1"), "OK\n");
    EXPECT_EQ(ask(fd, "get scan"), "| 1\nOK\n");
    EXPECT_EQ(ask(fd, "channel 12 5 1 0xF7404 3 7 258 473143"), "OK\n");
    uint32_t count = 0;
    EXPECT_EQ(ymx_channel_get_channel_count_by_mask(0xF7404, &count), 0);
    EXPECT_EQ(count, 1u);
    ymx_msg_add_callback(subscriber, &gSeen);
    // The message is checked right after the OK with no further wait, so the answer must come only
    // once the subscriber has run.
    EXPECT_EQ(ask(fd, "msg 1017 0 0"), "OK\n");
    {
        std::lock_guard<std::mutex> lk(gSeen.lock);
        ASSERT_FALSE(gSeen.msgs.empty());
        EXPECT_EQ(gSeen.msgs.back().msg, 1017);
    }
    EXPECT_EQ(ask(fd, "console test.console.cmd 1 2 3 via_socket"), "OK\n");
    EXPECT_EQ(console_test::gName, "via_socket");
    EXPECT_EQ(ask(fd, "console test.console.cmd 1"), "ERR bad arguments\n");
    EXPECT_EQ(ask(fd, "fail ymx_dtv_scan_get_status 3 1"), "OK\n");
    EN_SCAN_STATUS st;
    EXPECT_EQ(ymx_dtv_scan_get_status(&st), 3);
    // The line feed must come back escaped, or the record would break the line-by-line answer.
    ymx_log_printfs("pova", 0, 2, "two\nlines");
    EXPECT_EQ(ask(fd, "log"), "| 0 2 two\\nlines\nOK\n");
    EXPECT_NE(ask(fd, "journal").find("| ymx_dtv_scan_get_status() = 3 injected\n"), std::string::npos);
    EXPECT_EQ(ask(fd, "bogus"), "ERR unknown request\n");
    close(fd);
    // The socket's file has to go first, as rmdir removes only an empty directory.
    unlink(path.c_str());
    rmdir(dir);
}

}  // namespace
