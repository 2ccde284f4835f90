// The exported HAL functions, expanded from the table: each opens a call
// frame, records its arguments, lets the scenario and the null policy decide,
// then runs its body (the table-driven one, or the family model's own).
#include "impl.h"

namespace q5m {

// Turns one function table into a list of name strings and then into the exported function
// definitions. A table entry gives each parameter as one parenthesised group of type, name, kind
// and size, which small helper macros pick apart. A generated function builds a Call, records its
// arguments in order, and leaves early if the call is refused. Otherwise it runs generic_body or
// the q5m::impl body and returns through c.finish. The names follow the same table order as FnId,
// so an id indexes its own name.
const char* const kFunctionNames[FN_COUNT] = {
#define Q5M_FN0(b, l, R, name) #name,
#define Q5M_FN1(b, l, R, name, ...) #name,
#define Q5M_FN2(b, l, R, name, ...) #name,
#define Q5M_FN3(b, l, R, name, ...) #name,
#define Q5M_FN4(b, l, R, name, ...) #name,
#define Q5M_FN5(b, l, R, name, ...) #name,
#define Q5M_FN6(b, l, R, name, ...) #name,
#include "q5mhal/q5m_hal_functions.def"
#include "q5mhal/q5m_hal_functions_end.h"
};

}  // namespace q5m

// The kind is itself the name of a Call method: a group of kind OUT becomes c.OUT("p", p, size).
#define Q5M_P_LOG_(type, name, kind, size) c.kind(#name, name, size);
// Takes no arguments itself: placed before a parameter group, it turns into Q5M_P_LOG_ followed by
// that group's own parentheses.
#define Q5M_P_LOG Q5M_P_LOG_
// generic_body yields an int64_t, so a GEN entry needs a return type that static_cast can make
// from an integer, not a pointer.
#define Q5M_BODY_GEN(R, name, args) return c.finish<R>(static_cast<R>(q5m::generic_body(c)));
// args brings its own parentheses and starts with the frame c. The q5m::impl qualifier picks the
// body over the exported function of the same name.
#define Q5M_BODY_OWN(R, name, args) return c.finish<R>(q5m::impl::name args);
#define Q5M_OPEN(R, name)                 \
  q5m::Call c(q5m::ID_##name);
// Has to follow the argument logging, because refused() judges the null pointers and lengths
// recorded by then.
#define Q5M_DECIDE(R) \
  if (c.refused()) return c.finish_refused<R>();

#define Q5M_FN0(b, l, R, name) \
  Q5M_LINK_##l R name() {      \
    Q5M_OPEN(R, name)          \
    Q5M_DECIDE(R)              \
    Q5M_BODY_##b(R, name, (c)) \
  }
#define Q5M_FN1(b, l, R, name, a)                  \
  Q5M_LINK_##l R name(Q5M_P_DECL a) {              \
    Q5M_OPEN(R, name)                              \
    Q5M_P_LOG a Q5M_DECIDE(R)                      \
    Q5M_BODY_##b(R, name, (c, Q5M_P_NAME a))       \
  }
#define Q5M_FN2(b, l, R, name, a, b2)                          \
  Q5M_LINK_##l R name(Q5M_P_DECL a, Q5M_P_DECL b2) {           \
    Q5M_OPEN(R, name)                                          \
    Q5M_P_LOG a Q5M_P_LOG b2 Q5M_DECIDE(R)                     \
    Q5M_BODY_##b(R, name, (c, Q5M_P_NAME a, Q5M_P_NAME b2))    \
  }
// The third group is c3 because a macro parameter named c would also replace the frame variable c
// in the expansion.
#define Q5M_FN3(b, l, R, name, a, b2, c3)                                     \
  Q5M_LINK_##l R name(Q5M_P_DECL a, Q5M_P_DECL b2, Q5M_P_DECL c3) {           \
    Q5M_OPEN(R, name)                                                         \
    Q5M_P_LOG a Q5M_P_LOG b2 Q5M_P_LOG c3 Q5M_DECIDE(R)                       \
    Q5M_BODY_##b(R, name, (c, Q5M_P_NAME a, Q5M_P_NAME b2, Q5M_P_NAME c3))    \
  }
#define Q5M_FN4(b, l, R, name, a, b2, c3, d)                                                 \
  Q5M_LINK_##l R name(Q5M_P_DECL a, Q5M_P_DECL b2, Q5M_P_DECL c3, Q5M_P_DECL d) {            \
    Q5M_OPEN(R, name)                                                                        \
    Q5M_P_LOG a Q5M_P_LOG b2 Q5M_P_LOG c3 Q5M_P_LOG d Q5M_DECIDE(R)                          \
    Q5M_BODY_##b(R, name, (c, Q5M_P_NAME a, Q5M_P_NAME b2, Q5M_P_NAME c3, Q5M_P_NAME d))     \
  }
#define Q5M_FN5(b, l, R, name, a, b2, c3, d, e)                                                 \
  Q5M_LINK_##l R name(Q5M_P_DECL a, Q5M_P_DECL b2, Q5M_P_DECL c3, Q5M_P_DECL d,                 \
                      Q5M_P_DECL e) {                                                           \
    Q5M_OPEN(R, name)                                                                           \
    Q5M_P_LOG a Q5M_P_LOG b2 Q5M_P_LOG c3 Q5M_P_LOG d Q5M_P_LOG e Q5M_DECIDE(R)                 \
    Q5M_BODY_##b(R, name,                                                                       \
                 (c, Q5M_P_NAME a, Q5M_P_NAME b2, Q5M_P_NAME c3, Q5M_P_NAME d, Q5M_P_NAME e))   \
  }
#define Q5M_FN6(b, l, R, name, a, b2, c3, d, e, f)                                               \
  Q5M_LINK_##l R name(Q5M_P_DECL a, Q5M_P_DECL b2, Q5M_P_DECL c3, Q5M_P_DECL d, Q5M_P_DECL e,    \
                      Q5M_P_DECL f) {                                                            \
    Q5M_OPEN(R, name)                                                                            \
    Q5M_P_LOG a Q5M_P_LOG b2 Q5M_P_LOG c3 Q5M_P_LOG d Q5M_P_LOG e Q5M_P_LOG f Q5M_DECIDE(R)      \
    Q5M_BODY_##b(R, name, (c, Q5M_P_NAME a, Q5M_P_NAME b2, Q5M_P_NAME c3, Q5M_P_NAME d,          \
                           Q5M_P_NAME e, Q5M_P_NAME f))                                          \
  }
#include "q5mhal/q5m_hal_functions.def"
