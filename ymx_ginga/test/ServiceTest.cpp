// ymx_ginga as a real process: start-up, the protocol of every code walked by
// the client tool, callbacks end to end, and the console hooks through the
// platform's control socket.
#include <gtest/gtest.h>

#include <memory>

#include "ServiceProcess.h"

using namespace servicetest;

namespace {

TEST(ServiceStartup, LogsStartupLinesPollsAndSetsCapabilities) {
    Service svc({}, 3);
    ASSERT_TRUE(svc.waitUp());
    const std::string out = svc.stdoutText();
    EXPECT_NE(out.find("new ginga binder_servier_add\n"), std::string::npos);
    EXPECT_NE(out.find("new ginga binder_servier_add end\n"), std::string::npos);
    EXPECT_NE(out.find("pbinder_new_ginga_service Instance 0 pbinder_new_ginga\n"), std::string::npos);
    EXPECT_NE(out.find("ginga_init end\n"), std::string::npos);
    // Three misses, then ready.
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(svc.logged("in main,loop cnt=" + std::to_string(i) + "\\n")) << i;
    EXPECT_FALSE(svc.logged("in main,loop cnt=4"));
    EXPECT_TRUE(svc.logged("pbinder_new_ginga_service create"));
    // Logged after the properties are set: they may come after waitUp.
    EXPECT_TRUE(eventually([&] { return svc.logged("main get memory.support.ginga.is_suport_ginga_d is true"); }));
    EXPECT_TRUE(
        eventually([&] { return svc.logged("main    get memory.support.ginga.is_support_browser is true"); }));
    for (const char* p : {"memory.support.ginga.is_support_ginga_d", "memory.support.ginga.is_support_browser"}) {
        const std::vector<std::string> a = svc.ctl(std::string("prop get ") + p);
        ASSERT_EQ(a.size(), 2u);
        EXPECT_EQ(a[0], "| true");
    }
}

// The capability properties do not depend on module 245's log: set once
// with the log off, once (not once per log) with both logs on.
TEST(ServiceStartup, CapabilitiesSetOnceWhateverTheLog) {
    struct Case {
        const char* thresholds;
        bool logged;
    };
    for (const Case& c : {Case{"245:99:99", false}, Case{"245:0:0", true}}) {
        SCOPED_TRACE(c.thresholds);
        Service svc({}, 0, {std::string("POVATV_LOG_THRESHOLDS=") + c.thresholds});
        ASSERT_TRUE(svc.waitUp());
        int sets = 0;
        for (const std::string& l : svc.ctl("journal"))
            if (l.find("ymx_property_set(memory.support.ginga.") != std::string::npos) ++sets;
        EXPECT_EQ(sets, 2);
        // Logged after the properties are set: they may come after waitUp.
        if (c.logged) {
            EXPECT_TRUE(eventually([&] { return svc.logged("main memory.support.ginga.is_support_ginga_d is 0 "); }));
            EXPECT_TRUE(eventually([&] { return svc.logged("main memory.support.ginga.is_support_browser is 0 "); }));
        } else {
            EXPECT_FALSE(svc.logged("main memory.support.ginga.is_support_ginga_d is 0 "));
            EXPECT_FALSE(svc.logged("main memory.support.ginga.is_support_browser is 0 "));
        }
    }
}

// Its standard output a pipe whose reader went away: each print fails, the
// service goes on answering.
TEST(ServiceStartup, ClosedStandardOutputLeavesTheServiceRunning) {
    Service svc({}, 0, {}, true);
    ASSERT_TRUE(svc.waitUp());
    close(svc.proc->out);
    svc.proc->out = -1;
    std::unique_ptr<Proc> c(svc.client("client"));
    expectAnswers(*c, {{"wsnum 4", "code 12 len=4 result=0 num=0"}, {"getstate 1", "code 18 len=1 result=0 state=1"}});
    EXPECT_TRUE(svc.proc->alive());
}

TEST(ServiceStartup, ReadyAtOnceLogsNoMiss) {
    Service svc;
    ASSERT_TRUE(svc.waitUp());
    EXPECT_FALSE(svc.logged("loop cnt="));
}

// One row: platform/stack/console set-up lines, the client's command, and
// the lines it must print (the first is the reply line, in full).
struct Row {
    std::vector<std::string> setup;  // "ctl ...", "stack ...", "client ..."
    std::string command;
    std::vector<std::string> expected;
};

TEST(ServiceProtocol, EveryCodeThroughTheClientTool) {
    Service svc;
    ASSERT_TRUE(svc.waitUp());
    std::unique_ptr<Proc> c(svc.client("client"));
    ASSERT_TRUE(c->alive());
    const std::vector<Row> rows = {
        // Before LOAD: the stack is not bound.
        {{}, "applist 2840 10", {"code 6 len=2840 count=0 result=1"}},
        {{}, "state 0", {"code 2 result=0"}},
        {{"stack emit app_list", "stack app_list 3"}, "applist 0 10", {"code 6 len=0 count=10 result=1"}},
        {{}, "applist 2840 10",
         {"code 6 len=2840 count=3 result=0", "app 0 id=app00 name=Application 00 running=1 persist=0",
          "app 1 id=app01 name=Application 01 running=1 persist=0",
          "app 2 id=app02 name=Application 02 running=1 persist=0"}},
        // A count above what the blob holds is cut to the blob.
        {{}, "applist 284 10", {"code 6 len=284 count=0 result=1"}},
        {{}, "state 7", {"code 2 result=0"}},
        {{}, "netevent 4", {"code 3 result=0"}},
        {{}, "country 0", {"code 4 result=0"}},
        {{}, "key 14 0 1", {"code 5 result=1"}},
        {{}, "appstate 0 1", {"code 7 result=0"}},
        {{"ctl set hw_support 1"}, "hw 0", {"code 8 flag=1 result=0"}},
        {{}, "dialog 300", {"code 9 len=300 result=1 type=0 appId= appName= timeout=0 userControl=0 pin= qrcodeLen=0"}},
        {{"ctl console ginga.test.c_ginga 2 1 0 x"}, "dialog 300",
         {"code 9 len=300 result=0 type=1 appId= appName=222abcd timeout=-1 userControl=1 pin=8846 qrcodeLen=0"}},
        // Too small for the record: carried, never written.
        {{}, "dialog 1", {"code 9 len=1 result=1"}},
        {{"ctl console ginga.test.c_ginga 3 1 0 x"}, "qr 5 5", {"code 10 len=5 result=0 text=8846"}},
        {{}, "qr 4 4", {"code 10 len=4 result=1 text="}},
        {{}, "qr 2 100", {"code 10 len=2 result=1 text="}},
        {{}, "confirm 1 1", {"code 11 result=0"}},
        {{}, "wsnum 4", {"code 12 len=4 result=0 num=0"}},
        {{}, "wsnum 2", {"code 12 len=2 result=1"}},
        {{"stack emit ws_list"}, "wslist 5200 10", {"code 13 len=5200 count=2 result=0", "wsc 0 uuid=uuid-0 name=client 0 state=2"}},
        {{}, "wslist 0 3", {"code 13 len=0 count=3 result=1"}},
        {{}, "setws uuid-0 0", {"code 14 result=0"}},
        {{}, "storage 2 /mnt/usb1", {"code 15 result=0"}},
        {{}, "register 7", {"register status=0"}},
        {{}, "register 7", {"register status=0"}},  // already registered: the slot set again
        {{}, "unregister", {"unregister status=0"}},
        {{}, "unregister", {"unregister status=-1 (not registered)"}},
        {{}, "register-null", {"register status=0"}},
        {{}, "getstate 1", {"code 18 len=1 result=0 state=1"}},
        {{}, "getstate 0", {"code 18 len=0 result=1"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        for (const std::string& s : r.setup) {
            if (s.compare(0, 4, "ctl ") == 0) {
                const std::vector<std::string> a = svc.ctl(s.substr(4));
                ASSERT_FALSE(a.empty());
                EXPECT_EQ(a.back(), "OK") << s;
            } else if (s.compare(0, 6, "stack ") == 0) {
                const std::vector<std::string> a = svc.stack(s.substr(6));
                ASSERT_FALSE(a.empty());
                EXPECT_EQ(a.back(), "OK 0") << s;
            }
        }
        c->send(r.command);
        const std::string head = r.expected[0].substr(0, r.expected[0].find(' ', 5));
        EXPECT_EQ(c->expect(head), r.expected[0]);
        for (size_t i = 1; i < r.expected.size(); ++i) EXPECT_EQ(c->expect(r.expected[i].substr(0, 5)), r.expected[i]);
    }
    // Storage records are logged with their paths; the state-changing codes
    // with their caller.
    EXPECT_TRUE(svc.logged("ymx_ginga_set_storage_infos i=1 path=/mnt/usb1"));
    EXPECT_TRUE(svc.logged("pbinder_new_ginga code=2 caller uid=" + std::to_string(getuid()) + " pid=" +
                           std::to_string(c->pid)) || svc.logged("pbinder_new_ginga code=2 caller uid="));
    EXPECT_TRUE(svc.logged("pbinder_new_ginga end(code=2)"));
    EXPECT_TRUE(svc.logged("pbinder_new_ginga (is_support=1)"));
}

// Request words no enumeration of theirs names: each is carried as the word
// it is, compared where it is used and passed on to the stack as it came
// (a state or an acknowledgement the bridge does not know does nothing, a
// web-client state it does not know is refused), and the service goes on
// answering.
TEST(ServiceProtocol, RequestWordsOutsideTheirEnumerations) {
    Service svc;
    ASSERT_TRUE(svc.waitUp());
    std::unique_ptr<Proc> c(svc.client("client"));
    ASSERT_TRUE(c->alive());
    expectAnswers(*c, {{"state 0", "code 2 result=0"}});  // loaded
    // An application started: keys reach the stack.
    EXPECT_EQ(svc.stack("emit app_stat"), std::vector<std::string>{"OK 0"});
    struct WordRow {
        std::string command, reply;
        std::string stackCall;  // the call the stack journals; empty: none
    };
    const std::vector<WordRow> rows = {
        {"state 9", "code 2 result=0", ""},
        {"state -2147483648", "code 2 result=0", ""},
        {"netevent 99", "code 3 result=0", "c_ginga_send_network_event(99) = 0"},
        {"netevent -1", "code 3 result=0", "c_ginga_send_network_event(-1) = 0"},
        {"country 3", "code 4 result=0", "c_ginga_set_country(3) = 0"},
        {"country 2147483647", "code 4 result=0", "c_ginga_set_country(2147483647) = 0"},
        {"key 14 0 7", "code 5 result=0", "c_ginga_send_key_event(14,0,7) = 0"},
        {"key 99 5 -3", "code 5 result=0", "c_ginga_send_key_event(99,5,-3) = 0"},
        {"confirm 9 1", "code 11 result=0", ""},
        {"confirm -1 0", "code 11 result=0", ""},
        {"confirm 4 9", "code 11 result=0", ""},
        {"setws uuid-0 9", "code 14 result=1", ""},
        {"setws uuid-0 -1", "code 14 result=1", ""},
    };
    for (const WordRow& r : rows) {
        SCOPED_TRACE(r.command);
        const size_t before = svc.stack("journal").size();
        ASSERT_GT(before, 0u);
        expectAnswers(*c, {{r.command, r.reply}});
        const std::vector<std::string> journal = svc.stack("journal");
        ASSERT_TRUE(svc.proc->alive());
        ASSERT_GE(journal.size(), before);
        // The lines the command added, its own stack calls.
        const std::vector<std::string> calls(journal.begin() + static_cast<long>(before) - 1, journal.end() - 1);
        if (r.stackCall.empty()) {
            EXPECT_TRUE(calls.empty()) << calls.front();
        } else {
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.front(), "| " + r.stackCall);
        }
    }
    expectAnswers(*c, {{"wsnum 4", "code 12 len=4 result=0 num=0"}});
    EXPECT_TRUE(svc.proc->alive());
}

// The client tool says what was really answered, checks what it writes and
// refuses a command it cannot send as asked.
TEST(ServiceProtocol, ClientToolPrintsWhatWasAnswered) {
    Service svc;
    ASSERT_TRUE(svc.waitUp());
    std::unique_ptr<Proc> c(svc.client("client"));
    ASSERT_TRUE(c->alive());
    const std::vector<std::pair<std::string, std::string>> rows = {
        // Blobs the service refuses to place: no blob in the reply.
        {"applist 61441 10", "code 6 len=0 count=10 result=1"},
        {"dialog 70000", "code 9 len=0 result=1"},
        {"wslist 100000 5", "code 13 len=0 count=5 result=1"},
        {"qr 70000 8", "code 10 len=0 result=1 text="},
        // A payload the parcel cannot take is not sent.
        {"storage 1013 /x", "code 15 not sent: blob of 1049468 bytes not written"},
        {"storage 2147483647 /x", "code 15 not sent: 2147483647 records do not fit a blob"},
        // Missing or non-numeric arguments: the usage line, nothing sent.
        {"state", "usage: state S"},
        {"key abc def", "usage: key K CODE TYPE"},
        {"key 1 2 x", "usage: key K CODE TYPE"},
        {"applist 10", "usage: applist LEN COUNT"},
        {"state 1 2", "usage: state S"},
        {"register x", "usage: register [USERDATA]"},
        {"setws uuid-0 trusted", "usage: setws UUID STATE"},
        {"nonsense", "unknown nonsense (help lists the commands)"},
        // The tool still works.
        {"wsnum 4", "code 12 len=4 result=0 num=0"},
    };
    expectAnswers(*c, rows);
    EXPECT_TRUE(c->alive());
    // Nothing of the refused commands reached the service.
    for (int code : {2, 5, 14, 15, 16})
        EXPECT_FALSE(svc.logged("onTransact code=" + std::to_string(code) + " ")) << code;
    c->send("help");
    for (const char* line : {"register [USERDATA]", "key K CODE TYPE", "storage COUNT PATH", "quit"})
        EXPECT_EQ(c->expect(line).compare(0, strlen(line), line), 0) << line;
}

// help and the usage lines need no service: nothing is looked up for them.
TEST(ServiceProtocol, ClientToolHelpNeedsNoService) {
    char t[] = "/tmp/ymx_ginga_nosvc.XXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    const std::string dir = t;
    {
        Proc c({YMX_GINGA_CLIENT}, {"POVATV_BINDER_DIR=" + dir}, dir + "/client", true);
        c.send("help");
        c.send("state");
        std::string line;
        ASSERT_TRUE(c.nextLine(&line, 10000));
        EXPECT_EQ(line, "ready");
        ASSERT_TRUE(c.nextLine(&line, 10000));
        EXPECT_EQ(line.compare(0, 19, "register [USERDATA]"), 0) << line;
        EXPECT_EQ(c.expect("usage"), "usage: state S");
        c.send("quit");
    }
    unlink((dir + "/client.err").c_str());
    rmdir(dir.c_str());
}

TEST(ServiceEndToEnd, LoadListAndTwoRegistrants) {
    Service svc;
    ASSERT_TRUE(svc.waitUp());
    std::unique_ptr<Proc> a(svc.client("a")), b(svc.client("b"));
    EXPECT_EQ(a->call("register 5", "register"), "register status=0");
    EXPECT_EQ(a->call("state 0", "code 2"), "code 2 result=0");
    ASSERT_TRUE(eventually([&] { return exists(svc.stackControl); }));
    EXPECT_EQ(svc.stack("app_list 3").back(), "OK 0");
    EXPECT_EQ(svc.stack("emit app_list").back(), "OK 0");
    EXPECT_EQ(a->expect("callback"), "callback msg=3 (APPLIST_CHANGE) param0=0 param1=1 userdata=5");
    a->send("applist 2840 10");
    EXPECT_EQ(a->expect("code 6"), "code 6 len=2840 count=3 result=0");
    EXPECT_EQ(a->expect("app 2"), "app 2 id=app02 name=Application 02 running=1 persist=0");

    // Two registrants: both called, with the second one's userdata.
    EXPECT_EQ(b->call("register 9", "register"), "register status=0");
    EXPECT_EQ(svc.stack("emit app_list").back(), "OK 0");
    EXPECT_EQ(a->expect("callback"), "callback msg=3 (APPLIST_CHANGE) param0=0 param1=1 userdata=9");
    EXPECT_EQ(b->expect("callback"), "callback msg=3 (APPLIST_CHANGE) param0=0 param1=1 userdata=9");
    EXPECT_TRUE(svc.logged("pbinder_new_ginga module_callback size = 2"));

    // Code 17 from one empties the slot for all: the other hears nothing.
    EXPECT_EQ(a->call("unregister", "unregister"), "unregister status=0");
    const int broadcasts = svc.logCount("module_callback size =");
    b->seen.clear();
    EXPECT_EQ(svc.stack("emit app_list").back(), "OK 0");
    // The emission returns after its broadcast, and a client prints a
    // callback before answering it: any callback line comes before this.
    EXPECT_EQ(b->call("sleep 0", "ok"), "ok");
    EXPECT_EQ(b->seen, std::vector<std::string>{"ok"});
    EXPECT_EQ(svc.logCount("module_callback size ="), broadcasts);
    // Registering again brings the broadcast back.
    EXPECT_EQ(b->call("register 11", "register"), "register status=0");  // still in the list: sets the slot
    EXPECT_EQ(a->call("register 12", "register"), "register status=0");
    EXPECT_EQ(svc.stack("emit app_list").back(), "OK 0");
    EXPECT_EQ(b->expect("callback"), "callback msg=3 (APPLIST_CHANGE) param0=0 param1=1 userdata=12");
}

TEST(ServiceConsole, HooksThroughTheControlSocket) {
    Service svc;
    ASSERT_TRUE(svc.waitUp());
    std::unique_ptr<Proc> c(svc.client("c"));
    EXPECT_EQ(c->call("register 3", "register"), "register status=0");
    EXPECT_EQ(c->call("state 0", "code 2"), "code 2 result=0");
    // PIN, then QR with its length, through the console to the client.
    EXPECT_EQ(svc.ctl("console ginga.test.c_ginga 2 1 0 x").back(), "OK");
    EXPECT_EQ(c->expect("callback"), "callback msg=0 (DIALOG) param0=1 param1=1 userdata=3");
    EXPECT_EQ(svc.ctl("console ginga.test.c_ginga 3 1 0 x").back(), "OK");
    EXPECT_EQ(c->expect("callback"), "callback msg=0 (DIALOG) param0=2 param1=1 userdata=3");
    c->send("dialog 300");
    EXPECT_NE(c->expect("code 9").find("type=2 appId= appName=333abcd"), std::string::npos);
    // Test mode: three fixed clients, the first trusted at the stack.
    EXPECT_EQ(svc.ctl("console ginga.test.c_ginga 5 0 0 x").back(), "OK");
    EXPECT_EQ(svc.ctl("console ymx.ginga.get.webclients 0").back(), "OK");
    EXPECT_TRUE(svc.logged(" webclient test 1 ret=0, count=3 "));
    EXPECT_TRUE(svc.logged(" webclient test 2 ret=0, count=3 "));
    EXPECT_EQ(svc.logCount(" webclient test i="), 3);
    bool trusted = false;
    for (const std::string& l : svc.stack("journal"))
        if (l.find("c_ginga_wsc_trust_client( uuid 1 ,1)") != std::string::npos) trusted = true;
    EXPECT_TRUE(trusted);
    c->send("wsnum 4");
    EXPECT_EQ(c->expect("code 12"), "code 12 len=4 result=0 num=3");
}

}  // namespace
