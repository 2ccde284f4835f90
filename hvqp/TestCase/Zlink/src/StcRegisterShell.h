// The shell the clock tracking test reaches the kernel's register file with:
// on the board system() and a pipe from "cat"; tests put a recording one in
// place. Commands are whole shell lines in which every path is one quoted
// word.
#pragma once

#include <string>

class StcRegisterShell {
public:
    virtual ~StcRegisterShell() = default;
    // Runs one command line and waits for it; its exit status.
    virtual int Run(const std::string& command) = 0;
    // Runs a command and takes the first line of its output (without the line
    // end). false when the pipe could not be opened; an empty line when the
    // command printed nothing.
    virtual bool ReadLine(const std::string& command, std::string* line) = 0;
};

class StcRealShell : public StcRegisterShell {
public:
    int Run(const std::string& command) override;
    bool ReadLine(const std::string& command, std::string* line) override;
};

// The shell in use; null puts the real one back.
void SetStcRegisterShell(StcRegisterShell* shell);
StcRegisterShell& GetStcRegisterShell();
