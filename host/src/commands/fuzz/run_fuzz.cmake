# Builds the SSE fuzz target with clang's libFuzzer and sanitizers, then
# fuzzes for a bounded time. Run by CTest; by hand:
#   cmake -D CLANGXX=clang++ -D SOURCE_DIR=host/src/commands -D INCLUDE_DIRS=host/src \
#         -D BUILD_DIR=/tmp/fuzz -D SECONDS=600 -P host/src/commands/fuzz/run_fuzz.cmake
foreach(var CLANGXX SOURCE_DIR INCLUDE_DIRS BUILD_DIR SECONDS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_fuzz.cmake needs -D ${var}=...")
  endif()
endforeach()

set(sources
  ${SOURCE_DIR}/fuzz/sse_stream_fuzz.cpp
  ${SOURCE_DIR}/sse_stream_parser.cpp
  ${SOURCE_DIR}/status_error_message.cpp
  ${SOURCE_DIR}/unicode_text.cpp)
file(GLOB headers ${SOURCE_DIR}/*.hpp)
set(binary ${BUILD_DIR}/sse_stream_fuzz)

set(stale FALSE)
foreach(source IN LISTS sources headers)
  if(NOT EXISTS ${binary} OR ${source} IS_NEWER_THAN ${binary})
    set(stale TRUE)
  endif()
endforeach()

set(include_flags)
foreach(dir IN LISTS INCLUDE_DIRS)
  list(APPEND include_flags -I${dir})
endforeach()

file(MAKE_DIRECTORY ${BUILD_DIR} ${BUILD_DIR}/sse_corpus)
if(stale)
  message(STATUS "Building ${binary}")
  execute_process(
    COMMAND ${CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
            ${include_flags} ${sources} -o ${binary}
    RESULT_VARIABLE built)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "The fuzz target did not build")
  endif()
endif()

set(ENV{ASAN_OPTIONS} "detect_leaks=1:abort_on_error=0")
set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:halt_on_error=1")
execute_process(
  COMMAND ${binary} -max_total_time=${SECONDS} -max_len=8192 -timeout=10 -print_final_stats=1
          -artifact_prefix=${BUILD_DIR}/ ${BUILD_DIR}/sse_corpus ${SOURCE_DIR}/fuzz/corpus
  RESULT_VARIABLE fuzzed)
if(NOT fuzzed EQUAL 0)
  message(FATAL_ERROR "The fuzzer found a failing input; see the crash-* file in ${BUILD_DIR}")
endif()
