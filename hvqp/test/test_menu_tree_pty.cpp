// The whole menu tree as halprobe prints it, walked through a terminal menu
// by menu and compared with the console's tree: every section, every module
// node in identifier order with its name and description, and every module's
// leaves (each row where this test knows them, else their number, which may
// fall short of the table while a module is still growing).
//
// A module that is not built into this program yet is left out of the
// expected tree, as the console leaves it out (the registry keeps its place
// in the start-up order but makes no node); once it is built it must stand
// at its place with its name, description and number of rows.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LinkSectionRows.h"
#include "PtyHarness.h"

bool HvqpModuleBuilt(const char* className);

using hvqp_test::kDeviceRows;
using hvqp_test::kThermalRows;
using hvqp_test::kZlinkRows;
using hvqp_test::kPrompt;
using hvqp_test::PtySession;
using hvqp_test::StartConsoleAt;
using hvqp_test::TempRoot;
using hvqp_test::UseStandin;

namespace {

// A module node: class, list name and description, the number of rows of its
// table, and the rows themselves when this test checks them one by one (the
// modules of the link section and the thermal module).
struct Mod {
    const char* cls;
    const char* name;
    const char* desc;
    int rows;
    std::vector<hvqp_test::Row> leaves;
};

const char* kExample = "for example ****";


const std::vector<Mod> kHal = {{"Hdcp2Module", "Hdcp2 Function Test", kExample, 9, {}}};
const std::vector<Mod> kVideo = {
    {"VfeHdmiModule", "Vfe Hdmi Function Test", "Test HDMI HVQP ", 17, {}},
    {"VfeVby1rxModule", "Vfe Vby1rx Function Test", "Test VBY1RX HVQP ", 4, {}},
    {"VscModule", "Vsc Function Test", kExample, 40, {}},
    {"VpqModule", "Vpq Function Test", kExample, 43, {}},
    {"VbeModule", "Vbe Function Test", kExample, 42, {}},
    {"VpqExtModule", "VpqExt Function Test", kExample, 111, {}},
};
const std::vector<Mod> kUnit = {
    {"UTGalModule", "UTGal Function Test", kExample, 7, {}},
    {"UTHdcp2Module", "UTHdcp2 Function Test", kExample, 33, {}},
    {"UTThermalModule", "UTThermal Function Test", kExample, 2, kThermalRows},
    {"UTSvpModule", "UTSvp Function Test", kExample, 2, {}},
    {"UTVfeHdmiModule", "UTVfe HDMI Function Test", kExample, 29, {}},
    {"UTVpqModule", "UTVpq Function Test", kExample, 245, {}},
};
const std::vector<Mod> kCmPlayback = {
    {"CMplaybackModule", "Cross Module Test - playback", "For Cross Module Test for playback", 26, {}}};
const Mod kCmAuto = {"CMAutoTest", "Cross Module Test - Auto Test", "For Cross Module - Auto Test", 5, {}};
const std::vector<Mod> kJx4x = {
    {"CZlinkModule", "Zlink Module Test", "For Zlink Module Test", 27, kZlinkRows},
    {"Q5mHalDeviceModule", "Q5m_Hal_Device Module Test", "For Q5m_Hal_Device Module Test", 4, kDeviceRows},
};

std::vector<Mod> Built(const std::vector<Mod>& mods) {
    std::vector<Mod> out;
    for (const Mod& m : mods)
        if (HvqpModuleBuilt(m.cls)) out.push_back(m);
    return out;
}

// One entry line of a menu as the operator sees it.
std::string Entry(int index, const std::string& name, const std::string& desc) {
    char line[600];
    snprintf(line, sizeof line, "%-2d.%-30s (%s)", index, name.c_str(), desc.c_str());
    return line;
}

std::string Stars() { return std::string(136, '*'); }

std::string Banner(const std::string& name) {
    std::string line = Stars();
    line.replace(68 - name.size() / 2, name.size(), name);
    return line;
}

class MenuWalk {
public:
    explicit MenuWalk(PtySession& s) : s_(s) {}

