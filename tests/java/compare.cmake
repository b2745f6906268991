# Runs one program in vmrun and in java (cmake/JavaTests.cmake) and compares their outputs.
execute_process(COMMAND ${VMRUN} -cp ${VM_CP} -heap ${HEAP} ${MAIN}
  OUTPUT_VARIABLE vm_out ERROR_VARIABLE vm_err RESULT_VARIABLE vm_rc)
separate_arguments(_opts UNIX_COMMAND "${JAVA_OPTS}")
execute_process(COMMAND ${JAVA} -Xint ${_opts} -cp ${JDK_CP} ${MAIN}
  OUTPUT_VARIABLE jdk_out ERROR_VARIABLE jdk_err RESULT_VARIABLE jdk_rc)
if(NOT jdk_rc EQUAL 0)
  message(FATAL_ERROR "java failed (${jdk_rc}):\n${jdk_err}")
endif()
if(NOT vm_rc EQUAL 0)
  message(FATAL_ERROR "vmrun failed (${vm_rc}):\n${vm_err}\n--- its output:\n${vm_out}")
endif()
if(NOT vm_out STREQUAL jdk_out)
  file(WRITE ${VM_CP}/../vmrun.out "${vm_out}")
  file(WRITE ${VM_CP}/../java.out "${jdk_out}")
  execute_process(COMMAND diff ${VM_CP}/../java.out ${VM_CP}/../vmrun.out OUTPUT_VARIABLE d)
  message(FATAL_ERROR "outputs differ (< java, > vmrun):\n${d}\nvmrun's standard error:\n${vm_err}")
endif()
message(STATUS "identical output, ${MAIN}")
