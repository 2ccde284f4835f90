# Rebuilds the capture and its talker image from their source and compares
# them with the committed files: the talker level of the main job is scored
# against the image, so both must come from the same scene.
execute_process(COMMAND ${TOOL} ${SPEECH} ${OUT_DIR}/murend_capture_rebuilt.wav ${OUT_DIR}/murend_talker_rebuilt.wav
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "room_capture failed")
endif()
foreach(name capture talker)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT_DIR}/murend_${name}_rebuilt.wav
                          ${ASSETS}/murend_${name}.wav RESULT_VARIABLE diff)
  if(NOT diff EQUAL 0)
    message(FATAL_ERROR "${ASSETS}/murend_${name}.wav differs from what room_capture builds: run scripts/make_assets.sh")
  endif()
endforeach()
