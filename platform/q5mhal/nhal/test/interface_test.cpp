// The library's exports against the function table, and the null policy
// swept over every pointer parameter of every function in the table.
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <type_traits>

#include "sandbox.h"

namespace {

// Expands the shared .def list into one table row per HAL function, holding its name, parameter
// kinds and a lambda that calls it with generated arguments. The table serves two checks: its
// names are compared with the library's exported symbols, and its lambdas are run with one pointer
// at a time set to null. Two more tests call single functions directly, for the journal text of a
// refused null and for the bound on a payload read.
enum KindTag { Kind_V, Kind_REC, Kind_IN, Kind_NIN, Kind_OUT, Kind_IO, Kind_STR, Kind_CB, Kind_PAY, Kind_RIN };
bool is_pointer_kind(KindTag k) { return k != Kind_V && k != Kind_REC; }

// Backs the non-null object pointers that make returns, so several pointer arguments of one call
// share the same memory.
alignas(16) uint8_t g_scratch[4u << 20];

template <class F>
struct Noop;
template <class R, class... A>
struct Noop<R (*)(A...)> {
  // R() is a value-initialised result and also compiles when R is void.
  static R f(A...) { return R(); }
};

// A valid argument of type T, or null for a pointer when `null` is set.
template <class T>
T make(bool null) {
  if constexpr (std::is_pointer_v<T>) {
    if (null) return nullptr;
    // A callback argument may be invoked by the function under test, so it gets a callable no-op
    // instead of a data address.
    if constexpr (std::is_function_v<std::remove_pointer_t<T>>) return &Noop<T>::f;
    else return reinterpret_cast<T>(g_scratch);
  } else {
    return T{};
  }
}

// Brings different return types to one integer so that all rows share a call signature; a pointer
// result counts as 1 when set and 0 when null.
template <class R>
int64_t to_i64(R r) {
  if constexpr (std::is_pointer_v<R>) return r ? 1 : 0;
  else return static_cast<int64_t>(r);
}

struct Fn {
  const char* name;
  bool cxx;
  int n;
  // Entries from index n on are zero-filled, and zero is Kind_V, so loops stop at n.
  KindTag kinds[6];
  // nullPos is the zero-based parameter to pass as null; it has no effect on a parameter passed by
  // value.
  int64_t (*call)(int nullPos);
};

// Each parameter arrives as a parenthesised tuple, which becomes the argument list of this macro:
// a third item of IN gives Kind_IN.
#define KIND_(t, n, k, s) Kind_##k
#define KIND KIND_
#define TYPE_(t, n, k, s) t
#define TYPE TYPE_
#define CXX_C false
#define CXX_CXX true
// np is the parameter of the enclosing lambda, so MK(b2, 1) passes null exactly when np is 1.
#define MK(p, i) make<TYPE p>(np == i)
const Fn kTable[] = {
#define Q5M_FN0(b, l, R, name) {#name, CXX_##l, 0, {}, [](int) { return to_i64(name()); }},
#define Q5M_FN1(b, l, R, name, a) \
  {#name, CXX_##l, 1, {KIND a}, [](int np) { return to_i64(name(MK(a, 0))); }},
#define Q5M_FN2(b, l, R, name, a, b2) \
  {#name, CXX_##l, 2, {KIND a, KIND b2}, [](int np) { return to_i64(name(MK(a, 0), MK(b2, 1))); }},
#define Q5M_FN3(b, l, R, name, a, b2, c) \
  {#name, CXX_##l, 3, {KIND a, KIND b2, KIND c}, \
   [](int np) { return to_i64(name(MK(a, 0), MK(b2, 1), MK(c, 2))); }},
#define Q5M_FN4(b, l, R, name, a, b2, c, d) \
  {#name, CXX_##l, 4, {KIND a, KIND b2, KIND c, KIND d}, \
   [](int np) { return to_i64(name(MK(a, 0), MK(b2, 1), MK(c, 2), MK(d, 3))); }},
#define Q5M_FN5(b, l, R, name, a, b2, c, d, e) \
  {#name, CXX_##l, 5, {KIND a, KIND b2, KIND c, KIND d, KIND e}, \
   [](int np) { return to_i64(name(MK(a, 0), MK(b2, 1), MK(c, 2), MK(d, 3), MK(e, 4))); }},
#define Q5M_FN6(b, l, R, name, a, b2, c, d, e, f) \
  {#name, CXX_##l, 6, {KIND a, KIND b2, KIND c, KIND d, KIND e, KIND f}, \
   [](int np) { return to_i64(name(MK(a, 0), MK(b2, 1), MK(c, 2), MK(d, 3), MK(e, 4), MK(f, 5))); }},
#include "q5mhal/q5m_hal_functions.def"
};

using InterfaceTest = Sandbox;

TEST_F(InterfaceTest, ExportsAreTheTableAndTheControlInterface) {
  std::ifstream in(Q5MHAL_EXPORTS_FILE);
  ASSERT_TRUE(in) << Q5MHAL_EXPORTS_FILE;
  std::set<std::string> exported;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string addr, type, name;
    // A line with fewer than three fields is skipped, so a symbol listed without an address does
    // not count as exported.
    if (ls >> addr >> type >> name) exported.insert(name);
  }
  std::set<std::string> plain, mangled;
  for (const Fn& f : kTable) (f.cxx ? mangled : plain).insert(f.name);
  // These are set sizes, so a name repeated within one group would lower the sum and fail here.
  EXPECT_EQ(plain.size() + mangled.size(), 379u);
  EXPECT_EQ(mangled, (std::set<std::string>{"Q5M_NHAL_register_thermal_notifier", "Q5M_NHAL_slave_ready"}));
  // The two C++ names encode their parameter types.
  EXPECT_TRUE(exported.count("_Z20Q5M_NHAL_slave_readyv"));
  EXPECT_TRUE(exported.count("_Z34Q5M_NHAL_register_thermal_notifierPFviE"));
  size_t hal = 0;
  for (const std::string& e : exported) {
    if (e.compare(0, 9, "Q5M_NHAL_") == 0) {
      ++hal;
      EXPECT_TRUE(plain.count(e)) << "exported but not in the table: " << e;
    } else if (e.compare(0, 12, "q5m_standin_") != 0 && e.compare(0, 7, "q5mhal_") != 0 &&
               e.compare(0, 9, "circular_") != 0 && e.find("Zlink") == std::string::npos &&
               e.find("Q5M_NHAL_") == std::string::npos) {
      // Besides the HAL's names: the control interfaces and the Zlink part.
      ADD_FAILURE() << "unexpected export: " << e;
    }
  }
  // Each prefixed export was looked up in the table above, so equal counts also prove that no
  // plain table name is missing from the exports.
  EXPECT_EQ(hal, plain.size());
}

// Every pointer parameter, one at a time null, the others valid.
void sweep(bool strict) {
  size_t probed = 0, accepted = 0;
  for (const Fn& f : kTable) {
    for (int i = 0; i < f.n; ++i) {
      if (!is_pointer_kind(f.kinds[i])) continue;
      // The reset comes before the policy is set, because resetting afterwards would put the
      // policy back to its default.
      q5m_standin_reset();
      ASSERT_EQ(q5m_standin_set("null", strict ? "strict" : "permissive"), 0);
      int64_t r = f.call(i);
      if (f.kinds[i] == Kind_NIN) {
        EXPECT_EQ(r, 0) << f.name << " parameter " << i << " may be null";
        ++accepted;
      } else if (strict) {
        EXPECT_NE(r, 0) << f.name << " parameter " << i;
      } else {
        EXPECT_EQ(r, 0) << f.name << " parameter " << i;
      }
      ++probed;
    }
  }
  EXPECT_EQ(accepted, 3u);  // SetSaturationLUT, SetTavrosk, SetBlackLevel
  // If the kinds stopped marking pointers, the loop would check nothing and still pass; this floor
  // catches that.
  EXPECT_GT(probed, 200u);
}

TEST_F(InterfaceTest, StrictNullSweepFailsEveryNullPointer) { sweep(true); }
TEST_F(InterfaceTest, PermissiveNullSweepSucceeds) { sweep(false); }

TEST_F(InterfaceTest, NullOutputOfAQueryFailsAndIsJournalled) {
  // No policy is set here, so this shows the one that SetUp's reset leaves in force.
  EXPECT_NE(Q5M_NHAL_VPQ_GetPicMode(nullptr), 0);
  std::vector<std::string> calls = q5m_standin_calls("Q5M_NHAL_VPQ_GetPicMode");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "Q5M_NHAL_VPQ_GetPicMode(pPicMode=NULL) = -1, null refused");
}

TEST_F(InterfaceTest, PayloadLengthIsNotTrusted) {
  uint8_t table[Q5M_HAL_VPQ_OD_TABLE_BYTES];
  memset(table, 0xAB, sizeof table);
  Q5M_HAL_VPQ_PAYLOAD_T rec{};
  rec.u32Length = 0xFFFFFFFFu;  // claims far more than the 289-byte table
  rec.pPayload = table;
  EXPECT_EQ(Q5M_NHAL_VPQ_SetOd(&rec), 0);  // reads 289 bytes only (ASan would object)
  rec.pPayload = nullptr;
  EXPECT_NE(Q5M_NHAL_VPQ_SetOd(&rec), 0);  // a record with a null payload is a null pointer
}

}  // namespace
