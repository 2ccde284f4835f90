#include "ModuleCase.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>

#include "ConsoleInput.h"

namespace {
char* Copy(const char* text) {
    size_t n = strlen(text);
    char* c = new char[n + 1];
    memcpy(c, text, n + 1);
    return c;
}
}  // namespace

ModuleCase::ModuleCase(const char* n, const char* d) {
    name = Copy(n);
    description = Copy(d);
}

ModuleCase::~ModuleCase() {
    delete[] name;
    delete[] description;
}

int ModuleCase::Run() {
    for (Case* c : children) c->Run();
    return 0;
}

void ModuleCase::add(Case* child) {
    children.push_back(child);
    child->setParaent(this);
}

void ModuleCase::remove(Case*) {
    if (!children.empty()) children.pop_back();
}

Case* ModuleCase::getChild(unsigned short i) {
    return i < children.size() ? children[i] : nullptr;
}

unsigned short ModuleCase::getChildCount() { return (unsigned short)children.size(); }

Case* ModuleCase::enterMenu() {
    char word[20];
    if (!hvqp::ReadWord(word, sizeof word)) return nullptr;  // end of input: as Q
    if (strcmp(word, "P") == 0 || strcmp(word, "p") == 0) {
        // The main menu has no parent: it is shown again.
        return getParaent() ? getParaent() : this;
    }
    if (strcmp(word, "Q") == 0 || strcmp(word, "q") == 0) return nullptr;
    // A decimal number as atoi reads it (no number: 0), but without its
    // overflow: anything out of the int range keeps the menu.
    errno = 0;
    long value = strtol(word, nullptr, 10);
    if (errno == ERANGE || value < 0 || value >= long(children.size())) return this;
    return children[size_t(value)];
}

void ModuleCase::printMenu() {
    for (size_t i = 0; i < children.size(); ++i) {
        std::cout << "\x1b[0;32;32m" << std::left << std::setw(2) << i << "." << std::setw(30)
                  << children[i]->getName() << " (" << children[i]->getDescription() << ")"
                  << std::endl << "\x1b[1;37m";
    }
}
