# Run as a test (cmake -P, from tests/CMakeLists.txt): every template Transfer
# that a source file of the engine or its tools defines must be made there
# for its transfer back ends (CORVA_INSTANTIATE_TEMPLATE_TRANSFER, or the
# shader records' CORVA_INSTANTIATE_SHADER_TRANSFER). Other units only see
# its declaration: at -Og they happen to link against an unused copy the
# compiler left in the defining unit, an optimised build inlines it away and
# fails to link. This check costs about a second, where building the test
# programs a second time without the sanitizers would cost as much as the
# sanitized build.
#
# Input: SOURCE_DIR.

set(folders Runtime Game Managed Classes Platform tools)
set(sources "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE found "${SOURCE_DIR}/${folder}/*.cpp")
  list(APPEND sources ${found})
endforeach()

set(space "[ \t\r\n]")
set(missing "")
set(checked 0)
foreach(source IN LISTS sources)
  file(READ "${source}" text)
  if(NOT text MATCHES "::Transfer${space}*\\(")
    continue()
  endif()
  # "template <class TransferFunction> void Name::Inner::Transfer(TransferFunction& transfer)"
  string(REGEX MATCHALL
    "template${space}*<${space}*(class|typename)${space}+[A-Za-z_]+${space}*>${space}*(inline${space}+)?void${space}+[A-Za-z_:]+::Transfer${space}*\\("
    definitions "${text}")
  foreach(definition IN LISTS definitions)
    string(REGEX REPLACE ".*void${space}+([A-Za-z_:]+)::Transfer.*" "\\1" type "${definition}")
    math(EXPR checked "${checked} + 1")
    if(NOT text MATCHES "CORVA_INSTANTIATE_(TEMPLATE|SHADER)_TRANSFER\\(${space}*${type}${space}*\\)")
      file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
      list(APPEND missing "${relative}: ${type}::Transfer")
    endif()
  endforeach()
endforeach()

if(missing)
  list(JOIN missing "\n  " lines)
  message(FATAL_ERROR "template Transfer defined without CORVA_INSTANTIATE_TEMPLATE_TRANSFER after it:\n  ${lines}")
endif()
message(STATUS "${checked} template Transfer definitions, each instantiated where it is defined")
