# Builds a stream reader's fuzz target with clang's libFuzzer and
# sanitizers, then fuzzes for a bounded time. Run by CTest; by hand:
#   cmake -D CLANGXX=clang++ -D SOURCE_DIR=host/src/commands -D INCLUDE_DIRS=host/src \
#         -D BUILD_DIR=/tmp/fuzz -D SECONDS=600 -P host/src/commands/fuzz/run_fuzz.cmake
# FUZZ_TARGET (default sse_stream_fuzz), SOURCES (files beside the target, in
# SOURCE_DIR) and CORPUS (a folder in fuzz/, default corpus) choose the reader.
foreach(var CLANGXX SOURCE_DIR INCLUDE_DIRS BUILD_DIR SECONDS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_fuzz.cmake needs -D ${var}=...")
  endif()
endforeach()

if(NOT DEFINED FUZZ_TARGET)
  set(FUZZ_TARGET sse_stream_fuzz)
  set(SOURCES sse_stream_parser.cpp status_error_message.cpp unicode_text.cpp)
endif()
if(NOT DEFINED CORPUS)
  set(CORPUS corpus)
endif()
set(sources ${SOURCE_DIR}/fuzz/${FUZZ_TARGET}.cpp)
foreach(source IN LISTS SOURCES)
  list(APPEND sources ${SOURCE_DIR}/${source})
endforeach()
file(GLOB headers ${SOURCE_DIR}/*.hpp ${SOURCE_DIR}/fuzz/*.hpp)
set(binary ${BUILD_DIR}/${FUZZ_TARGET})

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

set(work_corpus ${BUILD_DIR}/${FUZZ_TARGET}_corpus)
if(FUZZ_TARGET STREQUAL "sse_stream_fuzz")
  set(work_corpus ${BUILD_DIR}/sse_corpus)  # where earlier runs kept theirs
endif()
file(MAKE_DIRECTORY ${BUILD_DIR} ${work_corpus})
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
          -artifact_prefix=${BUILD_DIR}/${FUZZ_TARGET}- ${work_corpus} ${SOURCE_DIR}/fuzz/${CORPUS}
  RESULT_VARIABLE fuzzed)
if(NOT fuzzed EQUAL 0)
  message(FATAL_ERROR "The fuzzer found a failing input; see the crash-* file in ${BUILD_DIR}")
endif()
