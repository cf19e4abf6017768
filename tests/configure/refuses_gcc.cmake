# cmake -DSOURCE_DIR=... -DWORK_DIR=... -P refuses_gcc.cmake: configures the tree with GCC (as a
# plain `cmake` does on Debian) in a folder of its own; it must fail, saying what to build with.
find_program(GCC gcc)
find_program(GXX g++)
if(NOT GCC OR NOT GXX)
  message("GCC is not installed here: nothing to refuse")
  cmake_language(EXIT 77)
endif()
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G Ninja
          -DCMAKE_C_COMPILER=${GCC} -DCMAKE_CXX_COMPILER=${GXX}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${WORK_DIR})
# CMake wraps the message's lines.
string(REGEX REPLACE "[ \n]+" " " said "${out}${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "configured with GCC without complaint:\n${out}${err}")
endif()
foreach(want "builds with clang 19 or clang 16 only" "not with GNU" "-DCMAKE_CXX_COMPILER=clang++-19")
  string(FIND "${said}" "${want}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "configuring with GCC failed without saying \"${want}\":\n${out}${err}")
  endif()
endforeach()
# Nothing of the project was configured before the refusal.
string(FIND "${said}" "Checking for module" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the refusal came after the project's dependencies were looked up:\n${out}${err}")
endif()
