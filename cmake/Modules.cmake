# One static library per module, tests beside the code in one executable per module.
#
# radad_module(<target> SOURCES <files...> [DEPS <targets...>])
#   Static library whose include root is the repository root, so headers are
#   included by their path ("system/memory/heap.h").
function(radad_module target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# radad_tests(<target> SOURCES <files...> [DEPS <targets...>] [NO_MAIN] [PROPERTIES <name value...>])
#   GoogleTest executable registered with CTest through gtest_discover_tests;
#   PROPERTIES are set on every discovered test (after TIMEOUT 300).
function(radad_tests target)
  cmake_parse_arguments(ARG "NO_MAIN" "" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  if(ARG_NO_MAIN)
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  # Test bodies are long chains of assertion macros: in the checked (Debug)
  # build they compile unoptimised with line tables only, which more than
  # halves their build time; the code under test keeps its own flags.
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0 -g1>)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${ARG_PROPERTIES})
endfunction()

# radad_glob_module(<name> DIRS <folders...> [DEPS <targets...>] [TEST_DEPS <targets...>] [EXCLUDE <regex>])
#   Library <name> from every .cpp under the folders, test executable <name>_test
#   from every *_test.cpp there. Files under a testsupport/ folder and files
#   matching EXCLUDE are left to the caller.
function(radad_glob_module name)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DIRS;DEPS;TEST_DEPS" ${ARGN})
  set(all)
  foreach(dir ${ARG_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND all ${found})
  endforeach()
  list(FILTER all EXCLUDE REGEX "/testsupport/")
  if(ARG_EXCLUDE)
    list(FILTER all EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  set(tests ${all})
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
  set(sources ${all})
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  radad_module(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
  if(tests)
    radad_tests(${name}_test SOURCES ${tests} DEPS ${name} ${ARG_TEST_DEPS})
  endif()
endfunction()
