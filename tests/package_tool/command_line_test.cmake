cmake_minimum_required(VERSION 3.25)
# Runs vemra-pak with each command line below and checks its status and where the usage went.
# Each case: arguments (;-separated in the string, "" for none) | expected status | stream with the usage.
set(cases
  "--help|0|out"
  "-h|0|out"
  "build,--help|0|out"
  "|2|err"
  "frobnicate|2|err"
  "list|2|err"
  "build,only-a-key|2|err"
  "keygen|2|err"
)
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 arguments)
  list(GET fields 1 expected_status)
  list(GET fields 2 usage_stream)
  string(REPLACE "," ";" arguments "${arguments}")
  execute_process(COMMAND ${TOOL} ${arguments} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(usage_stream STREQUAL "out")
    set(with_usage "${out}")
    set(without_usage "${err}")
  else()
    set(with_usage "${err}")
    set(without_usage "${out}")
  endif()
  if(NOT status STREQUAL expected_status)
    message(SEND_ERROR "'${case}': status ${status}, expected ${expected_status}")
    math(EXPR failures "${failures} + 1")
  endif()
  if(NOT with_usage MATCHES "usage:\n  vemra-pak keygen" OR NOT without_usage STREQUAL "")
    message(SEND_ERROR "'${case}': usage not (only) on std${usage_stream}: out='${out}' err='${err}'")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} command-line checks failed")
endif()
