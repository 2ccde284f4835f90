// Helpers that unpack one parameter tuple (type, name, kind, size) of
// q5m_hal_functions.def: `Q5M_P_DECL p` gives "type name", `Q5M_P_NAME p`
// the name. Q5M_LINK_C / Q5M_LINK_CXX give the linkage of an entry.
#ifndef Q5MHAL_Q5M_HAL_MACROS_H
#define Q5MHAL_Q5M_HAL_MACROS_H

#define Q5M_P_DECL_(type, name, kind, size) type name
#define Q5M_P_DECL Q5M_P_DECL_
#define Q5M_P_NAME_(type, name, kind, size) name
#define Q5M_P_NAME Q5M_P_NAME_
#define Q5M_LINK_C extern "C"
#define Q5M_LINK_CXX

#endif
