/*
 * Collects the modules' lists as menu nodes and drives the operator through them. Registration
 * fills a table indexed by list kind and module identifier; BuildMenuTree then links those nodes
 * under fixed sections and sets the current menu. PrintMenu and EnterMenu work in turn on that
 * current node, so the tree must be built before either is called.
 */
#include "TestFrame.h"

#include <cstring>
#include <iomanip>
#include <iostream>

#include "Util.h"

TestFrame* TestFrame::GetInstance() {
    static TestFrame* frame = new TestFrame();  // lives until the process ends
    return frame;
}

TestFrame::TestFrame() {
    // Null marks an empty slot, which the tree building and the destructor rely on.
    memset(m_Nodes, 0, sizeof m_Nodes);
    memset(m_AutoRun, 0, sizeof m_AutoRun);
}

// A ModuleCase frees its texts but not its children, so a node linked under several sections is
// still deleted just once, from the table that holds it. The leaves belong to their modules.
TestFrame::~TestFrame() {
    for (auto& table : m_Nodes)
        for (Case* c : table) delete c;
    for (Case* c : m_AutoRun) delete c;
    for (Case* c : {m_HalDriver, m_MediaPlay, m_SystemDriver, m_Video, m_ManualUnit, m_AutoUnit,
                    m_AllAutoRun, m_UnitTest, m_CmManual, m_CrossModule, m_Jx4x})
        delete c;
    delete mainMenu;
}

int TestFrame::RegistTestModule(Module* module, EN_HVQP_MODULE id) {
    if (int(id) < 0 || int(id) > EN_HVQP_MODULE_MAX) return 0;
    for (int k = 0; k < EN_HVQP_LIST_KINDS; ++k) {
        EN_HVQP_LIST_KIND kind = EN_HVQP_LIST_KIND(k);
        // An empty list gets no node, so no empty entry appears in the menus.
        if (!module->Entry(kind, 0)) continue;
        const char* name = module->KindName(kind);
        const char* desc = module->KindDesc(kind);
        // The constructor takes strlen of both texts, so null ones are replaced first.
        ModuleCase* node = new ModuleCase(name ? name : "", desc ? desc : "");
        for (unsigned long i = 0; module->Entry(kind, i); ++i) node->add(module->Entry(kind, i));
        m_Nodes[k][id] = node;
    }
    return 1;
}

void TestFrame::BuildMenuTree() {
    m_HalDriver = new ModuleCase("HAL Driver Manual Test", "Here is HAL driver test");
    m_MediaPlay = new ModuleCase("Media Play Manual Test", "Here is media play test");
    m_SystemDriver = new ModuleCase("System Driver Manual Test", "Here is system driver test");
    m_Video = new ModuleCase("Vido Manual Test", "Here is Vedio test");
    m_ManualUnit = new ModuleCase("Manual Unit Test", "Here is manual unit test");
    m_AutoUnit = new ModuleCase("Auto Unit Test", "Here is auto unit test");
    // EnterMenu recognises this name and the one of the per-module groups below by exact text;
    // change both places together.
    m_AllAutoRun = new ModuleCase("All Module Auto Run", "Here is all module");
    m_UnitTest = new ModuleCase("Unit Test", "Here is unit test");
    m_CmManual = new ModuleCase("Cross Module Test - Manual Test", "Here is Cross Module Manual Test");
    m_CrossModule = new ModuleCase("Cross Module Test", "Here is Cross Module Test");
    m_Jx4x = new ModuleCase("JX4X Related Module Test", "Here is JX4X Related Module Test");

    int autoRuns = 0;
    // Going by identifier gives each section the same order, however the modules were registered.
    for (int i = 0; i < TABLE_SIZE; ++i) {
        auto addIf = [&](ModuleCase* section, EN_HVQP_LIST_KIND kind) {
            if (m_Nodes[kind][i]) section->add(m_Nodes[kind][i]);
        };
        addIf(m_HalDriver, EN_HVQP_LIST_HAL_DRIVER);
        addIf(m_MediaPlay, EN_HVQP_LIST_MEDIA_PLAY);
        addIf(m_SystemDriver, EN_HVQP_LIST_SYSTEM_DRIVER);
        addIf(m_Video, EN_HVQP_LIST_VIDEO);
        if (Case* unit = m_Nodes[EN_HVQP_LIST_UNIT_TEST][i]) {
            // The unit's name serves as description, since these groups all bear the same name and
            // would look alike in the list.
            ModuleCase* byModule = new ModuleCase("Auto Run Unit Test by Module", unit->getName());
            m_AutoRun[autoRuns++] = byModule;
            byModule->add(unit);
            m_AutoUnit->add(byModule);
            m_AllAutoRun->add(unit);
            m_ManualUnit->add(unit);  // the last add makes it the node's parent
        }
        addIf(m_CmManual, EN_HVQP_LIST_CM_PLAYBACK);
        addIf(m_Jx4x, EN_HVQP_LIST_ZLINK);
    }
    // Added after the loop, so it is the last choice, below the per-module groups. This also sets
    // the parent that EnterMenu returns to after the run.
    m_AutoUnit->add(m_AllAutoRun);
    m_UnitTest->add(m_ManualUnit);
    m_UnitTest->add(m_AutoUnit);
    m_CrossModule->add(m_CmManual);
    if (Case* autoTest = m_Nodes[EN_HVQP_LIST_CM_AUTOTEST][EN_HVQP_MODULE_CM_AUTOTEST])
        m_CrossModule->add(autoTest);

    ModuleCase* menu = new ModuleCase("MainMenu", "Here is Main Menu");
    // The order here gives the numbers typed in the main menu: 0 is the HAL driver section, 6 the
    // JX4X one.
    for (ModuleCase* s : {m_HalDriver, m_MediaPlay, m_SystemDriver, m_Video, m_UnitTest,
                          m_CrossModule, m_Jx4x})
        menu->add(s);
    mainMenu = currentMenu = menu;
}

