# Third-party code, all from Debian's packages.

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# Libraries every engine target may use.
add_library(corva_deps INTERFACE)
target_link_libraries(corva_deps INTERFACE Threads::Threads ${CMAKE_DL_LIBS})

# The lock-free containers need 16-byte compare-and-swap (cmpxchg16b).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
  target_compile_options(corva_deps INTERFACE -mcx16)
endif()
