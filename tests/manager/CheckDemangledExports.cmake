# Demangles every Microsoft-decorated export of DShowProxy.dll with llvm-undname and
# compares the result with the functions the library promises, by their demangled names.
# cmake -DDLL=... -DREADOBJ=llvm-readobj -DUNDNAME=llvm-undname -P CheckDemangledExports.cmake
set(expected
  "public: class CActiveMovieManager & CActiveMovieManager::operator=(class CActiveMovieManager const &)"
  "public: static long CActiveMovieManager::AddFactory(struct IInPlaceFactory *)"
  "public: static long CActiveMovieManager::AddFactory(struct IBufToBufFactory *)"
  "public: static long CActiveMovieManager::AddFactory(struct IAsyncFactory *)"
  "public: static long CActiveMovieManager::AddFactory(struct ISynthFactory *)"
  "public: static long CActiveMovieManager::AddFactory(struct IPropPageFactory *)"
  "public: static long CActiveMovieManager::GetClassObject(struct _GUID const &, struct _GUID const &, void * *)"
  "public: static long CActiveMovieManager::CanUnloadNow(void)"
  "public: static long CActiveMovieManager::RegisterServer(struct HINSTANCE__ *)"
  "public: static long CActiveMovieManager::UnregisterServer(void)"
  "public: static long CAsyncOutput::GetDeliveryBuffer(class CTransformOutputPin *, struct IMediaSample * *, __int64 *, __int64 *, unsigned long)"
  "public: static long CAsyncOutput::Deliver(class CTransformOutputPin *, struct IMediaSample *)"
  "public: static long CAsyncOutput::DeliverEndOfStream(class CTransformOutputPin *)"
  "public: static long CAsyncOutput::DeliverBeginFlush(class CTransformOutputPin *)"
  "public: static long CAsyncOutput::DeliverEndFlush(class CTransformOutputPin *)"
  "public: static long CAsyncOutput::DeliverNewSegment(class CTransformOutputPin *, __int64, __int64, double)"
  "public: static long CActiveMovieManager::EnumClasses(long, struct _GUID const * *, wchar_t const * *, long *)")

# The two spellings differ only in spacing and in the calling convention, which the
# x64 decoration records but the promised names leave out.
function(normalise out text)
  string(REPLACE "__cdecl " "" text "${text}")
  string(REPLACE " " "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${READOBJ} --coff-exports ${DLL}
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${READOBJ} failed on ${DLL}")
endif()
string(REGEX MATCHALL "Name: \\?[^\n]*" lines "${listing}")
set(decorated)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^Name: " "" name "${line}")
  list(APPEND decorated "${name}")
endforeach()

set(actual)
foreach(name IN LISTS decorated)
  execute_process(COMMAND ${UNDNAME} "${name}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  string(REGEX MATCHALL "[^\n]+" outLines "${out}")
  list(GET outLines -1 demangled)
  if(NOT rc EQUAL 0 OR demangled STREQUAL name)
    message(SEND_ERROR "llvm-undname cannot demangle ${name}")
  endif()
  normalise(n "${demangled}")
  list(APPEND actual "${n}")
  message(STATUS "${name} -> ${demangled}")
endforeach()

set(wanted)
foreach(e IN LISTS expected)
  normalise(n "${e}")
  list(APPEND wanted "${n}")
endforeach()
list(SORT actual)
list(SORT wanted)
if(NOT actual STREQUAL wanted)
  list(REMOVE_ITEM wanted ${actual})
  message(FATAL_ERROR "demangled exports differ; missing: ${wanted}\nfound: ${actual}")
endif()
list(LENGTH actual count)
message(STATUS "${count} decorated exports match")
