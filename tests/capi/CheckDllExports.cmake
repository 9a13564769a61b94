# Reads DibModule.dll as other toolchains see it (objdump -p): every function DibModuleC.h declares must be
# exported under its plain name (no leading underscore, no @N suffix), and the DLL must carry a version
# resource (type 16) whose strings give the project's version (read back with windres when it is there).
#   cmake -DOBJDUMP=... -DDLL=... -DHEADER=... -DVERSION=... [-DWINDRES=...] -P CheckDllExports.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var OBJDUMP DLL HEADER VERSION)
  if(NOT ${var})
    message(FATAL_ERROR "CheckDllExports: ${var} not given")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "CheckDllExports: ${OBJDUMP} -p ${DLL} failed (${status})")
endif()

# The export names: the lines "[  n] Name" after the "[Ordinal/Name Pointer] Table" heading.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
if(start LESS 0)
  message(FATAL_ERROR "CheckDllExports: ${DLL} has no export name table")
endif()
string(SUBSTRING "${dump}" ${start} -1 table)
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" rows "${table}")
set(exported "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${row}")
  list(APPEND exported "${name}")
endforeach()

file(READ ${HEADER} header)
string(REGEX MATCHALL "DIBMODULE_CALL [A-Za-z0-9_]+\\(" declared "${header}")
list(LENGTH declared count)
if(count LESS 10)
  message(FATAL_ERROR "CheckDllExports: only ${count} functions found in ${HEADER}")
endif()
set(missing "")
foreach(decl IN LISTS declared)
  string(REGEX REPLACE "DIBMODULE_CALL ([A-Za-z0-9_]+)\\(" "\\1" name "${decl}")
  if(NOT name IN_LIST exported)
    list(APPEND missing ${name})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "CheckDllExports: not exported under their plain names: ${missing}")
endif()
foreach(name IN LISTS exported)
  if(name MATCHES "^_?Dib.*@[0-9]+$" OR name MATCHES "^_Dib")
    message(FATAL_ERROR "CheckDllExports: decorated C name exported: ${name}")
  endif()
endforeach()

if(NOT dump MATCHES "The \\.rsrc Resource Directory section:[^\n]*\n[^\n]*\n[^\n]*Entry: ID: 0x0*10,")
  message(FATAL_ERROR "CheckDllExports: ${DLL} has no version resource")
endif()
if(WINDRES)
  execute_process(COMMAND ${WINDRES} -i ${DLL} -O rc OUTPUT_VARIABLE rc RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT rc MATCHES "VALUE \"FileVersion\", \"${VERSION}\""
     OR NOT rc MATCHES "VALUE \"ProductVersion\", \"${VERSION}\""
     OR NOT rc MATCHES "VALUE \"CompanyName\", \"The DibModule developers\""
     OR NOT rc MATCHES "VALUE \"LegalCopyright\", \"Copyright \\(c\\) 20[0-9][0-9] The DibModule developers\"")
    message(FATAL_ERROR "CheckDllExports: the version resource does not give ${VERSION}:\n${rc}")
  endif()
endif()
message(STATUS "CheckDllExports: ${count} C names exported undecorated; version resource ${VERSION}")
