// The menu tree: registration, the sections, navigation, auto runs and the
// menu texts; and the tree of the modules built into this program.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Module.h"
#include "TestCase.h"
#include "TestFrame.h"
#include "TestRoot.h"
#include "Util.h"

using hvqp_test::Printed;

// Fake modules are registered with a local TestFrame, BuildMenuTree turns them into nodes, and the
// tests compare the flattened tree, the menus visited or the printed text with what they expect.
// Menu choices come from a file put in place of stdin, and the leaves that ran are read back from
// one shared string, so that string is cleared before each Frame test. Registration has to come
// before BuildMenuTree, and both before any navigation. The last test takes the shared TestFrame
// instance instead and asks HvqpModuleBuilt which modules this program holds, so its expected tree
// fits a partial build too.
bool HvqpModuleBuilt(const char* className);

namespace {

std::string g_ran;  // one letter per leaf run, in order

// Records a run; checks the scratch comes zero-filled, then dirties it.
template <char Letter>
int Record(char* scratch) {
    // A scratch that is not all zero ends the run before the letter is added, so a leftover shows
    // as a missing letter in g_ran.
    for (int i = 0; i < HVQP_SCRATCH_SIZE; ++i)
        if (scratch[i] != 0) return 1;
    // Fills the whole buffer, so that the next leaf fails its zero check unless the scratch is
    // cleared between the two runs.
    memset(scratch, 'x', HVQP_SCRATCH_SIZE);
    g_ran += Letter;
    return 0;
}

struct FakeModule : Module {
    // The third character of the name picks the letter the rows record: "UTa" gives a, any other
    // name gives b. The name therefore needs at least two characters, or name[2] reads past its
    // terminator.
    FakeModule(EN_HVQP_LIST_KIND kind, const char* name, int id, int rowCount) {
        SetTexts(kind, name, "fake");
        m_ModuleId = id;
        for (int i = 0; i < rowCount; ++i) {
            rows.push_back(ST_THAL_TEST_CASE_T{i, "", "d", name[2] == 'a' ? Record<'a'> : Record<'b'>, 1});
            // The row's name is an array inside the struct, so it is written once the row is in
            // the vector; "UTa" with two rows gives UTa_0 and UTa_1.
            snprintf(rows.back().name, sizeof rows.back().name, "%s_%d", name, i);
        }
        // The list refers to the storage of rows, so adding a row after this call could move the
        // storage and leave the list pointing at freed memory.
        FillList(kind, rows.data(), rows.size());
    }
    std::vector<ST_THAL_TEST_CASE_T> rows;  // complete before FillList points into it
};

struct Line {
    int depth, index;
    std::string name, desc;
    // The wildcard "*" counts only in the right-hand operand. Comparisons must therefore be
    // written as EXPECT_EQ(tree, expect), with the expected list second.
    bool operator==(const Line& o) const {
        return depth == o.depth && index == o.index && name == o.name && (desc == o.desc || o.desc == "*");
    }
};
// GoogleTest prints a mismatch through this operator, so a failed comparison shows readable rows
// instead of raw bytes.
std::ostream& operator<<(std::ostream& s, const Line& l) {
    return s << l.depth << " " << l.index << " " << l.name << " (" << l.desc << ")";
}

// Walks the tree down to maxDepth as (depth, index, name, description).
void Walk(Case* node, int depth, int maxDepth, std::vector<Line>* out) {
    // maxDepth is inclusive and the children of the starting node are depth 0, so a limit of 2
    // gives three levels.
    if (depth > maxDepth) return;
    for (unsigned short i = 0; i < node->getChildCount(); ++i) {
        Case* c = node->getChild(i);
        out->push_back({depth, i, c->getName(), c->getDescription()});
        Walk(c, depth + 1, maxDepth, out);
    }
}

// Searches depth first below node, not node itself, and returns the first match in menu order, or
// null when no name matches. A name that occurs twice gives the earlier branch.
Case* Find(Case* node, const char* name) {
    for (unsigned short i = 0; i < node->getChildCount(); ++i) {
        Case* c = node->getChild(i);
        if (strcmp(c->getName(), name) == 0) return c;
        if (Case* f = Find(c, name)) return f;
    }
    return nullptr;
}

// Feeds the menu's reads from this text.
void Answer(const char* text) {
    static std::string file;
    file = hvqp_test::TestRootPath() + "/answers";
    FILE* f = fopen(file.c_str(), "w");
    fputs(text, f);
    fclose(f);
    // Reopening stdin drops unread input and a reached end of file from an earlier script, so each
    // call starts fresh. A failed assertion leaves only this function; the calling test goes on.
    ASSERT_TRUE(freopen(file.c_str(), "r", stdin));
}

class Frame : public testing::Test {
protected:
    void SetUp() override {
        g_ran.clear();
        // The output of printReport is captured and thrown away, so it does not mix with the text
        // a test looks at.
        Printed([] { printReport(); });
    }
};

}  // namespace

