// TestCase: the leaf that runs one row of a module's test table and reports it.
#pragma once

#include "Case.h"
#include "HvqpTypes.h"

class TestCase : public Case {
public:
    // Points into the row (name, description): tables are static.
    explicit TestCase(ST_THAL_TEST_CASE_T* row);
    ~TestCase() override {}
    // Runs the row's function, counts the result and writes the report line;
    // a null function runs nothing and counts nothing (returns 1).
    int Run() override;
    Case* enterMenu() override;  // runs at once, back to the list
    void printMenu() override;
    // Writes this run's line and a fresh totals box into the report file.
    void EndTest();
    int getResult() const { return result; }

private:
    uint8_t autoResult;
    int id;
    THAL_TEST_FUNC testFunction;
    int result = 1;
};

// Report counters, for the totals box.
extern int gTotalCount;
extern int gPassCount;
extern int gFailCount;
