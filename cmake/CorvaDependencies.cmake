# Third-party code, all from Debian's packages.

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# Libraries every engine target may use.
add_library(corva_deps INTERFACE)
target_link_libraries(corva_deps INTERFACE Threads::Threads ${CMAKE_DL_LIBS})
