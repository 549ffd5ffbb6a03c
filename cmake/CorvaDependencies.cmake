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

# sparsehash (header only): the object table and the type registry's maps.
pkg_check_modules(SPARSEHASH REQUIRED IMPORTED_TARGET libsparsehash)
target_link_libraries(corva_deps INTERFACE PkgConfig::SPARSEHASH)

# GLU's tessellator triangulates outlines and 2D shapes.
pkg_check_modules(GLU REQUIRED IMPORTED_TARGET glu)
target_link_libraries(corva_deps INTERFACE PkgConfig::GLU)

# Intel TBB: only the job-system benchmark links it, as a yardstick.
if(CORVA_BUILD_BENCH)
  find_package(TBB CONFIG REQUIRED)
endif()

# RapidJSON: headers only (the JSON transfer).
find_package(RapidJSON CONFIG REQUIRED)
if(RAPIDJSON_INCLUDE_DIRS AND NOT RAPIDJSON_INCLUDE_DIRS IN_LIST CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
  target_include_directories(corva_deps SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIRS})
endif()

# bdwgc, the managed runtime's collector: linked by the platform layers only
# (Platform/ManagedRuntime includes it through its own wrapper headers).
pkg_check_modules(BDWGC REQUIRED IMPORTED_TARGET bdw-gc)

# LZ4 (block format only) and xxHash.
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)

# The LZMA SDK's decoder: lzma-dev ships it as C source beside its headers, so
# it is compiled here from where the package puts it. Its folder is not put on
# the include path (it holds a generic "Types.h"); code includes
# <lzma/LzmaDec.h>.
find_file(CORVA_LZMA_DEC_SOURCE LzmaDec.c PATHS /usr/include/lzma NO_DEFAULT_PATH REQUIRED)
add_library(corva_lzmadec STATIC ${CORVA_LZMA_DEC_SOURCE})

target_link_libraries(corva_deps INTERFACE PkgConfig::LZ4 PkgConfig::XXHASH corva_lzmadec)

# LZMA compression for the data tools (raw LZMA1 streams through liblzma).
pkg_check_modules(LIBLZMA REQUIRED IMPORTED_TARGET liblzma)
# PNG (libpng 1.6, over zlib) and JPEG (libjpeg-turbo) decoding of the images
# scripts and the platform hand the engine; the data builder's texture writer
# decodes PNG files too.
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(ZLIB_PC REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
target_link_libraries(corva_deps INTERFACE PkgConfig::LIBPNG PkgConfig::LIBJPEG)

# Bullet, single precision (the package also ships the float64 libraries,
# which must never be mixed in): under the physics kit layer.
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
target_link_libraries(corva_deps INTERFACE PkgConfig::BULLET)

# Clipper (polyclipping): the polygon collider's union of its paths.
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
target_link_libraries(corva_deps INTERFACE PkgConfig::POLYCLIPPING)

# libcurl (OpenSSL flavour): the URL connections of the network layer.
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
# ENet: under the transport kit layer (IPv4 datagrams, reliable and
# unreliable channels).
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
# OpenSSL's libcrypto: the transport handshake's random challenge and its
# HMAC-SHA256 answer.
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
# The sound kit layer: OpenAL Soft for the device, libvorbis for Ogg Vorbis
# (vorbisenc only writes the tests' fixtures and the fuzz seeds).
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc)
# The UIKit layer: SDL2 for windows, events and screens, Mesa's EGL and
# OpenGL ES for the contexts, expat for property lists.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(EGL IMPORTED_TARGET egl)
if(NOT EGL_FOUND)
  message(FATAL_ERROR "EGL (pkg-config egl) not found: install libegl-dev (scripts/bootstrap does)")
endif()
pkg_check_modules(GLESV2 IMPORTED_TARGET glesv2)
if(NOT GLESV2_FOUND)
  message(FATAL_ERROR "OpenGL ES (pkg-config glesv2) not found: install libgles-dev (scripts/bootstrap does)")
endif()
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
# The UIKit layer's system font lookup.
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

# The media layer decodes clips with FFmpeg's libraries: demuxing, decoding,
# BGRA conversion of frames and float conversion of audio.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
# The engine takes their headers only: the media layer loads the libraries
# when the first clip is opened (Platform/Media/MediaLibraries.cpp), so a
# process that reads no clip does not map them and the ~130 libraries they
# pull in. What calls FFmpeg itself (the tests' clip writer, the media
# benchmark) links PkgConfig::FFMPEG.
add_library(corva_ffmpeg_headers INTERFACE)
target_include_directories(corva_ffmpeg_headers SYSTEM INTERFACE ${FFMPEG_INCLUDE_DIRS})
target_compile_options(corva_ffmpeg_headers INTERFACE ${FFMPEG_CFLAGS_OTHER})

# FreeType renders the glyphs of dynamic fonts.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
target_link_libraries(corva_deps INTERFACE PkgConfig::FREETYPE)

# ARM's ASTC codec: the software decode of ASTC textures.
find_package(astcenc CONFIG REQUIRED)
target_link_libraries(corva_deps INTERFACE astcenc::astcenc)
