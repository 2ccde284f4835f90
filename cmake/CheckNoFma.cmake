# Fails when the disassembly of LIB contains an instruction matching PATTERN.
execute_process(COMMAND ${OBJDUMP} -d ${LIB}
                COMMAND grep -E -m 3 "[[:space:]](${PATTERN})"
                OUTPUT_VARIABLE hits RESULTS_VARIABLE rcs)
list(GET rcs 0 dump_rc)
if(NOT dump_rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${LIB}")
endif()
if(hits)
  message(FATAL_ERROR "fused multiply-add found:\n${hits}")
endif()
message(STATUS "no fused multiply-add in ${LIB}")
