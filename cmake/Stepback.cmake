# Helpers shared by every folder's CMakeLists.txt.

# Our own code builds with all warnings as errors; system headers are left alone.
#
# One exception: GCC 12 reports -Wrestrict for ordinary std::string concatenation once its
# optimiser has inlined the library deeply enough (GCC bug 105329: "accessing 9223372036854775810
# or more bytes ... may overlap"), which Release's -O3 does, so Release would not compile; -Os
# inlines differently but is open to the same false report. In Release and MinSizeRel the warning
# stays visible but does not stop the build; the default build (-O2) and Debug keep it an error,
# and other compilers keep every warning an error.
function(stepback_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  string(CONCAT gcc12 "$<AND:$<CXX_COMPILER_ID:GNU>,"
         "$<VERSION_GREATER_EQUAL:$<CXX_COMPILER_VERSION>,12>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>")
  target_compile_options(${target} PRIVATE "$<$<AND:${gcc12},$<CONFIG:Release,MinSizeRel>>:-Wno-error=restrict>")
endfunction()

# stepback_library(NAME SOURCES ... [LIBS ...]) makes a static library of our code whose
# include root is src/ (so code includes "engine/Node.h", "service/Store.h", ...).
function(stepback_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  stepback_warnings(${name})
endfunction()

# stepback_test(LABEL SOURCES ... [LIBS ...] [NAME program] [TIMEOUT s]) makes the test program
# "<label>_tests" (or NAME when a folder has several) and registers each GoogleTest case with ctest
# as "<label>.<Suite>.<Case>" under the ctest label LABEL.
function(stepback_test label)
  cmake_parse_arguments(ARG "" "TIMEOUT;NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(target ${label}_tests)
  if(ARG_NAME)
    set(target ${ARG_NAME})
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  stepback_warnings(${target})
  # Services the tests start take their sample media from one cache of the build, made by the
  # first that needs it, instead of making their own (seconds of CPU each).
  gtest_discover_tests(${target}
    TEST_PREFIX "${label}."
    PROPERTIES LABELS ${label} TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "STEPBACK_SAMPLE_MEDIA_CACHE=${CMAKE_BINARY_DIR}/sample-media-cache"
    DISCOVERY_TIMEOUT 60)
endfunction()

# stepback_bench(NAME SOURCES ... [LIBS ...]) makes a Google Benchmark program in bench/.
function(stepback_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
  stepback_warnings(${name})
  # A short run in the test suite, so a benchmark that stopped measuring (its world no longer
  # starts, an error on every run) is noticed; `make bench` gives the figures. Two processors:
  # several benchmarks keep both busy, and timing-sensitive tests should not share them.
  add_test(NAME bench.${name}.Runs COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/bench-smoke $<TARGET_FILE:${name}>)
  set_tests_properties(bench.${name}.Runs PROPERTIES LABELS bench TIMEOUT 300 PROCESSORS 2)
endfunction()
