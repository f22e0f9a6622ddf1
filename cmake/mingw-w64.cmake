# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model: g++ 12's win32
# model has no std::thread or std::mutex). The preset "windows" uses it:
#   cmake --preset windows -DOPENSSL_ROOT_DIR=<static OpenSSL for mingw, see
#         scripts/build-openssl-mingw.sh>
# Libraries come from the mingw sysroot (zlib from libz-mingw-w64-dev) and the OpenSSL prefix;
# Boost is header-only here and taken from the host's /usr/include without exposing any other
# host header to the Windows compiler.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KIVANO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KIVANO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KIVANO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KIVANO_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KIVANO_MINGW_TRIPLET})
if(OPENSSL_ROOT_DIR)
  list(APPEND CMAKE_FIND_ROOT_PATH "${OPENSSL_ROOT_DIR}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The same bytes on every build: no link time in the PE header (its TimeDateStamp stays 0; Windows
# does not use it) and no time stamps or owners in the static archives (Debian's default, said
# here so that it holds with any binutils).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
endforeach()

# Everything is linked into the one executable.
set(OPENSSL_USE_STATIC_LIBS ON)
set(ZLIB_USE_STATIC_LIBS ON)

# Boost headers only: a directory that holds nothing but a link to /usr/include/boost, so that
# /usr/include (with the host's zlib.h and openssl/) never lands on the include path.
set(KIVANO_HOST_BOOST /usr/include/boost CACHE PATH "Host directory with the Boost headers")
set(kivano_boost_root "${CMAKE_BINARY_DIR}/host-boost")
if(NOT EXISTS "${kivano_boost_root}/boost")
  file(MAKE_DIRECTORY "${kivano_boost_root}")
  file(CREATE_LINK "${KIVANO_HOST_BOOST}" "${kivano_boost_root}/boost" SYMBOLIC)
endif()
set(Boost_NO_BOOST_CMAKE ON)
set(Boost_INCLUDE_DIR "${kivano_boost_root}" CACHE PATH "Boost headers for the cross build")
