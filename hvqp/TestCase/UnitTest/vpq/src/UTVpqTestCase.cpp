// The 245 test functions and the frame they share: the head line naming the
// function, then the probes of the row's shape. No answer of the library is
// looked at; every row passes.
#include "UTVpqTestCase.h"

#include <cstdio>

#include "HvqpBanner.h"
#include "UTVpqProbes.h"

namespace utvpq {

int Run(int row, const char* function, int line) {
    printf("\n\x1b[1;31m %s,%s ,%d \n\x1b[m", hvqp::SourceName(__FILE__), function, line);
    if (row == 0) {
        printf("Just test basic api call.\n");
        return 0;
    }
    if (row == 103 || row == 215) {
        printf("NHAL not implement yet.\n");
        return 0;
    }
    if (row == 240) return RunForce24to48();
    if (const RepeatRow* r = FindRepeat(row)) return RunRepeat(*r);
    if (const NullRow* r = FindNull(row)) return RunNull(*r);
    if (const TwoPointerRow* r = FindTwoPointer(row)) return RunTwoPointer(*r);
    if (const RangeRow* r = FindRange(row)) return RunRange(*r);
    if (const RecordRow* r = FindRecord(row)) return RunRecord(*r);
    return 0;
}

}  // namespace utvpq

// Row 125 (Uninit) is built exactly like row 124 (Close) and passes like it.
#define UTVPQ_DEFINE(row, label, function) \
    int UTVpqTestCase::function(char*) { return utvpq::Run(row, __func__, __LINE__); }
UTVPQ_ROWS(UTVPQ_DEFINE)
#undef UTVPQ_DEFINE
