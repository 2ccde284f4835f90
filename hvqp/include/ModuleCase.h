// ModuleCase: an inner menu node; a numbered list of children.
#pragma once

#include <vector>

#include "Case.h"

class ModuleCase : public Case {
public:
    // Copies both texts.
    ModuleCase(const char* name, const char* description);
    ~ModuleCase() override;
    int Run() override;  // runs every child in order
    void add(Case* child) override;  // appends it and becomes its parent
    void remove(Case*) override;     // drops the last child
    Case* getChild(unsigned short i) override;
    unsigned short getChildCount() override;
    // Reads one word: P previous (the main menu stays), Q quit (also at end
    // of input), a child's number enters it, anything else keeps this menu.
    Case* enterMenu() override;
    void printMenu() override;

private:
    std::vector<Case*> children;  // not owned
};
