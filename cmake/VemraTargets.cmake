# vemra_library(NAME [DEPS target...] [PRIVATE_DEPS target...] [INCLUDES folder...])
# One static library per folder, built from every .cpp below the calling folder. A folder with no
# sources yet becomes an interface library, so dependents can link it before its code lands.
# Headers are included by their path below src/ ("platform/system/clock.h"), yet a library and its users
# see only its own headers and those of the libraries it links: its include root in the build tree holds
# one link named like its folder (<build>/include/vemra_host/host -> src/host). INCLUDES names folders
# that already hold nothing but public headers (lib/*/include) and stand in for that root.
# DEPS are the libraries a public header includes; PRIVATE_DEPS are those only the sources use.
function(vemra_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;INCLUDES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT ARG_INCLUDES)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    if(folder MATCHES "^\\.\\.")
      message(FATAL_ERROR "vemra_library(${name}): outside src/, name the public header folder in INCLUDES")
    endif()
    set(ARG_INCLUDES ${PROJECT_BINARY_DIR}/include/${name})
    get_filename_component(parent ${ARG_INCLUDES}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_INCLUDES}/${folder} SYMBOLIC)
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${ARG_INCLUDES})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${ARG_INCLUDES})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# vemra_embed_glsl(TARGET FOLDER INCLUDE)
# The GLSL sources FOLDER/*.glsl become one table of raw strings, {"name.stage", "source"}, in the
# generated header INCLUDE (a path such as "render/shader_sources.inc") that TARGET's sources include.
# The table is rewritten only when a source changed.
function(vemra_embed_glsl target folder include)
  file(GLOB shader_files CONFIGURE_DEPENDS ${folder}/*.glsl)
  set(shader_table "")
  foreach(shader_file ${shader_files})
    get_filename_component(shader_name ${shader_file} NAME)
    string(REGEX REPLACE "\\.glsl$" "" shader_name ${shader_name})
    file(READ ${shader_file} shader_text)
    string(APPEND shader_table "{\"${shader_name}\", R\"glsl(${shader_text})glsl\"},\n")
  endforeach()
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
  file(WRITE ${generated}/${include}.new "${shader_table}")
  configure_file(${generated}/${include}.new ${generated}/${include} COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${shader_files})
  target_include_directories(${target} PRIVATE ${generated})
endfunction()

# vemra_test(NAME [THREADS] [SHARDS n] [LIBS target...])
# One GoogleTest program per subsystem, built from every .cpp below the calling folder, linked with the
# shared test helpers of tests/support (vemra_test_support; LIBS adds the others). THREADS marks a
# program that starts threads: its tests get the label `threads` and the target `threads_tests` builds
# it; the ThreadSanitizer run (scripts/test --tsan) builds and runs those. Each test is a CTest test of its
# own, or, with VEMRA_TEST_WHOLE_PROGRAMS, the program runs whole in SHARDS parts (vemra_test_shards).
function(vemra_test name)
  cmake_parse_arguments(ARG "THREADS" "SHARDS" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  vemra_test_include_root(${name} ${CMAKE_CURRENT_SOURCE_DIR})
  target_include_directories(${name} PRIVATE ${PROJECT_BINARY_DIR}/include/${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} vemra_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE VEMRA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  vemra_test_optimization(${name})
  if(VEMRA_TEST_PCH)
    vemra_test_precompiled_headers(${name})
  endif()
  if(VEMRA_TEST_WHOLE_PROGRAMS)
    if(NOT ARG_SHARDS)
      set(ARG_SHARDS 1)
    endif()
    vemra_test_shards(${name} ${name} ${ARG_SHARDS})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  endif()
  if(ARG_THREADS)
    set_property(DIRECTORY APPEND PROPERTY LABELS threads)
    add_dependencies(threads_tests ${name})
  endif()
endfunction()

# vemra_test_shards(TEST PROGRAM COUNT [argument...])
# Registers the CTest tests TEST.1 .. TEST.COUNT, which run PROGRAM (with the arguments) whole, each one
# GoogleTest shard of its tests. A process per test costs the sanitizer builds more than the tests
# themselves (a second of start-up and exit scan in GL programs), so scripts/test runs those whole;
# programs that take long are split so that two cores finish together. They start before the
# script tests, which are short and fill the end; after one run CTest orders by the times it saw.
function(vemra_test_shards test program count)
  foreach(index RANGE 1 ${count})
    math(EXPR shard "${index} - 1")
    add_test(NAME ${test}.${index} COMMAND ${program} ${ARGN})
    set_tests_properties(${test}.${index} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${count};GTEST_SHARD_INDEX=${shard}" TIMEOUT 1200 COST 100)
  endforeach()
endfunction()

# vemra_test_include_root(NAME FOLDER)
# Test code includes headers by their path below tests/ ("host_crash/bmp_file.h", "support/temp_folder.h"),
# yet a program sees only its own folder and tests/support, never another test folder: the include root
# <build>/include/NAME holds one link named like FOLDER.
function(vemra_test_include_root name folder)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/tests ${folder})
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  get_filename_component(parent ${root}/${relative} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${folder} ${root}/${relative} SYMBOLIC)
endfunction()

# vemra_test_precompiled_headers(TARGET)
# Every test file pays for GoogleTest (some 2 seconds of processor time) before its own code, so the test
# programs share one precompiled header, built once by the object library vemra_test_pch. GCC accepts a
# precompiled header only under the same code-generation flags: the library is compiled as the test
# programs are (position-independent executables) and gets GoogleTest's definitions by linking it. The
# programs' own definitions (data folders and such) do not reach these headers. ccache caches files that
# use a precompiled header only when told that the header's macros and time stamps may be ignored.
# Clang-based tools (clang-tidy, clangd) cannot read g++'s header: give them a build configured with
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON.
function(vemra_test_precompiled_headers name)
  if(NOT TARGET vemra_test_pch)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/vemra_test_pch.cpp CONTENT "")
    add_library(vemra_test_pch OBJECT ${CMAKE_BINARY_DIR}/vemra_test_pch.cpp)
    set_target_properties(vemra_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    if(CMAKE_POSITION_INDEPENDENT_CODE)
      target_compile_options(vemra_test_pch PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    endif()
    target_link_libraries(vemra_test_pch PRIVATE GTest::gtest)
    vemra_test_optimization(vemra_test_pch)
    # GoogleTest alone: adding the standard headers that fixtures share saved no more time (the larger
    # header costs every file more to load) and changed g++ 12's inlining enough to raise false
    # -Warray-bounds warnings in string code.
    target_precompile_headers(vemra_test_pch PRIVATE <gtest/gtest.h>)
  endif()
  target_precompile_headers(${name} REUSE_FROM vemra_test_pch)
  if(CCACHE_PROGRAM)
    foreach(target vemra_test_pch ${name})
      set_target_properties(${target} PROPERTIES
        CXX_COMPILER_LAUNCHER "env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CCACHE_PROGRAM}")
    endforeach()
  endif()
endfunction()

# vemra_test_optimization(TARGET)
# Debug and sanitizer builds keep -O0; optimised ones compile test sources at VEMRA_TEST_OPTIMIZATION.
function(vemra_test_optimization name)
  if(VEMRA_TEST_OPTIMIZATION)
    target_compile_options(${name} PRIVATE
      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${VEMRA_TEST_OPTIMIZATION}>)
  endif()
endfunction()
