// TestFrame: the console's single registry of module lists and owner of the
// menu tree.
#pragma once

#include "Case.h"
#include "HvqpTypes.h"
#include "Module.h"
#include "ModuleCase.h"

class TestFrame {
public:
    enum { TABLE_SIZE = EN_HVQP_MODULE_MAX + 1 };  // 97: one entry per identifier

    static TestFrame* GetInstance();
    TestFrame();  // all tables empty; the program uses GetInstance
    ~TestFrame();  // releases the nodes it made (the program's frame is never destroyed)

    // Creates every module that is built into this program, in the console's
    // order, registers it, then builds the menu tree.
    void DoInit();
    // Makes a node of each list the module fills (0 for an identifier above 96).
    int RegistTestModule(Module* module, EN_HVQP_MODULE id);
    // Gathers the registered nodes into the fixed sections and the main menu.
    void BuildMenuTree();

    void PrintMenu();
    bool EnterMenu();  // false: the console ends

    Case* GetMainMenu() { return mainMenu; }
    Case* GetCurrentMenu() { return currentMenu; }

private:
    Case* m_Nodes[EN_HVQP_LIST_KINDS][TABLE_SIZE];
    Case* mainMenu = nullptr;
    Case* currentMenu = nullptr;
    ModuleCase* m_HalDriver = nullptr;
    ModuleCase* m_MediaPlay = nullptr;
    ModuleCase* m_SystemDriver = nullptr;
    ModuleCase* m_Video = nullptr;
    ModuleCase* m_ManualUnit = nullptr;
    ModuleCase* m_AutoUnit = nullptr;
    ModuleCase* m_AllAutoRun = nullptr;
    ModuleCase* m_UnitTest = nullptr;
    ModuleCase* m_CmManual = nullptr;
    ModuleCase* m_CrossModule = nullptr;
    ModuleCase* m_Jx4x = nullptr;
    Case* m_AutoRun[TABLE_SIZE];
};

// Builds the frame, shows the menu until the operator quits; returns 0.
int HvqpRunConsole();
