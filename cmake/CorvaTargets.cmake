# The include root and third-party libraries, without the runtime's objects:
# static libraries that build on the runtime link this, and only executables
# take the runtime's object files (so they appear once, all of them).
add_library(corva_headers INTERFACE)
target_include_directories(corva_headers INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(corva_headers INTERFACE corva_deps)

# Targets are built from their folders: every .cpp/.c under a library's
# folders belongs to it, so adding a unit needs no CMake edit.

function(corva_add_library_from_tree name kind)
  set(sources)
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      "${PROJECT_SOURCE_DIR}/${folder}/*.cpp"
      "${PROJECT_SOURCE_DIR}/${folder}/*.c")
    list(APPEND sources ${found})
  endforeach()
  # A folder's main.cpp is a program's entry, not a unit of the library.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    # A library whose folders hold no sources yet is an interface target, so
    # that its dependents link the same way before and after it grows.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE corva_headers)
    return()
  endif()
  add_library(${name} ${kind} ${sources})
  target_link_libraries(${name} PUBLIC corva_headers PRIVATE corva_build_options corva_engine_options)
  if(CORVA_ENGINE_PCH)
    # The standard headers most engine units include, parsed once a
    # library; the engine's own headers stay out, so that changing one
    # rebuilds only the units that include it.
    target_precompile_headers(${name} PRIVATE <algorithm> <array> <atomic> <cmath> <cstddef> <cstdint> <cstdio>
      <cstdlib> <cstring> <functional> <limits> <map> <memory> <mutex> <new> <optional> <string> <string_view>
      <type_traits> <unordered_map> <utility> <vector>)
  endif()
endfunction()

# Links an executable with the whole engine: the runtime's object files
# (all of them, so that static registrations run), then the managed side,
# the app shell and the platform layers.
function(corva_link_engine target)
  target_link_libraries(${target} PRIVATE corva_runtime corva_managed corva_shell corva_platform corva_build_options)
endfunction()

# Usage requirements between the project's libraries, whatever their kind.
function(corva_link_library name)
  get_target_property(kind ${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${name} INTERFACE ${ARGN})
  else()
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()
