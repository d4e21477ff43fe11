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
              ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/def_file.cmake
      COMMENT "Generating the export table from ${def_file}"
      VERBATIM)
    target_sources(${target} PRIVATE ${output})
  endfunction()
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/def_file.cmake)
qzw_read_def(${DEF_FILE})
set(rows "")
set(count 0)
foreach(name IN LISTS QZW_DEF_EXPORTS)
  string(APPEND rows "    {${QZW_DEF_ORDINAL_${name}}, \"${name}\", reinterpret_cast<FARPROC>(&${name})},\n")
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

qzw_write_if_changed(${OUTPUT} "${source}")
