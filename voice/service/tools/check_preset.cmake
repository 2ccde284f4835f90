# Rebuilds the preset from its source and compares it with the committed file.
execute_process(COMMAND ${TOOL} ${SRC} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "murend_preset failed on ${SRC}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${DAT} RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "${DAT} differs from what ${SRC} builds: run scripts/make_assets.sh")
endif()
