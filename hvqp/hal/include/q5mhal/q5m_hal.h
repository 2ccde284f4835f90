// The HAL library's interface as the console calls it: one declaration per
// function of q5m_hal_functions.def. Results follow the library's convention:
// 0 success, non-zero failure (the receiver bring-up calls fail with -1);
// queries of a count, flag or version return the value itself;
// Q5M_NHAL_Panel_GetPanelConfigParameter returns a record or null. A null
// output pointer makes a call fail.
#ifndef Q5MHAL_Q5M_HAL_H
#define Q5MHAL_Q5M_HAL_H

#include "q5mhal/q5m_hal_macros.h"
#include "q5mhal/q5m_hal_types.h"

#define Q5M_FN0(body, link, R, name) Q5M_LINK_##link R name();
#define Q5M_FN1(body, link, R, name, a) Q5M_LINK_##link R name(Q5M_P_DECL a);
#define Q5M_FN2(body, link, R, name, a, b) Q5M_LINK_##link R name(Q5M_P_DECL a, Q5M_P_DECL b);
#define Q5M_FN3(body, link, R, name, a, b, c) \
  Q5M_LINK_##link R name(Q5M_P_DECL a, Q5M_P_DECL b, Q5M_P_DECL c);
#define Q5M_FN4(body, link, R, name, a, b, c, d) \
  Q5M_LINK_##link R name(Q5M_P_DECL a, Q5M_P_DECL b, Q5M_P_DECL c, Q5M_P_DECL d);
#define Q5M_FN5(body, link, R, name, a, b, c, d, e) \
  Q5M_LINK_##link R name(Q5M_P_DECL a, Q5M_P_DECL b, Q5M_P_DECL c, Q5M_P_DECL d, Q5M_P_DECL e);
#define Q5M_FN6(body, link, R, name, a, b, c, d, e, f) \
  Q5M_LINK_##link R name(Q5M_P_DECL a, Q5M_P_DECL b, Q5M_P_DECL c, Q5M_P_DECL d, \
                         Q5M_P_DECL e, Q5M_P_DECL f);
#include "q5mhal/q5m_hal_functions.def"
#include "q5mhal/q5m_hal_functions_end.h"

#endif
