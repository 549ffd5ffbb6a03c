# Compiler settings shared by every target of the project.

find_program(CORVA_CCACHE ccache)
if(CORVA_CCACHE AND CORVA_TOP_LEVEL)
  # The settings travel with the launcher, not the user's ccache configuration.
  configure_file(${CMAKE_CURRENT_LIST_DIR}/ccache-launcher.sh.in
    ${PROJECT_BINARY_DIR}/ccache-launcher @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_C_COMPILER_LAUNCHER ${PROJECT_BINARY_DIR}/ccache-launcher)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${PROJECT_BINARY_DIR}/ccache-launcher)
endif()

# A faster linker where one is installed (scripts/bootstrap installs mold):
# mold, else lld, else the compiler's default.
include(CheckLinkerFlag)
foreach(linker mold lld)
  check_linker_flag(CXX -fuse-ld=${linker} CORVA_HAVE_LINKER_${linker})
  if(CORVA_HAVE_LINKER_${linker})
    add_link_options(-fuse-ld=${linker})
    break()
  endif()
endforeach()

option(CORVA_ENGINE_PCH "Compile the engine's units from precompiled standard headers" OFF)

add_library(corva_build_options INTERFACE)
# What only the engine's own libraries compile with (tests and tools have
# their own settings).
add_library(corva_engine_options INTERFACE)
target_compile_options(corva_build_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>
  $<$<COMPILE_LANGUAGE:C>:-Wall>)

# RelWithDebInfo keeps assertions on.
string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
string(REPLACE "-DNDEBUG" "" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")

if(CORVA_SANITIZE)
  # The address checks stay inline. Emitted as calls instead
  # (--param=asan-instrumentation-with-call-threshold=0) they compile in a
  # twelfth less time, but the engine's own code then runs one and a half to
  # two times slower, and a test run costs more than the compile saved.
  set(CORVA_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${CORVA_SANITIZE_FLAGS})
  add_link_options(${CORVA_SANITIZE_FLAGS})
  # The sanitizers' reports need line tables only: full debug information
  # makes the runtime's objects two to five times larger, every test program's
  # link slower, and a unit's compilation about a sixth longer.
  string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
  string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's shared UBSan runtime carries 6 MB of zeroed data that the leak
    # checker scans at every exit, a quarter of each test case's process;
    # linked statically, only the parts in use come along.
    add_link_options(-static-libubsan)
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # clang's UBSan also checks each call through a function pointer against
    # the callee's type; internal calls are called through the managed side's
    # declared type, whose pointer parameters name other (same ABI) types, so
    # that check would stop the first scripted call. g++ has no such check:
    # both compilers then check the same.
    # The ignore list goes by the option's older name, the one ccache 4.7
    # knows: it then hashes the list's contents with each unit.
    add_compile_options(-fno-sanitize=function
      -fsanitize-blacklist=${CMAKE_CURRENT_LIST_DIR}/ClangSanitizeIgnore.txt)
    # The code asks for AddressSanitizer by g++'s macro (its runtime options,
    # the leak checker's marks), which clang 14 does not define.
    add_compile_definitions(__SANITIZE_ADDRESS__=1)
    # Without it clang stores its inputs' times in a precompiled header, so a
    # fresh checkout's header differs and no unit built from it hits the cache.
    add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
  endif()
  # The sanitized programs are the tests' and never ship. The test programs
  # are not position independent (tests/CMakeLists.txt); the player and the
  # tools that the tests start link at a fixed address too: the player's
  # 80 MB of relative relocations cost each of a test run's hundred starts
  # a tenth of a second. Only the link: their objects stay as they are.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  # Under the sanitizers the optimiser's work on the instrumented code is
  # about a third of an engine unit's compile time at -O2; the checks need no
  # optimisation, and a test run is dominated by its processes' start-up, so
  # the engine is compiled for compile time, as the test code is. The engine's
  # libraries and the data tools (which the tests run) take this.
  target_compile_options(corva_engine_options INTERFACE -Og)
endif()
