# Installs the build into a scratch prefix, then builds and runs a C program
# that finds it with find_package(vorn) and checks pkg-config's view of it.
set(prefix ${BINARY_DIR}/install-check)
file(REMOVE_RECURSE ${prefix} ${BINARY_DIR}/consumer-build)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${prefix}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/cpp/consumer
                        -B ${BINARY_DIR}/consumer-build -DCMAKE_PREFIX_PATH=${prefix}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "find_package(vorn) failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR}/consumer-build
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "consumer build failed")
endif()
foreach(program consumer tree_consumer)
  execute_process(COMMAND ${BINARY_DIR}/consumer-build/${program} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} run failed")
  endif()
endforeach()
file(GLOB pc_files ${prefix}/lib*/pkgconfig/vorn.pc)
if(NOT pc_files)
  message(FATAL_ERROR "vorn.pc not installed")
endif()
file(READ ${pc_files} pc)
if(NOT pc MATCHES "Libs: -L\\$\\{libdir\\} -lvorn")
  message(FATAL_ERROR "vorn.pc lacks the link flags")
endif()
