cmake_minimum_required(VERSION 3.20)
# Fails unless the split room is entered from outside through its one door:
# no source outside src/split/ includes a header of src/split/ but the door
# (split/node_search.hpp), the door of a node held in pieces
# (split/pieces.hpp) and its answer types (split/answer.hpp, and
# split/missing_values.hpp for a split's surrogates and where they send a row).
file(GLOB_RECURSE sources ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.hpp ${SOURCE_DIR}/python/native/*.cpp
     ${SOURCE_DIR}/python/native/*.hpp)
set(allowed "split/node_search.hpp" "split/pieces.hpp" "split/answer.hpp" "split/missing_values.hpp")
set(breaches)
set(checked 0)
foreach(source IN LISTS sources)
  file(RELATIVE_PATH relative ${SOURCE_DIR} ${source})
  if(relative MATCHES "^src/split/")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"split/")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".*\"(split/[^\"]*)\".*" "\\1" header "${line}")
    if(NOT header IN_LIST allowed)
      list(APPEND breaches "${relative} includes ${header}")
    endif()
  endforeach()
endforeach()
if(breaches)
  string(REPLACE ";" "\n  " listing "${breaches}")
  message(FATAL_ERROR "the split room is entered past its door:\n  ${listing}")
endif()
message(STATUS "${checked} sources outside the split room include only its door and its answer types")
