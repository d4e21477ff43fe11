# gen_exports.cmake - QZWUTIL's export table, generated from platform/qzwutil.def.
#
# Included from CMakeLists.txt it defines qzw_generate_exports(); run as a script
# (cmake -DDEF_FILE=... -DOUTPUT=... -P gen_exports.cmake) it writes the table: one
# {ordinal, name, address} row for every EXPORTS line, so the .def stays the one source of
# the ordinals and the loader's GetProcAddress serves exactly what it lists.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(QZW_GEN_EXPORTS_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
  # Adds the generated table to `target`; it is made again whenever the .def changes.
  function(qzw_generate_exports target def_file)
    set(output ${CMAKE_BINARY_DIR}/generated/qzwutil_exports.cpp)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DDEF_FILE=${def_file} -DOUTPUT=${output}
              -P ${QZW_GEN_EXPORTS_SCRIPT}
      DEPENDS ${def_file} ${QZW_GEN_EXPORTS_SCRIPT}
      COMMENT "Generating the export table from ${def_file}"
      VERBATIM)
    target_sources(${target} PRIVATE ${output})
  endfunction()
  return()
endif()

file(READ ${DEF_FILE} text)
# ";" starts a comment in a .def, and is CMake's list separator: drop comments first.
string(REGEX REPLACE ";[^\n]*" "" text "${text}")
string(REPLACE "\r" "" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(rows "")
set(count 0)
set(in_exports FALSE)
set(line_number 0)
foreach(line IN LISTS lines)
  math(EXPR line_number "${line_number} + 1")
  if(line MATCHES "^[ \t]*$")
    continue()
  endif()
  # A statement starts in the first column; the EXPORTS lines under it are indented.
  if(NOT line MATCHES "^[ \t]")
    if(line MATCHES "^EXPORTS([ \t]|$)")
      set(in_exports TRUE)
    else()
      set(in_exports FALSE)
    endif()
    continue()
  endif()
  if(NOT in_exports)
    continue()
  endif()
  if(NOT line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*@[ \t]*([0-9]+)([ \t].*)?$")
    message(FATAL_ERROR "${DEF_FILE}:${line_number}: unreadable EXPORTS line: ${line}")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(ordinal ${CMAKE_MATCH_2})
  if(ordinal LESS 1 OR ordinal GREATER 65535)
    message(FATAL_ERROR "${DEF_FILE}:${line_number}: ordinal ${ordinal} out of range")
  endif()
  string(APPEND rows "    {${ordinal}, \"${name}\", reinterpret_cast<FARPROC>(&${name})},\n")
  math(EXPR count "${count} + 1")
endforeach()

set(source "// Generated from ${DEF_FILE} by cmake/gen_exports.cmake: do not edit.
#include <qzwutil.h>
#include <win16/world.h>

#include <cstddef>

// In .def order; a zero row ends the table, so that it is never empty.
extern const win16::BuiltinExport kQzwutilExports[] = {
${rows}    {0, nullptr, nullptr},
};
extern const std::size_t kQzwutilExportCount = ${count};
")

# Rewritten only when it changes, so that an edit of a comment in the .def rebuilds nothing.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} previous)
  if(previous STREQUAL source)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${source}")
