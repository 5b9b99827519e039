# Runs one script test (see CMakeLists.txt in this folder for the rules).
# Inputs: SQ (the shell), SCRIPT (the .nut file), ACTUAL_DIR (where the captured output is kept).
get_filename_component(dir ${SCRIPT} DIRECTORY)
get_filename_component(name ${SCRIPT} NAME_WLE)
set(expected_out ${dir}/${name}.out)
set(expected_err ${dir}/${name}.err)
file(MAKE_DIRECTORY ${ACTUAL_DIR})
set(actual_out ${ACTUAL_DIR}/${name}.stdout)
set(actual_err ${ACTUAL_DIR}/${name}.stderr)

if(NOT EXISTS ${expected_out} AND NOT EXISTS ${expected_err})
  message(FATAL_ERROR "${name}: neither ${name}.out nor ${name}.err exists next to the script")
endif()

# Output goes to files so that bytes CMake strings cannot hold (zeros) are compared too.
execute_process(COMMAND ${SQ} ${SCRIPT}
  WORKING_DIRECTORY ${dir}
  OUTPUT_FILE ${actual_out}
  ERROR_FILE ${actual_err}
  RESULT_VARIABLE status
  TIMEOUT 50)

set(failures "")
# A crash or a timeout leaves a text instead of an exit code; that never passes, .err or not.
set(exited_normally TRUE)
if(NOT status MATCHES "^[0-9]+$")
  set(exited_normally FALSE)
  string(APPEND failures "sq did not exit normally: ${status}\n")
endif()
if(EXISTS ${expected_out})
  set(compare_with ${expected_out})
else()
  set(compare_with ${ACTUAL_DIR}/${name}.empty)
  file(WRITE ${compare_with} "")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${compare_with} ${actual_out}
  RESULT_VARIABLE differs OUTPUT_QUIET ERROR_QUIET)
if(differs)
  execute_process(COMMAND diff -u --text --label expected --label actual ${compare_with} ${actual_out}
    OUTPUT_VARIABLE diff_text RESULT_VARIABLE diff_status)
  if(diff_status GREATER 1)
    file(READ ${actual_out} diff_text)
    set(diff_text "(diff unavailable) actual stdout:\n${diff_text}")
  endif()
  string(APPEND failures "stdout differs from ${name}.out:\n${diff_text}\n")
endif()

# CMake lists split at ';' and treat brackets specially, and error texts hold both (" ; expected:"), so
# both sides are compared in a form where those characters are spelled out.
function(make_list_safe text out)
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "[" "<open>" text "${text}")
  string(REPLACE "]" "<close>" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(READ ${actual_err} stderr_text)
if(EXISTS ${expected_err})
  if(exited_normally AND status EQUAL 0)
    string(APPEND failures "expected a non-zero exit status, got 0\n")
  endif()
  make_list_safe("${stderr_text}" safe_stderr)
  file(READ ${expected_err} wanted_text)
  make_list_safe("${wanted_text}" wanted_text)
  string(REPLACE "\n" ";" wanted_lines "${wanted_text}")
  foreach(line IN LISTS wanted_lines)
    string(REPLACE "\r" "" line "${line}")
    if(line STREQUAL "")
      continue()
    endif()
    string(FIND "${safe_stderr}" "${line}" at)
    if(at EQUAL -1)
      string(REPLACE "<semicolon>" ";" shown "${line}")
      string(REPLACE "<open>" "[" shown "${shown}")
      string(REPLACE "<close>" "]" shown "${shown}")
      string(APPEND failures "stderr lacks the line: ${shown}\n")
    endif()
  endforeach()
elseif(exited_normally AND NOT status EQUAL 0)
  string(APPEND failures "exit status ${status} (expected 0)\n")
endif()

if(failures)
  # NOTICE prints the text as it is; FATAL_ERROR would re-wrap the diff lines.
  message(NOTICE "${failures}--- stderr ---\n${stderr_text}")
  message(FATAL_ERROR "${name} failed")
endif()
