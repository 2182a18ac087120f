# The API reference's own check: the public headers with one undocumented interface added
# must fail the Doxygen run, naming the item.
# cmake -DDOXYGEN=... -DDOXYFILE=... -DHEADERS=dir -DSCRATCH=dir -P UndocumentedItemFails.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/in ${SCRATCH}/out)
file(GLOB _headers ${HEADERS}/*.h)
file(COPY ${_headers} DESTINATION ${SCRATCH}/in)
file(WRITE ${SCRATCH}/in/Undocumented.h
  "/// @file Undocumented.h\n/// A header whose interface has no comment.\n#pragma once\n"
  "struct IUndocumentedControl\n{\n    virtual long Level() = 0;\n};\n")
file(WRITE ${SCRATCH}/Doxyfile
  "@INCLUDE = ${DOXYFILE}\nINPUT = ${SCRATCH}/in\nOUTPUT_DIRECTORY = ${SCRATCH}/out\n")
execute_process(COMMAND ${DOXYGEN} ${SCRATCH}/Doxyfile
  RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(_result EQUAL 0)
  message(FATAL_ERROR "an undocumented public interface did not fail the API reference")
endif()
if(NOT _err MATCHES "IUndocumentedControl is not documented")
  message(FATAL_ERROR "the failure does not name the undocumented item:\n${_err}")
endif()
message(STATUS "an undocumented interface fails the reference: ${_err}")
