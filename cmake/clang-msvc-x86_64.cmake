# Cross toolchain for plug-ins on the Microsoft ABI: clang's Microsoft target
# (x86_64-pc-windows-msvc) with lld-link, no Windows SDK and no C runtime. The Win32 and
# COM headers and the system DLLs' import libraries are MinGW-w64's (Debian's
# mingw-w64-x86-64-dev), which lld-link takes as they are. The SDK's package then links
# DShowProxy.lib (the decorated names) and gives each plug-in an entry of its own that runs
# its static initialisers, so AddFactory from a static object works as with MinGW.
#   cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=PREFIX/lib/cmake/DShowProxy/clang-msvc-x86_64.cmake
# DSHOWPROXY_CLANG and DSHOWPROXY_LLD_LINK name the programs where they are not on PATH.
set(CMAKE_SYSTEM_NAME Windows)
# An optimised build unless the project is given a build type (CMake's own default for
# this compiler would be Debug).
if(NOT DEFINED CMAKE_BUILD_TYPE AND NOT DEFINED CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type (the toolchain's default: Release)")
endif()
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(DSHOWPROXY_CLANG "" CACHE FILEPATH "clang++ that targets x86_64-pc-windows-msvc")
set(DSHOWPROXY_LLD_LINK "" CACHE FILEPATH "lld-link")
set(DSHOWPROXY_MINGW_ROOT "/usr/x86_64-w64-mingw32" CACHE PATH
  "MinGW-w64's headers (include/) and import libraries (lib/)")
if(NOT DSHOWPROXY_CLANG)
  find_program(_dsp_clang NAMES clang++ clang++-16 clang++-15 clang++-14 NO_CACHE)
  set(DSHOWPROXY_CLANG "${_dsp_clang}" CACHE FILEPATH "" FORCE)
endif()
if(NOT DSHOWPROXY_LLD_LINK)
  find_program(_dsp_lld NAMES lld-link lld-link-16 lld-link-15 lld-link-14 NO_CACHE)
  set(DSHOWPROXY_LLD_LINK "${_dsp_lld}" CACHE FILEPATH "" FORCE)
endif()
if(NOT EXISTS "${DSHOWPROXY_CLANG}")
  message(FATAL_ERROR
    "clang-msvc-x86_64.cmake: no clang++ found (DSHOWPROXY_CLANG='${DSHOWPROXY_CLANG}'). "
    "Install clang and lld (apt-get install clang lld), or name the compiler with "
    "-DDSHOWPROXY_CLANG=/path/to/clang++, or build with mingw-w64-x86_64.cmake instead.")
endif()
if(NOT EXISTS "${DSHOWPROXY_LLD_LINK}")
  message(FATAL_ERROR
    "clang-msvc-x86_64.cmake: no lld-link found (DSHOWPROXY_LLD_LINK='${DSHOWPROXY_LLD_LINK}'). "
    "Install lld (apt-get install lld), or name the linker with "
    "-DDSHOWPROXY_LLD_LINK=/path/to/lld-link.")
endif()
if(NOT EXISTS "${DSHOWPROXY_MINGW_ROOT}/include/windows.h" OR
   NOT EXISTS "${DSHOWPROXY_MINGW_ROOT}/lib/libkernel32.a")
  message(FATAL_ERROR
    "clang-msvc-x86_64.cmake: no MinGW-w64 headers and import libraries in "
    "'${DSHOWPROXY_MINGW_ROOT}' (apt-get install mingw-w64-x86-64-dev, or give "
    "-DDSHOWPROXY_MINGW_ROOT=DIR holding include/windows.h and lib/libkernel32.a).")
endif()

set(CMAKE_C_COMPILER "${DSHOWPROXY_CLANG}")
set(CMAKE_CXX_COMPILER "${DSHOWPROXY_CLANG}")
set(CMAKE_C_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_CXX_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_LINKER "${DSHOWPROXY_LLD_LINK}")
# Without a C runtime nothing can link an executable for the compiler checks.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# MinGW's headers read the compiler through __GNUC__, which clang's Microsoft target leaves
# undefined unless told a GNU version. No C runtime: no exceptions, no RTTI, no security
# cookie, no stack probes (__chkstk lives in the runtime), no guards on function-local
# statics (their helpers live there too).
set(_dsp_flags "-fgnuc-version=4.2.1 -fms-extensions -fno-exceptions -fno-rtti")
string(APPEND _dsp_flags " -fno-threadsafe-statics")
string(APPEND _dsp_flags " -fno-stack-protector -mno-stack-arg-probe")
# The C++ headers a plug-in may use without a run time (new, cstddef, cstdint, cstring)
# are the SDK's own; the C and Win32 headers are MinGW's.
string(APPEND _dsp_flags " -isystem ${CMAKE_CURRENT_LIST_DIR}/plugin/include")
string(APPEND _dsp_flags " -isystem ${DSHOWPROXY_MINGW_ROOT}/include")
set(CMAKE_C_FLAGS_INIT "${_dsp_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_dsp_flags}")
set(_dsp_link "-fuse-ld=lld-link -nostdlib -Wl,/nodefaultlib")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_dsp_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_dsp_link}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_dsp_link}")
# The system DLLs a plug-in needs, through MinGW's import libraries; memset, memcpy and
# memmove (which the compiler may call) and memcmp come from ntdll.dll.
set(_dsp_libs)
foreach(_lib kernel32 user32 gdi32 advapi32 ole32 oleaut32 uuid strmiids ntdllcrt)
  string(APPEND _dsp_libs " \"${DSHOWPROXY_MINGW_ROOT}/lib/lib${_lib}.a\"")
endforeach()
set(CMAKE_C_STANDARD_LIBRARIES "${_dsp_libs}" CACHE STRING "" FORCE)
set(CMAKE_CXX_STANDARD_LIBRARIES "${_dsp_libs}" CACHE STRING "" FORCE)
set(DSHOWPROXY_NO_C_RUNTIME ON CACHE INTERNAL "")

set(CMAKE_FIND_ROOT_PATH "${DSHOWPROXY_MINGW_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
