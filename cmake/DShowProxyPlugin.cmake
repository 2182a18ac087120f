# dshowproxy_add_plugin(NAME SOURCES src... [LIBS lib...])
#
# Builds the plug-in DLL NAME.dll from the author's sources (factories, processors,
# pages and the code that hands the factories to CActiveMovieManager::AddFactory while
# the DLL loads). The DLL links to DShowProxy.dll and exports DllGetClassObject,
# DllCanUnloadNow, DllRegisterServer and DllUnregisterServer, each forwarded to the
# matching CActiveMovieManager member, and a copy of DShowProxy.dll is put beside it
# after every build (COM loads the plug-in from its folder and finds the library there).
# With MinGW the C and C++ runtimes are linked in statically; on the Microsoft ABI
# without a C runtime (clang-msvc-x86_64.cmake) the DLL gets the SDK's own entry, which
# runs its static initialisers. Either way the DLL needs nothing but DShowProxy.dll and
# the system's own DLLs. The SDK's package makes Release the build type of a project that
# names none.
set(DSHOWPROXY_PLUGIN_DIR ${CMAKE_CURRENT_LIST_DIR}/plugin CACHE INTERNAL "")

function(dshowproxy_add_plugin name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT P_SOURCES)
    message(FATAL_ERROR "dshowproxy_add_plugin(${name}): no SOURCES")
  endif()
  add_library(${name} SHARED ${P_SOURCES}
    ${DSHOWPROXY_PLUGIN_DIR}/PlugInEntry.cpp ${DSHOWPROXY_PLUGIN_DIR}/PlugIn.def)
  target_link_libraries(${name} PRIVATE DShowProxy::DShowProxy ${P_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LINK_DEPENDS ${DSHOWPROXY_PLUGIN_DIR}/PlugIn.def)
  if(MINGW)
    # libgcc, libstdc++ and winpthread into the DLL.
    target_link_options(${name} PRIVATE -static)
  elseif(DSHOWPROXY_NO_C_RUNTIME)
    target_sources(${name} PRIVATE ${DSHOWPROXY_PLUGIN_DIR}/PlugInStartup.cpp)
    target_link_options(${name} PRIVATE "LINKER:/entry:DShowProxyPlugInEntry")
  elseif(MSVC)
    set_target_properties(${name} PROPERTIES
      MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:DShowProxy::DShowProxy>
      $<TARGET_FILE_DIR:${name}>
    VERBATIM)
endfunction()
