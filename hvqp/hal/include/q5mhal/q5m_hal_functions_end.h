// Ends one expansion of q5m_hal_functions.def: drops the entry macros so the
// next expansion can define its own.
#undef Q5M_FN0
#undef Q5M_FN1
#undef Q5M_FN2
#undef Q5M_FN3
#undef Q5M_FN4
#undef Q5M_FN5
#undef Q5M_FN6