TEST_F(Frame, SectionsGatherModulesByIdentifierAndKind) {
    // The modules are declared before the frame and so are destroyed after it. Identifiers run
    // against the order of registration, 41 before 37, so the expected tree shows that VfeLike is
    // sorted ahead of VpqLike.
    FakeModule vpq(EN_HVQP_LIST_VIDEO, "VpqLike", 41, 2), vfe(EN_HVQP_LIST_VIDEO, "VfeLike", 37, 1);
    FakeModule ut(EN_HVQP_LIST_UNIT_TEST, "UTLike", 52, 1), hdcp(EN_HVQP_LIST_HAL_DRIVER, "HdcpLike", 7, 1);
    FakeModule zl(EN_HVQP_LIST_ZLINK, "ZlLike", 95, 1), late(EN_HVQP_LIST_VIDEO, "TooHigh", 97, 1);
    FakeModule cm(EN_HVQP_LIST_CM_AUTOTEST, "CmAuto", 90, 1), none(EN_HVQP_LIST_VIDEO, "Empty", 40, 0);
    TestFrame frame;
    // The module without rows registers with 1 like the others, yet the expected tree has no node
    // for it.
    for (FakeModule* m : {&vpq, &vfe, &ut, &hdcp, &zl, &cm, &none})
        EXPECT_EQ(frame.RegistTestModule(m, EN_HVQP_MODULE(m->GetModuleId())), 1);
    // Identifier 97 is refused with 0 while 95 was accepted above, and TooHigh must not turn up in
    // the tree.
    EXPECT_EQ(frame.RegistTestModule(&late, EN_HVQP_MODULE(97)), 0);
    frame.BuildMenuTree();
    std::vector<Line> tree;
    // Depth 2 reaches the rows of modules placed directly in a section, but stops at the module
    // node UTLike, which lies one level deeper under Manual Unit Test.
    Walk(frame.GetMainMenu(), 0, 2, &tree);
    std::vector<Line> expect = {
        {0, 0, "HAL Driver Manual Test", "Here is HAL driver test"},
        {1, 0, "HdcpLike", "fake"},
        {2, 0, "HdcpLike_0", "d"},
        {0, 1, "Media Play Manual Test", "Here is media play test"},
        {0, 2, "System Driver Manual Test", "Here is system driver test"},
        {0, 3, "Vido Manual Test", "Here is Vedio test"},
        {1, 0, "VfeLike", "fake"},
        {2, 0, "VfeLike_0", "d"},
        {1, 1, "VpqLike", "fake"},
        {2, 0, "VpqLike_0", "d"},
        {2, 1, "VpqLike_1", "d"},
        {0, 4, "Unit Test", "Here is unit test"},
        {1, 0, "Manual Unit Test", "Here is manual unit test"},
        {2, 0, "UTLike", "fake"},
        {1, 1, "Auto Unit Test", "Here is auto unit test"},
        {2, 0, "Auto Run Unit Test by Module", "UTLike"},
        {2, 1, "All Module Auto Run", "Here is all module"},
        {0, 5, "Cross Module Test", "Here is Cross Module Test"},
        {1, 0, "Cross Module Test - Manual Test", "Here is Cross Module Manual Test"},
        {1, 1, "CmAuto", "fake"},
        {2, 0, "CmAuto_0", "d"},
        {0, 6, "JX4X Related Module Test", "Here is JX4X Related Module Test"},
        {1, 0, "ZlLike", "fake"},
        {2, 0, "ZlLike_0", "d"},
    };
    EXPECT_EQ(tree, expect);
    // The last add wins the parent.
    Case* utNode = Find(frame.GetMainMenu(), "UTLike");
    EXPECT_STREQ(utNode->getParaent()->getName(), "Manual Unit Test");
    EXPECT_STREQ(Find(frame.GetMainMenu(), "All Module Auto Run")->getParaent()->getName(), "Auto Unit Test");
}