namespace {
const char* Stars() {
    static char stars[hvqp::REPORT_LINE + 1];
    memset(stars, '*', hvqp::REPORT_LINE);
    stars[hvqp::REPORT_LINE] = '\0';
    return stars;
}

// Works on a copy, so the shared row of stars stays whole. The 10 characters of " halprobe " start
// at 136/2 - 10/2 = 63; a text over 136 characters is left out and the stars remain.
std::string Centred(const char* text) {
    char line[hvqp::REPORT_LINE + 1];
    memcpy(line, Stars(), sizeof line);
    if (strlen(text) <= hvqp::REPORT_LINE) Util::FormatString(text, line);
    return line;
}
}  // namespace

void TestFrame::PrintMenu() {
    std::cout << Stars() << std::endl;
    std::cout << "\x1b[1;33m" << Centred(" halprobe ") << std::endl;
    std::cout << "\x1b[1;37m" << Stars() << std::endl;
    std::cout << "\x1b[1;33m" << Centred(currentMenu->getName()) << std::endl;
    std::cout << "\x1b[1;37m" << Stars() << std::endl;
    currentMenu->printMenu();
    std::cout << std::endl << std::endl;
    std::cout << "\x1b[1;33m" << "P" << "." << std::left << std::setw(20) << "PREVIOUS" << std::endl
              << "\x1b[1;37m";
    std::cout << "\x1b[1;33m" << "Q" << "." << std::setw(20) << "Quit" << std::endl << "\x1b[1;37m";
    std::cout << std::string(59, '-') << std::endl;
    std::cout << "\x1b[1;33m" << "Please enter a choice : " << "\x1b[1;37m";
    // The prompt has no newline, so it is flushed to be visible before the read.
    std::cout.flush();
}

// One step through the tree. Choosing a test only makes its leaf current; the next round prints
// the leaf, and the call after that runs it and returns to its list.
bool TestFrame::EnterMenu() {
    currentMenu = currentMenu->enterMenu();
    if (!currentMenu) return false;
    const char* n = currentMenu->getName();
    // Groups with these names run at once instead of being shown as menus, then control goes back
    // to the parent section.
    if (strcmp(n, "All Module Auto Run") == 0 || strcmp(n, "Auto Run Unit Test by Module") == 0) {
        currentMenu->Run();
        currentMenu = currentMenu->getParaent();
    }
    return true;
}
