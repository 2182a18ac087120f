# The public header set, defined once: the fence below, the header tests and the SDK test
# all take it from here. A header joins the set by being added to this list.
set(DSHOWPROXY_PUBLIC_HEADER_ROOTS
  ${PROJECT_SOURCE_DIR}/manager/ActiveMovieManager.h
  ${PROJECT_SOURCE_DIR}/manager/PlugInBases.h)

# dshowproxy_public_headers(OUT_DIR ROOT_HEADER...)
#
# Copies every root header and every header it includes with #include "..." (found
# beside the including header, recursively) flat into OUT_DIR, and removes anything
# else found there. A quoted include that is not beside its header would reach outside
# the public set, and stops the configuration. The copies are remade whenever a source
# header changes, because configure_file records each one as a configure dependency.
function(dshowproxy_public_headers out_dir)
  set(pending ${ARGN})
  set(done)
  set(names)
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST done)
      continue()
    endif()
    list(APPEND done ${header})
    get_filename_component(name ${header} NAME)
    if(name IN_LIST names)
      message(FATAL_ERROR "public headers: two headers named ${name}")
    endif()
    list(APPEND names ${name})
    get_filename_component(dir ${header} DIRECTORY)
    file(STRINGS ${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      if(NOT EXISTS ${dir}/${included} OR included MATCHES "[/\\\\]")
        message(FATAL_ERROR
          "public header ${header} includes \"${included}\", which is not a header beside it")
      endif()
      list(APPEND pending ${dir}/${included})
    endforeach()
    configure_file(${header} ${out_dir}/${name} COPYONLY)
  endwhile()
  file(GLOB present RELATIVE ${out_dir} ${out_dir}/*)
  foreach(name IN LISTS present)
    if(NOT name IN_LIST names)
      file(REMOVE ${out_dir}/${name})
    endif()
  endforeach()
  list(TRANSFORM names PREPEND ${out_dir}/)
  set(DSHOWPROXY_PUBLIC_HEADERS ${names} PARENT_SCOPE)
endfunction()

# The fence: plug-ins see one folder holding the public set, copied from the source tree.
# Nothing else of manager/, the registry, the base classes or the wrappers is reachable
# through it. Sets DSHOWPROXY_PUBLIC_INCLUDE_DIR, and DSHOWPROXY_PUBLIC_HEADERS (the
# copies, roots and what they include).
set(DSHOWPROXY_PUBLIC_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include/dshowproxy)
dshowproxy_public_headers(${DSHOWPROXY_PUBLIC_INCLUDE_DIR} ${DSHOWPROXY_PUBLIC_HEADER_ROOTS})
