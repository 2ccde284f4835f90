# GoogleTest: the host uses the distribution's build; the cross build compiles
# the sources that libgtest-dev ships.
enable_testing()
if(CMAKE_CROSSCOMPILING)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# corvane_add_gtest(NAME <exe> LABELS <labels...> SOURCES <files...> LIBS <targets...> [NO_KIT]
#                   [PROPERTIES <name> <value>...])
# One executable per module's test folder; each test case becomes a CTest test
# carrying the subsystem label. Voice tests use the shared voice test kit (its
# main runs JwInit); NO_KIT tests (the other programs) take GoogleTest's main.
function(corvane_add_gtest)
  cmake_parse_arguments(T "NO_KIT" "NAME" "LABELS;SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_NO_KIT)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} corvane_testkit GTest::gtest)
    target_compile_options(${T_NAME} PRIVATE ${CORVANE_VOICE_FLAGS})
  endif()
  if(CMAKE_CROSSCOMPILING)
    # Under the emulator every process start is costly: one CTest test per
    # program there, one per test case on the host.
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" ${T_PROPERTIES})
  else()
    gtest_discover_tests(${T_NAME}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      PROPERTIES ${T_PROPERTIES})
    # The labels go on after discovery: a list of several (s7 tsan) does not
    # survive the discovery's own property passing.
    set(_labels_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake)
    file(WRITE ${_labels_file}
      "if(DEFINED ${T_NAME}_TESTS)\n"
      "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_labels_file})
  endif()
endfunction()