TEST_F(Frame, NavigationAndAutoRuns) {
    // UTb has the lower identifier, so it is entry 0 and UTa entry 1 in both unit test lists,
    // although UTa is registered first.
    FakeModule a(EN_HVQP_LIST_UNIT_TEST, "UTa", 60, 2), b(EN_HVQP_LIST_UNIT_TEST, "UTb", 55, 1);
    TestFrame frame;
    frame.RegistTestModule(&a, EN_HVQP_MODULE(60));
    frame.RegistTestModule(&b, EN_HVQP_MODULE(55));
    frame.BuildMenuTree();
    // Unit Test > Auto Unit Test > All Module Auto Run, then UTa's own auto
    // run; -1 and 3 keep the menu; "x" is entry 0; choosing a leaf runs it.
    Answer("4\n1\n2\n1\n-1\n3\nP\nx\n1\n0\nP\nP\nP\nQ");
    std::vector<std::string> shown;
    // The counter is a global that earlier runs may have raised, so it starts from zero here for
    // the total below to hold.
    gTotalCount = 0;
    Printed([&] {
        while (frame.EnterMenu()) shown.push_back(frame.GetCurrentMenu()->getName());
    });
    // There are fourteen names but only thirteen answers before the Q: the step after UTa_0 takes
    // no answer and goes back to UTa by itself. The auto run entries never become the current
    // menu, so Auto Unit Test repeats for them.
    std::vector<std::string> expect = {"Unit Test", "Auto Unit Test", "Auto Unit Test", "Auto Unit Test",
                                       "Auto Unit Test", "Auto Unit Test", "Unit Test", "Manual Unit Test",
                                       "UTa", "UTa_0", "UTa", "Manual Unit Test", "Unit Test", "MainMenu"};
    EXPECT_EQ(shown, expect);
    // All Module Auto Run gives b, a, a, UTa's own auto run gives a, a, and the single leaf gives
    // a. That makes the six runs counted below.
    EXPECT_EQ(g_ran, "baa" "aa" "a");  // identifier order, then row order
    EXPECT_EQ(gTotalCount, 6);
}

TEST_F(Frame, WordsLongWordsAndEndOfInput) {
    TestFrame frame;
    frame.BuildMenuTree();
    // P on the main menu stays; a 20-character word is its first 19 (the "Q"
    // of its tail is no choice); a number beyond any range keeps the menu.
    Answer("p\n0000000000000000001Q\nP\n99999999999999999999\n6");
    std::vector<std::string> shown;
    while (frame.EnterMenu()) shown.push_back(frame.GetCurrentMenu()->getName());
    // The 19 characters kept are eighteen zeros and a 1, so entry 1, Media Play, opens. The final
    // 6 has no newline and still counts; the read after it meets the end of input, which ends the
    // loop.
    EXPECT_EQ(shown, (std::vector<std::string>{"MainMenu", "Media Play Manual Test", "MainMenu", "MainMenu",
                                               "JX4X Related Module Test"}));
}

