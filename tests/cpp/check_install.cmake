# Installs the build into a scratch prefix, then builds and runs C programs
# (and a C++ one on the engine's wrapper) that find it with
# find_package(vorn), checks that the engine's exported symbols are C names
# only, and checks pkg-config's view of both libraries.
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
foreach(program consumer tree_consumer tree_wrapper_consumer)
  execute_process(COMMAND ${BINARY_DIR}/consumer-build/${program} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} run failed")
  endif()
endforeach()
foreach(library vorn vorn_tree)
  file(GLOB pc_files ${prefix}/lib*/pkgconfig/${library}.pc)
  if(NOT pc_files)
    message(FATAL_ERROR "${library}.pc not installed")
  endif()
  file(READ ${pc_files} pc)
  if(NOT pc MATCHES "Libs: -L\\$\\{libdir\\} -l${library}\n")
    message(FATAL_ERROR "${library}.pc lacks the link flags")
  endif()
endforeach()
# The engine's dynamic symbols: C names only, no C++ mangling.
file(GLOB engine ${prefix}/lib*/libvorn_tree.so)
execute_process(COMMAND nm -D --defined-only ${engine} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR listing MATCHES "_Z")
  message(FATAL_ERROR "libvorn_tree.so exports C++ names:\n${listing}")
endif()
