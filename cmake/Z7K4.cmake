# Shared compile settings and the two helpers every folder uses:
#   z7k4_library(name SOURCES... [DEPS ...])   a static library of one folder
#   z7k4_test(name SOURCES... [DEPS ...])      a GoogleTest executable registered with CTest

add_library(z7k4_options INTERFACE)
target_include_directories(z7k4_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(z7k4_options INTERFACE
  -Wall -Wextra -Wpedantic -Wno-unused-parameter
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
target_link_libraries(z7k4_options INTERFACE Threads::Threads)

if(Z7K4_SANITIZE)
  set(_z7k4_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(z7k4_options INTERFACE ${_z7k4_san})
  target_link_options(z7k4_options INTERFACE ${_z7k4_san})

  target_compile_definitions(z7k4_options INTERFACE Z7K4_ASAN=1)
endif()

function(z7k4_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC z7k4_options ${ARG_DEPS})
endfunction()

# No test may hang CI: a test that sets no TIMEOUT of its own gets this one (seconds).
set(Z7K4_TEST_TIMEOUT 120)

function(z7k4_test name)
  if(NOT Z7K4_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE z7k4_options ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  # The sanitizers' options come from the environment (the Makefile's test target sets them).
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT ${Z7K4_TEST_TIMEOUT})
endfunction()

# z7k4_folder(name [DEPS ...] [TEST_DEPS ...])
# The usual shape of a folder: every .cpp is part of the library `name`, except *_test.cpp,
# which make up the test executable `name_test`, and *_main.cpp, which the folder builds itself.
function(z7k4_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(_lib "")
  set(_tests "")
  foreach(f IN LISTS _all)
    if(f MATCHES "_test\\.cpp$")
      list(APPEND _tests ${f})
    elseif(NOT f MATCHES "_main\\.cpp$")
      list(APPEND _lib ${f})
    endif()
  endforeach()
  z7k4_library(${name} SOURCES ${_lib} DEPS ${ARG_DEPS})
  if(_tests)
    z7k4_test(${name}_test SOURCES ${_tests} DEPS ${name} ${ARG_TEST_DEPS})
  endif()
endfunction()

# z7k4_concerns(name SUBDIRS ... [DEPS ...] [TEST_DEPS ...])
# A folder split by concern: the sub-folders' sources make up the one library `name` (the
# concerns call each other, so they are not libraries of their own), and each sub-folder's
# *_test.cpp make up its test executable `name_<sub-folder>_test`.
function(z7k4_concerns name)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPS;TEST_DEPS" ${ARGN})
  set(_lib "")
  set(_test_targets "")
  foreach(sub IN LISTS ARG_SUBDIRS)
    file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    set(_tests "")
    foreach(f IN LISTS _all)
      if(f MATCHES "_test\\.cpp$")
        list(APPEND _tests ${f})
      else()
        list(APPEND _lib ${f})
      endif()
    endforeach()
    if(_tests)
      set(_tests_${sub} ${_tests})
    endif()
  endforeach()
  z7k4_library(${name} SOURCES ${_lib} DEPS ${ARG_DEPS})
  foreach(sub IN LISTS ARG_SUBDIRS)
    if(_tests_${sub})
      z7k4_test(${name}_${sub}_test SOURCES ${_tests_${sub}} DEPS ${name} ${ARG_TEST_DEPS})
      # Without tests configured there is no target to list.
      if(TARGET ${name}_${sub}_test)
        list(APPEND _test_targets ${name}_${sub}_test)
      endif()
    endif()
  endforeach()
  set(${name}_TEST_TARGETS ${_test_targets} PARENT_SCOPE)
endfunction()