TEST_F(Frame, MenuTexts) {
    // Eleven rows give indices 0 to 10, so the list shows both a one-digit and a two-digit entry
    // number.
    FakeModule v(EN_HVQP_LIST_VIDEO, "Vsc Function Test", 40, 11);
    TestFrame frame;
    frame.RegistTestModule(&v, EN_HVQP_MODULE(40));
    frame.BuildMenuTree();
    std::string stars(136, '*');
    std::string title = stars, name = stars;
    // The text is centred in 136 columns: ten characters start at 68 - 5 = 63, and the eight of
    // MainMenu at 68 - 4 = 64.
    title.replace(63, 10, " halprobe ");
    name.replace(64, 8, "MainMenu");
    std::string main = Printed([&] { frame.PrintMenu(); });
    std::string expectTop = stars + "\n\x1b[1;33m" + title + "\n\x1b[1;37m" + stars + "\n\x1b[1;33m" + name +
                            "\n\x1b[1;37m" + stars + "\n" +
                            "\x1b[0;32;32m0 .HAL Driver Manual Test         (Here is HAL driver test)\n\x1b[1;37m";
    EXPECT_EQ(main.substr(0, expectTop.size()), expectTop);
    std::string expectEnd = "\x1b[0;32;32m6 .JX4X Related Module Test       (Here is JX4X Related Module Test)\n"
                            "\x1b[1;37m\n\n\x1b[1;33mP.PREVIOUS            \n\x1b[1;37m\x1b[1;33mQ.Quit                \n"
                            "\x1b[1;37m" + std::string(59, '-') + "\n\x1b[1;33mPlease enter a choice : \x1b[1;37m";
    // Stops the test on output that is too short; otherwise the unsigned subtraction below would
    // wrap and substr would throw.
    ASSERT_GE(main.size(), expectEnd.size());
    EXPECT_EQ(main.substr(main.size() - expectEnd.size()), expectEnd);

    // The first two choices open the video section and its only module, where the list is printed.
    // The 10 stays unread until the third EnterMenu selects that leaf, whose own text is then
    // checked.
    Answer("3\n0\n10");
    frame.EnterMenu();
    frame.EnterMenu();
    std::string list = Printed([&] { frame.PrintMenu(); });
    // The number is padded to two columns and the name to 31, so the descriptions line up for
    // entries 9 and 10.
    EXPECT_NE(list.find("\x1b[0;32;32m9 .Vsc Function Test_9            (d)\n"), std::string::npos);
    EXPECT_NE(list.find("\x1b[0;32;32m10.Vsc Function Test_10           (d)\n"), std::string::npos);
    frame.EnterMenu();
    std::string leaf = Printed([&] { frame.PrintMenu(); });
    EXPECT_NE(leaf.find("\x1b[1;32m  Vsc Function Test_10 will been executed \n\x1b[1;37m"), std::string::npos);
}