    // Sends a choice and returns the entry lines of the menu it shows.
    std::vector<std::string> Choose(const std::string& choice, const std::string& title) {
        size_t from = s_.Output().size();
        s_.SendLine(choice);
        return Shown(from, title);
    }
    // The entry lines of the menu printed since `from`, once its prompt came.
    std::vector<std::string> Shown(size_t from, const std::string& title) {
        std::vector<std::string> lines;
        if (!s_.Expect(kPrompt)) {
            ADD_FAILURE() << "no prompt after " << title << ": " << s_.Unmatched();
            return lines;
        }
        std::string text = s_.Output().substr(from);
        std::string head = Banner(title) + "\n" + Stars() + "\n";
        size_t at = text.rfind(head);
        if (at == std::string::npos) {
            ADD_FAILURE() << "menu " << title << " not shown: " << text;
            return lines;
        }
        size_t end = text.find("\n\n\nP.PREVIOUS", at);
        if (end == std::string::npos) end = text.find("\n\nP.PREVIOUS", at);
        for (size_t p = at + head.size(); p < end;) {
            size_t nl = text.find('\n', p);
            if (nl == std::string::npos || nl > end) nl = end;
            lines.push_back(text.substr(p, nl - p));
            p = nl + 1;
        }
        return lines;
    }
    // Enters a module node, checks its leaves, goes back.
    void CheckModule(int index, const Mod& m, const std::string& parent) {
        std::vector<std::string> leaves = Choose(std::to_string(index), m.name);
        if (!m.leaves.empty()) {
            std::vector<std::string> expect;
            for (size_t i = 0; i < m.leaves.size(); ++i)
                expect.push_back(Entry(int(i), m.leaves[i].name, m.leaves[i].desc));
            EXPECT_EQ(leaves, expect) << m.name;
        }
        if (!m.leaves.empty()) {
            EXPECT_EQ(int(leaves.size()), m.rows) << m.name;
        } else {
            // Another module's rows are its own Part's business; a module
            // still growing shows a part of its table, never more than all.
            EXPECT_GE(leaves.size(), 1u) << m.name;
            EXPECT_LE(int(leaves.size()), m.rows) << m.name;
            if (int(leaves.size()) < m.rows) printf("note: %s shows %zu of its %d rows\n", m.name, leaves.size(), m.rows);
        }
        for (size_t i = 0; i < leaves.size(); ++i) {
            char head[16];
            snprintf(head, sizeof head, "%-2d.", int(i));
            EXPECT_EQ(leaves[i].compare(0, strlen(head), head), 0) << m.name << ": " << leaves[i];
        }
        Choose("P", parent);
    }
    // A section of module nodes: its entries, then each module.
    void CheckSection(const std::string& choice, const std::string& title, const std::vector<Mod>& mods,
                      const std::string& parent) {
        std::vector<std::string> shown = Choose(choice, title), expect;
        for (size_t i = 0; i < mods.size(); ++i) expect.push_back(Entry(int(i), mods[i].name, mods[i].desc));
        EXPECT_EQ(shown, expect) << title;
        for (size_t i = 0; i < mods.size(); ++i) CheckModule(int(i), mods[i], title);
        Choose("P", parent);
    }

private:
    PtySession& s_;
};

TEST(MenuTree, HalprobePrintsTheWholeTree) {
    TempRoot root;
    UseStandin(root);
    PtySession s;
    ASSERT_TRUE(StartConsoleAt(s, root, {}));
    MenuWalk walk(s);

    std::vector<std::string> main = walk.Shown(0, "MainMenu");
    EXPECT_EQ(main, (std::vector<std::string>{
                        Entry(0, "HAL Driver Manual Test", "Here is HAL driver test"),
                        Entry(1, "Media Play Manual Test", "Here is media play test"),
                        Entry(2, "System Driver Manual Test", "Here is system driver test"),
                        Entry(3, "Vido Manual Test", "Here is Vedio test"),
                        Entry(4, "Unit Test", "Here is unit test"),
                        Entry(5, "Cross Module Test", "Here is Cross Module Test"),
                        Entry(6, "JX4X Related Module Test", "Here is JX4X Related Module Test"),
                    }));
    // Start-up created the modules in their order: the photo note comes
    // between the picture-quality unit tests and the thermal module.
    EXPECT_NE(s.Output().find("PHOTO unit Test is disabled\n"), std::string::npos);
    if (HvqpModuleBuilt("UTThermalModule")) {
        EXPECT_NE(s.Output().find("PHOTO unit Test is disabled\nGetInstance(59)\n"), std::string::npos);
    }

    walk.CheckSection("0", "HAL Driver Manual Test", Built(kHal), "MainMenu");
    walk.CheckSection("1", "Media Play Manual Test", {}, "MainMenu");
    walk.CheckSection("2", "System Driver Manual Test", {}, "MainMenu");
    walk.CheckSection("3", "Vido Manual Test", Built(kVideo), "MainMenu");

    // Unit Test: the manual list of modules, and the auto runs (never chosen
    // here: choosing one runs it).
    const std::vector<Mod> unit = Built(kUnit);
    EXPECT_EQ(walk.Choose("4", "Unit Test"),
              (std::vector<std::string>{Entry(0, "Manual Unit Test", "Here is manual unit test"),
                                        Entry(1, "Auto Unit Test", "Here is auto unit test")}));
    walk.CheckSection("0", "Manual Unit Test", unit, "Unit Test");
    std::vector<std::string> autoRuns;
    for (size_t i = 0; i < unit.size(); ++i) autoRuns.push_back(Entry(int(i), "Auto Run Unit Test by Module", unit[i].name));
    autoRuns.push_back(Entry(int(unit.size()), "All Module Auto Run", "Here is all module"));
    EXPECT_EQ(walk.Choose("1", "Auto Unit Test"), autoRuns);
    walk.Choose("P", "Unit Test");
    walk.Choose("P", "MainMenu");

    // Cross Module Test: the manual list, then the auto-test module itself.
    std::vector<std::string> cross = {
        Entry(0, "Cross Module Test - Manual Test", "Here is Cross Module Manual Test")};
    const bool autoBuilt = HvqpModuleBuilt(kCmAuto.cls);
    if (autoBuilt) cross.push_back(Entry(1, kCmAuto.name, kCmAuto.desc));
    EXPECT_EQ(walk.Choose("5", "Cross Module Test"), cross);
    walk.CheckSection("0", "Cross Module Test - Manual Test", Built(kCmPlayback), "Cross Module Test");
    if (autoBuilt) walk.CheckModule(1, kCmAuto, "Cross Module Test");
    walk.Choose("P", "MainMenu");

    walk.CheckSection("6", "JX4X Related Module Test", Built(kJx4x), "MainMenu");

    s.SendLine("Q");
    EXPECT_EQ(s.Wait(), 0) << s.Unmatched();
}

TEST(MenuTree, WithoutATerminalHalprobeQuitsAtEndOfInput) {
    TempRoot root;
    setenv("Q5M_STANDIN_ROOT", root.path().c_str(), 1);
    PtySession s;
    ASSERT_TRUE(s.StartWithoutTerminal({HVQP_HALPROBE_FAST, "--root", root.path()}));
    EXPECT_EQ(s.Wait(), 0);
    const std::string& out = s.Output();
    EXPECT_NE(out.find(Entry(6, "JX4X Related Module Test", "Here is JX4X Related Module Test")), std::string::npos)
        << out;
    EXPECT_EQ(out.size() - out.rfind(kPrompt), std::string(kPrompt).size());  // ends at the first read
    EXPECT_EQ(root.ReportFiles().size(), 1u);
}

}  // namespace
