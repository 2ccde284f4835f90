#include "TestRoot.h"

#include "HvqpOs.h"
#include "PtyHarness.h"

namespace {
struct RootSetup {
    hvqp_test::TempRoot root;
    RootSetup() { hvqp::os::SetRoot(root.path()); }
};
RootSetup& Setup() {
    static RootSetup s;
    return s;
}
// Before any test reads the report path.
const bool g_ready = (Setup(), true);
}  // namespace

const std::string& hvqp_test::TestRootPath() { return Setup().root.path(); }
