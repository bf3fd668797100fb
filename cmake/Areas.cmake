# An "area" is one source directory built as one static library.
#
#   penvella_area(<name> [RECURSE] [DEPS <area or imported target>...])
#
# Globs the directory's .cpp files (and its subdirectories' with RECURSE).
# Includes are rooted at src/: #include "platform/core/EventLoop.h",
# #include "app/svg/core/SVGViewer.h".
function(penvella_area name)
  cmake_parse_arguments(A "RECURSE" "" "DEPS" ${ARGN})
  if(A_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(${name} PUBLIC
      PENVELLA_RESOURCE_DIR="${PROJECT_SOURCE_DIR}/resources")
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  set_property(GLOBAL APPEND PROPERTY PENVELLA_AREAS ${name})
endfunction()

# One GoogleTest binary per test directory.
#
#   penvella_test(<name> DEPS <areas>...)
function(penvella_test name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} test_support GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
      PENVELLA_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  # Only 127.0.0.1 is reachable from tests: a forgotten address setting fails.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 ENVIRONMENT "PENVELLA_LOOPBACK_ONLY=1")
endfunction()

# One Google Benchmark program.
#
#   penvella_bench(<name> SOURCES <files> DEPS <areas>...)
function(penvella_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE
      PENVELLA_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
endfunction()

# One libFuzzer target: fuzz/targets/<name>/<name>.cpp, seeds in fuzz/corpus/<name>/.
#
#   penvella_fuzz(<name> DEPS <areas>...)
function(penvella_fuzz name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(fuzz_${name} PRIVATE ${A_DEPS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  set_property(GLOBAL APPEND PROPERTY PENVELLA_FUZZ_TARGETS ${name})
endfunction()

if(PENVELLA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g)
  add_link_options(-fsanitize=address,undefined)
endif()
