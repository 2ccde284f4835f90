// Declarations of the stand-in's own bodies (OWN entries of the table): each
// takes the call frame and the function's parameters, and returns its result.
#ifndef Q5MHAL_NHAL_IMPL_H
#define Q5MHAL_NHAL_IMPL_H

#include "standin.h"

namespace q5m {
namespace impl {

#define Q5M_DECL_GEN(R, name, params)
#define Q5M_DECL_OWN(R, name, params) R name params;
#define Q5M_FN0(b, l, R, name) Q5M_DECL_##b(R, name, (Call & c))
#define Q5M_FN1(b, l, R, name, a) Q5M_DECL_##b(R, name, (Call & c, Q5M_P_DECL a))
#define Q5M_FN2(b, l, R, name, a, b2) Q5M_DECL_##b(R, name, (Call & c, Q5M_P_DECL a, Q5M_P_DECL b2))
#define Q5M_FN3(b, l, R, name, a, b2, c3) \
  Q5M_DECL_##b(R, name, (Call & c, Q5M_P_DECL a, Q5M_P_DECL b2, Q5M_P_DECL c3))
#define Q5M_FN4(b, l, R, name, a, b2, c3, d) \
  Q5M_DECL_##b(R, name, (Call & c, Q5M_P_DECL a, Q5M_P_DECL b2, Q5M_P_DECL c3, Q5M_P_DECL d))
#define Q5M_FN5(b, l, R, name, a, b2, c3, d, e)                                              \
  Q5M_DECL_##b(R, name, (Call & c, Q5M_P_DECL a, Q5M_P_DECL b2, Q5M_P_DECL c3, Q5M_P_DECL d, \
                         Q5M_P_DECL e))
#define Q5M_FN6(b, l, R, name, a, b2, c3, d, e, f)                                           \
  Q5M_DECL_##b(R, name, (Call & c, Q5M_P_DECL a, Q5M_P_DECL b2, Q5M_P_DECL c3, Q5M_P_DECL d, \
                         Q5M_P_DECL e, Q5M_P_DECL f))
#include "q5mhal/q5m_hal_functions.def"
#include "q5mhal/q5m_hal_functions_end.h"
#undef Q5M_DECL_GEN
#undef Q5M_DECL_OWN

}  // namespace impl
}  // namespace q5m

#endif
