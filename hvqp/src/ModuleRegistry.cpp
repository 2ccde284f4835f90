// The console's modules in the order the frame creates them. A module is
// here when its library registered itself with hvqp_register_module() in
// CMake, which defines HVQP_HAVE_<class>; a module not built yet is absent.
#include <cstdio>
#include <cstring>

#include "ConsoleInput.h"
#include "HvqpModules.h"  // generated: the HVQP_HAVE_ switches and the headers
#include "HvqpOs.h"
#include "TestFrame.h"
#include "Util.h"

namespace {

typedef Module* (*ModuleFactory)();

// One row per known module, present in the table whether or not it is built, so its note can be
// printed either way.
struct ModuleEntry {
    // Spelled exactly as the class, since HvqpModuleBuilt compares it with strcmp.
    const char* className;
    ModuleFactory create;  // null: the module is not built into this program
    const char* noteAfter;  // printed once the module is created (or absent)
};

#define HVQP_ENTRY(cls) {#cls, nullptr, nullptr}
// The lambda captures nothing, so it converts to a plain function pointer; GetInstance() runs only
// when DoInit calls it, not while the table is initialised.
#define HVQP_BUILT(cls) {#cls, [] { return static_cast<Module*>(cls::GetInstance()); }, nullptr}

// Row order decides when modules are created and notes printed. It does not decide menu order:
// BuildMenuTree walks the node tables by module identifier.
const ModuleEntry kModules[] = {
#ifdef HVQP_HAVE_Hdcp2Module
    HVQP_BUILT(Hdcp2Module),
#else
    HVQP_ENTRY(Hdcp2Module),
#endif
#ifdef HVQP_HAVE_VfeHdmiModule
    HVQP_BUILT(VfeHdmiModule),
#else
    HVQP_ENTRY(VfeHdmiModule),
#endif
#ifdef HVQP_HAVE_VfeVby1rxModule
    HVQP_BUILT(VfeVby1rxModule),
#else
    HVQP_ENTRY(VfeVby1rxModule),
#endif
#ifdef HVQP_HAVE_VscModule
    HVQP_BUILT(VscModule),
#else
    HVQP_ENTRY(VscModule),
#endif
#ifdef HVQP_HAVE_VpqModule
    HVQP_BUILT(VpqModule),
#else
    HVQP_ENTRY(VpqModule),
#endif
#ifdef HVQP_HAVE_VpqExtModule
    HVQP_BUILT(VpqExtModule),
#else
    HVQP_ENTRY(VpqExtModule),
#endif
#ifdef HVQP_HAVE_VbeModule
    HVQP_BUILT(VbeModule),
#else
    HVQP_ENTRY(VbeModule),
#endif
#ifdef HVQP_HAVE_UTGalModule
    HVQP_BUILT(UTGalModule),
#else
    HVQP_ENTRY(UTGalModule),
#endif
#ifdef HVQP_HAVE_UTHdcp2Module
    HVQP_BUILT(UTHdcp2Module),
#else
    HVQP_ENTRY(UTHdcp2Module),
#endif
#ifdef HVQP_HAVE_UTSvpModule
    HVQP_BUILT(UTSvpModule),
#else
    HVQP_ENTRY(UTSvpModule),
#endif
#ifdef HVQP_HAVE_UTVfeHdmiModule
    HVQP_BUILT(UTVfeHdmiModule),
#else
    HVQP_ENTRY(UTVfeHdmiModule),
#endif
#ifdef HVQP_HAVE_UTVpqModule
    {"UTVpqModule", [] { return static_cast<Module*>(UTVpqModule::GetInstance()); },
     "PHOTO unit Test is disabled"},
#else
    {"UTVpqModule", nullptr, "PHOTO unit Test is disabled"},
#endif
#ifdef HVQP_HAVE_UTThermalModule
    HVQP_BUILT(UTThermalModule),
#else
    HVQP_ENTRY(UTThermalModule),
#endif
#ifdef HVQP_HAVE_CMplaybackModule
    HVQP_BUILT(CMplaybackModule),
#else
    HVQP_ENTRY(CMplaybackModule),
#endif
#ifdef HVQP_HAVE_CMAutoTest
    HVQP_BUILT(CMAutoTest),
#else
    HVQP_ENTRY(CMAutoTest),
#endif
#ifdef HVQP_HAVE_CZlinkModule
    HVQP_BUILT(CZlinkModule),
#else
    HVQP_ENTRY(CZlinkModule),
#endif
#ifdef HVQP_HAVE_Q5mHalDeviceModule
    HVQP_BUILT(Q5mHalDeviceModule),
#else
    HVQP_ENTRY(Q5mHalDeviceModule),
#endif
};

}  // namespace

// False both for a name that is not in the table and for a row whose factory is null.
bool HvqpModuleBuilt(const char* className) {
    for (const ModuleEntry& e : kModules)
        if (e.create && strcmp(e.className, className) == 0) return true;
    return false;
}

// Call it once per frame: it allocates the nodes and sections and stores them over the previous
// pointers.
void TestFrame::DoInit() {
    for (const ModuleEntry& e : kModules) {
        if (e.create) e.create()->DoInit();
        if (e.noteAfter) printf("%s\n", e.noteAfter);
    }
    // Comes after the loop because the tree is built from the nodes registered by then; a module
    // registered later would not appear in a menu.
    BuildMenuTree();
}

int HvqpRunConsole() {
    // Must precede any read: setvbuf() has to come before other operations on stdin, and the
    // terminal settings have to be saved before a key read changes them.
    hvqp::InputStartup();
    TestFrame* frame = TestFrame::GetInstance();
    frame->DoInit();
    printReport();
    // The menu is printed before each choice. EnterMenu returns false when the current node yields
    // no next one, as after Q or at end of input.
    do {
        frame->PrintMenu();
    } while (frame->EnterMenu());
    return 0;
}