// The modules built so far, as the console's full tree has them.
TEST(Registry, TreeOfTheBuiltModules) {
    struct Mod {
        const char* cls;
        const char* node;
    };
    // Keeps the given order and drops the modules not built in. Indices are counted after this
    // filter, so they close up as they do in the menu.
    auto built = [](std::vector<Mod> mods) {
        std::vector<Mod> here;
        for (const Mod& m : mods)
            if (HvqpModuleBuilt(m.cls)) here.push_back(m);
        return here;
    };
    std::vector<Mod> hal = built({{"Hdcp2Module", "Hdcp2 Function Test"}});
    std::vector<Mod> video = built({{"VfeHdmiModule", "Vfe Hdmi Function Test"},
                                    {"VfeVby1rxModule", "Vfe Vby1rx Function Test"},
                                    {"VscModule", "Vsc Function Test"},
                                    {"VpqModule", "Vpq Function Test"},
                                    {"VbeModule", "Vbe Function Test"},
                                    {"VpqExtModule", "VpqExt Function Test"}});
    std::vector<Mod> unit = built({{"UTGalModule", "UTGal Function Test"},
                                   {"UTHdcp2Module", "UTHdcp2 Function Test"},
                                   {"UTThermalModule", "UTThermal Function Test"},
                                   {"UTSvpModule", "UTSvp Function Test"},
                                   {"UTVfeHdmiModule", "UTVfe HDMI Function Test"},
                                   {"UTVpqModule", "UTVpq Function Test"}});
    std::vector<Mod> cmManual = built({{"CMplaybackModule", "Cross Module Test - playback"}});
    std::vector<Mod> cmAuto = built({{"CMAutoTest", "Cross Module Test - Auto Test"}});
    std::vector<Mod> jx = built({{"CZlinkModule", "Zlink Module Test"},
                                 {"Q5mHalDeviceModule", "Q5m_Hal_Device Module Test"}});

    std::vector<Line> expect;
    auto modules = [&](int depth, const std::vector<Mod>& mods) {
        // The description is left open with "*", because this test checks only the names and
        // places of the real modules.
        for (size_t i = 0; i < mods.size(); ++i) expect.push_back({depth, int(i), mods[i].node, "*"});
    };
    expect.push_back({0, 0, "HAL Driver Manual Test", "Here is HAL driver test"});
    modules(1, hal);
    expect.push_back({0, 1, "Media Play Manual Test", "Here is media play test"});
    expect.push_back({0, 2, "System Driver Manual Test", "Here is system driver test"});
    expect.push_back({0, 3, "Vido Manual Test", "Here is Vedio test"});
    modules(1, video);
    expect.push_back({0, 4, "Unit Test", "Here is unit test"});
    expect.push_back({1, 0, "Manual Unit Test", "Here is manual unit test"});
    modules(2, unit);
    expect.push_back({1, 1, "Auto Unit Test", "Here is auto unit test"});
    for (size_t i = 0; i < unit.size(); ++i)
        expect.push_back({2, int(i), "Auto Run Unit Test by Module", unit[i].node});
    // The entry for all modules follows the entries per module, so its index is their number: 6
    // with every unit test module built, 0 with none.
    expect.push_back({2, int(unit.size()), "All Module Auto Run", "Here is all module"});
    expect.push_back({0, 5, "Cross Module Test", "Here is Cross Module Test"});
    expect.push_back({1, 0, "Cross Module Test - Manual Test", "Here is Cross Module Manual Test"});
    modules(2, cmManual);
    // The index is fixed at 1, after the manual list, which fits only while cmAuto holds at most
    // one module.
    for (size_t i = 0; i < cmAuto.size(); ++i) expect.push_back({1, 1, cmAuto[i].node, "*"});
    expect.push_back({0, 6, "JX4X Related Module Test", "Here is JX4X Related Module Test"});
    modules(1, jx);

    std::string out = Printed([] { TestFrame::GetInstance()->DoInit(); });
    EXPECT_NE(out.find("PHOTO unit Test is disabled\n"), std::string::npos);
    // Down to the module nodes: sections at depth 0, their lists below.
    std::vector<Line> tree;
    Case* main = TestFrame::GetInstance()->GetMainMenu();
    for (unsigned short i = 0; i < main->getChildCount(); ++i) {
        Case* s = main->getChild(i);
        tree.push_back({0, i, s->getName(), s->getDescription()});
        // Walk would not do here: at depth 2 it would also list the rows of modules that sit
        // directly in a section. Only these two sections hold lists of modules one level further
        // down.
        bool nested = strcmp(s->getName(), "Unit Test") == 0 || strcmp(s->getName(), "Cross Module Test") == 0;
        for (unsigned short j = 0; j < s->getChildCount(); ++j) {
            Case* c = s->getChild(j);
            tree.push_back({1, j, c->getName(), c->getDescription()});
            // Length 16 is the whole of "Manual Unit Test", so this compares a prefix, while the
            // other two names must match exactly. The Cross Module auto test is a module itself
            // and is not opened.
            bool sub = nested && (strncmp(c->getName(), "Manual Unit Test", 16) == 0 ||
                                  strcmp(c->getName(), "Auto Unit Test") == 0 ||
                                  strcmp(c->getName(), "Cross Module Test - Manual Test") == 0);
            for (unsigned short k = 0; sub && k < c->getChildCount(); ++k)
                tree.push_back({2, k, c->getChild(k)->getName(), c->getChild(k)->getDescription()});
        }
    }
    EXPECT_EQ(tree, expect);
}
