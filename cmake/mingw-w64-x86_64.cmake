# Cross build for 64-bit Windows with Debian's mingw-w64, posix thread model (the libstdc++ with full
# C++ thread support). Everything is linked statically: the program needs no DLL that Windows lacks.
#
# MERGER_WINDOWS_DEPS is the prefix of the libraries built for Windows by scripts/build_windows.sh
# (libxml2, libzip, GoogleTest, and the header-only libraries seen through it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

set(MERGER_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps" CACHE PATH
    "Prefix of the libraries built for Windows")
get_filename_component(MERGER_WINDOWS_DEPS "${MERGER_WINDOWS_DEPS}" ABSOLUTE)
# Try-compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MERGER_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET} "${MERGER_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: MinGW also ships import libraries (zlib's), which would need DLLs at run time.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# pkg-config answers for the target's libraries, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${MERGER_WINDOWS_DEPS}/lib/pkgconfig:/usr/${MINGW_TRIPLET}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# libxml2 and libzip are static archives: their headers must not declare DLL imports. 64-bit off_t
# and stat sizes, or libzip could not seek past 2 GB.
set(CMAKE_C_FLAGS_INIT "-DLIBXML_STATIC -DZIP_STATIC -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-DLIBXML_STATIC -DZIP_STATIC -D_FILE_OFFSET_BITS=64")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
