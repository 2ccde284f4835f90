/*
 * Runs a single test row, whether picked in a menu or reached through a group's Run, and adds its
 * outcome to totals shared by all leaves. The row's function gives the result, which the operator
 * may then confirm or overturn.
 */
#include "TestCase.h"

#include <cstring>
#include <iomanip>
#include <iostream>

#include "ConsoleInput.h"

int gTotalCount = 0;
int gPassCount = 0;
int gFailCount = 0;

TestCase::TestCase(ST_THAL_TEST_CASE_T* row)
    : autoResult(row->autoResult), id(row->id), testFunction(row->testFunction) {
    name = row->name;
    description = row->description;
}

int TestCase::Run() {
    result = 1;
    char scratch[HVQP_SCRATCH_SIZE];
    memset(scratch, 0, sizeof scratch);
    if (!testFunction) return 1;  // a separator entry: nothing counted
    result = testFunction(scratch);
    // Only a 0 from a row with autoResult 0 is put to the operator. An answer other than Y or N,
    // or end of input, leaves the 0.
    if (result == 0 && autoResult == 0) {
        std::cout << "\x1b[0;32;32m" << name << " has been executed " << std::endl;
        std::cout << "\x1b[0;32;32m" << "Please check the result PASS or FAIL by 'Y' or 'N' "
                  << "\x1b[1;37m";
        char word[20];
        if (hvqp::ReadWord(word, sizeof word)) {
            if (strcmp(word, "Y") == 0 || strcmp(word, "y") == 0) result = 0;
            else if (strcmp(word, "N") == 0 || strcmp(word, "n") == 0) result = 1;
        }
    }
    if (result == 0) ++gPassCount;
    // Other results, such as 2, raise only the total.
    if (result == 1) ++gFailCount;
    ++gTotalCount;
    // Called after the counters change, so the totals include this run.
    EndTest();
    return result;
}

Case* TestCase::enterMenu() {
    Run();
    return getParaent();
}

void TestCase::printMenu() {
    std::cout << "\x1b[1;32m" << "  " << std::left << std::setw(20) << name << " will been executed "
              << std::endl << "\x1b[1;37m";
}
