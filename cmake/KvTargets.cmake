# Small helpers so that each folder declares only its name and what it needs.
# Sources are picked up by glob (CONFIGURE_DEPENDS), so adding a file to a
# folder needs no CMake edit.

# kv_library(<target> [SHARED] [DEPS <targets...>])
# A library from every .cpp/.h in the calling folder: static by default.
# The platform layer whose state the host program and the component must
# share (value types, message service, settings, class registry, host
# database) is SHARED, so both see one copy of it.
function(kv_library target)
  cmake_parse_arguments(ARG "SHARED" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(ARG_SHARED)
    add_library(${target} SHARED ${srcs})
  else()
    add_library(${target} STATIC ${srcs})
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# kv_test(<target> [DEPS <targets...>])
# One GoogleTest executable from every .cpp in the calling folder, run by
# ctest as one test.  The shared test main creates the (offscreen) Qt
# application, so widget tests can drive windows.
function(kv_test target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE kv_testsupport ${ARG_DEPS})
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
  set_tests_properties(${target} PROPERTIES
    # Every store a test may touch lives in the build folder, one per test
    # executable, never in the user's own settings.
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KV_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output;KV_SETTINGS=${CMAKE_BINARY_DIR}/test-output/${target}/registry.ini;KV_CLASS_REGISTRY=${CMAKE_BINARY_DIR}/test-output/${target}/classes.ini;KV_SIMCENTRE_DB=${CMAKE_BINARY_DIR}/test-output/${target}/simcentre.db;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/test-output/${target}"
    TIMEOUT 600)
endfunction()
