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

# corvane_add_gtest(NAME <exe> LABELS <labels...> SOURCES <files...> [COMPUTE_SOURCES <files...>]
#                   LIBS <targets...> [NO_KIT] [WAITING <regex>] [PROPERTIES <name> <value>...])
# One executable per module's test folder; each test case becomes a CTest test
# carrying the subsystem label. Test cases that spend their time waiting
# (real-time runs, link deadlines), named by the WAITING regular expression,
# also carry the label wait: CI runs them beside the others. Voice tests use the shared voice test kit (its
# main runs JwInit); NO_KIT tests (the other programs) take GoogleTest's main.
#
# Test programs are most of the build's compile time. Their own sources
# compile unoptimised (CORVANE_TEST_OPT; the code under test keeps its build
# type's) and share one precompiled GoogleTest header per flag set: the voice
# kit's tests carry the voice numerics flags, the others do not. Sources whose
# test code synthesises long signals itself (rooms, moving talkers) are
# listed as COMPUTE_SOURCES: they keep CORVANE_TEST_COMPUTE_OPT, and parse the
# headers themselves, since a precompiled header holds one optimisation level.
set(CORVANE_TEST_OPT "-O0" CACHE STRING "Optimisation of the test programs' own sources")
# The voice tests compute their references in the test code: where that is
# slow unoptimised (under an emulator) they can keep an optimisation of their
# own. Empty: CORVANE_TEST_OPT.
set(CORVANE_VOICE_TEST_OPT "" CACHE STRING "Optimisation of the voice tests' own sources")
function(_corvane_test_opt out kit)
  if(kit AND NOT CORVANE_VOICE_TEST_OPT STREQUAL "")
    set(${out} ${CORVANE_VOICE_TEST_OPT} PARENT_SCOPE)
  else()
    set(${out} ${CORVANE_TEST_OPT} PARENT_SCOPE)
  endif()
endfunction()
set(CORVANE_TEST_COMPUTE_OPT "-O1" CACHE STRING "Optimisation of the test sources that synthesise signals")
option(CORVANE_TEST_PCH "Precompile the GoogleTest headers for the test programs" ON)
set(_corvane_pch_dir ${CMAKE_CURRENT_LIST_DIR})
function(_corvane_test_pch_seed name kit lfs)
  if(TARGET ${name})
    return()
  endif()
  add_library(${name} OBJECT ${_corvane_pch_dir}/pch_seed.cpp)
  target_link_libraries(${name} PRIVATE GTest::gmock GTest::gtest)
  _corvane_test_opt(opt "${kit}")
  target_compile_options(${name} PRIVATE ${opt})
  if(kit)
    target_compile_options(${name} PRIVATE ${CORVANE_VOICE_FLAGS})
  endif()
  if(lfs)
    target_compile_definitions(${name} PRIVATE _FILE_OFFSET_BITS=64)
  endif()
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# Whether any of the libraries, or what they pass on, sets the large-file
# offsets: the system headers differ then, and so must the precompiled ones.
# Sets <out> to ON, OFF, or UNKNOWN where a library is not defined yet.
function(_corvane_uses_lfs out)
  set(todo ${ARGN})
  set(seen)
  set(result OFF)
  while(todo)
    list(POP_FRONT todo lib)
    if(lib IN_LIST seen OR lib MATCHES "^\\$<|^-|::@")
      continue()
    endif()
    list(APPEND seen ${lib})
    if(NOT TARGET ${lib})
      if(NOT lib MATCHES "::" AND NOT lib MATCHES "/|^(dl|m|pthread|rt|util)$")
        set(result UNKNOWN)
      endif()
      continue()
    endif()
    get_target_property(defs ${lib} INTERFACE_COMPILE_DEFINITIONS)
    if(defs AND defs MATCHES "_FILE_OFFSET_BITS")
      set(${out} ON PARENT_SCOPE)
      return()
    endif()
    get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    if(deps)
      list(APPEND todo ${deps})
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(_corvane_assign_test_pch)
  get_property(tests GLOBAL PROPERTY CORVANE_PCH_TESTS)
  foreach(entry ${tests})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 kit)
    get_target_property(libs ${name} LINK_LIBRARIES)
    if(kit)
      set(seed corvane_test_pch_kit)
    else()
      set(seed corvane_test_pch)
    endif()
    get_target_property(defs ${name} COMPILE_DEFINITIONS)
    if(defs AND defs MATCHES "_FILE_OFFSET_BITS")
      set(lfs ON)
    else()
      _corvane_uses_lfs(lfs ${libs})
    endif()
    if(lfs STREQUAL "UNKNOWN")
      continue()
    endif()
    if(lfs)
      set(seed ${seed}_lfs)
    endif()
    _corvane_test_pch_seed(${seed} ${kit} ${lfs})
    set_property(TARGET ${name} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM ${seed})
  endforeach()
endfunction()
cmake_language(DEFER CALL _corvane_assign_test_pch)

function(corvane_add_gtest)
  cmake_parse_arguments(T "NO_KIT" "NAME;WAITING" "LABELS;SOURCES;COMPUTE_SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES} ${T_COMPUTE_SOURCES})
  if(T_NO_KIT)
    _corvane_test_opt(opt OFF)
  else()
    _corvane_test_opt(opt ON)
  endif()
  target_compile_options(${T_NAME} PRIVATE ${opt})
  if(T_COMPUTE_SOURCES)
    set_source_files_properties(${T_COMPUTE_SOURCES} TARGET_DIRECTORY ${T_NAME} PROPERTIES
                                COMPILE_OPTIONS "${CORVANE_TEST_COMPUTE_OPT}" SKIP_PRECOMPILE_HEADERS ON)
  endif()
  if(T_NO_KIT)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
    set(_kit OFF)
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} corvane_testkit GTest::gtest)
    target_compile_options(${T_NAME} PRIVATE ${CORVANE_VOICE_FLAGS})
    set(_kit ON)
  endif()
  if(CORVANE_TEST_PCH)
    # Chosen once every library is defined (see _corvane_assign_test_pch).
    set_property(GLOBAL APPEND PROPERTY CORVANE_PCH_TESTS "${T_NAME}|${_kit}")
  endif()
  if(CMAKE_CROSSCOMPILING)
    # Under the emulator every process start is costly: one CTest test per
    # program there, one per test case on the host. The target's CI leaves
    # the slow programs out, so they are built there only on request.
    if("slow" IN_LIST T_LABELS)
      set_target_properties(${T_NAME} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    endif()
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
    if(T_WAITING)
      file(APPEND ${_labels_file}
        "foreach(t IN LISTS ${T_NAME}_TESTS)\n"
        "  if(t MATCHES [=[${T_WAITING}]=])\n"
        "    set_tests_properties(\${t} PROPERTIES LABELS \"${T_LABELS};wait\")\n"
        "  endif()\n"
        "endforeach()\n")
    endif()
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_labels_file})
  endif()
endfunction()

# corvane_host_tool(<targets...>): study and asset tools that run on the
# host only; a cross build makes them only when asked for by name.
function(corvane_host_tool)
  if(CMAKE_CROSSCOMPILING)
    set_target_properties(${ARGN} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endfunction()
