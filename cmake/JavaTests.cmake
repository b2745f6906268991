# z7k4_java_compare(<name> SOURCE <file.java> [HEAP <size>] [ECJ_TARGET <target>] [JAVA_OPTS ...])
# Compiles one test program twice, with ecj against our class library (the class format
# MIDlets have) and with javac against the JDK, and registers a test that runs the first
# in vmrun and the second in java and wants the same standard output and a zero exit code.
find_program(Z7K4_JAVA java)
find_program(Z7K4_JAVAC javac)
find_program(Z7K4_ECJ_FOR_TESTS ecj)

function(z7k4_java_compare name)
  cmake_parse_arguments(ARG "" "SOURCE;HEAP;ECJ_TARGET" "JAVA_OPTS" ${ARGN})
  if(NOT Z7K4_JAVA OR NOT Z7K4_JAVAC OR NOT Z7K4_ECJ_FOR_TESTS OR NOT Z7K4_CLDC_CLASSES)
    return()
  endif()
  if(NOT ARG_HEAP)
    set(ARG_HEAP 1m)
  endif()
  if(NOT ARG_ECJ_TARGET)
    set(ARG_ECJ_TARGET cldc1.1)
  endif()
  get_filename_component(_src ${ARG_SOURCE} ABSOLUTE)
  get_filename_component(_main ${_src} NAME_WE)
  set(_vm_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}/vm)
  set(_jdk_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}/jdk)
  add_custom_command(OUTPUT ${_vm_dir}/${_main}.class
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_vm_dir}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_vm_dir}
    COMMAND ${Z7K4_ECJ_FOR_TESTS} -source 1.3 -target ${ARG_ECJ_TARGET} -nowarn
            -bootclasspath ${Z7K4_CLDC_CLASSES} -d ${_vm_dir} ${_src}
    DEPENDS ${_src} cldc_classes_jar VERBATIM)
  add_custom_command(OUTPUT ${_jdk_dir}/${_main}.class
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_jdk_dir}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_jdk_dir}
    COMMAND ${Z7K4_JAVAC} -nowarn -Xlint:none -XDsuppressNotes --release 8 -d ${_jdk_dir} ${_src}
    DEPENDS ${_src} VERBATIM)
  add_custom_target(java_program_${name} ALL
    DEPENDS ${_vm_dir}/${_main}.class ${_jdk_dir}/${_main}.class)
  add_test(NAME java.compare.${name}
    COMMAND ${CMAKE_COMMAND}
      -DVMRUN=$<TARGET_FILE:vmrun> -DJAVA=${Z7K4_JAVA} -DMAIN=${_main} -DHEAP=${ARG_HEAP}
      -DVM_CP=${_vm_dir} -DJDK_CP=${_jdk_dir} "-DJAVA_OPTS=${ARG_JAVA_OPTS}"
      -P ${PROJECT_SOURCE_DIR}/tests/java/compare.cmake)
  set_tests_properties(java.compare.${name} PROPERTIES TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=0;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()
