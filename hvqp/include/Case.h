// Case: the abstract node of the console's menu tree.
#pragma once

class Case {
public:
    virtual ~Case() {}
    virtual int Run() = 0;
    virtual const char* getDescription() { return description; }
    virtual const char* getName() { return name; }
    virtual void add(Case*) {}
    virtual void remove(Case*) {}
    virtual Case* getChild(unsigned short) { return nullptr; }
    virtual Case* getParaent() { return parent; }
    virtual void setParaent(Case* p) { parent = p; }
    virtual unsigned short getChildCount() { return 0; }
    // The node to show next; null ends the console.
    virtual Case* enterMenu() = 0;
    virtual void printMenu() = 0;

protected:
    const char* name = nullptr;
    const char* description = nullptr;
    Case* parent = nullptr;  // set when the node is added to a ModuleCase
};
