# gen_call_table.cmake - the argument and result kinds of every QZWUTIL export, for
# `qzw call`, generated from include/qzwutil.h and platform/qzwutil.def.
#
# Included from CMakeLists.txt it defines qzw_generate_call_table(); run as a script
# (cmake -DHEADER=... -DDEF_FILE=... -DOUTPUT=... -P gen_call_table.cmake) it writes the
# table: one row per EXPORTS line of the .def, in .def order, with the kind of the result and
# of each parameter as the declaration in the header gives them. A .def export without a
# declaration, or a declared type that has no kind, stops the build.
#
# Kinds come from the declared C type, refined by the parameter's name where the type alone
# cannot tell (an LPSTR named buffer, destination, result or output is a byte buffer the
# routine fills; a DWORD named address is an IPv4 address), then by the explicit list
# below. The generated code checks each kind against the C type it stands for.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(QZW_GEN_CALL_TABLE_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
  # Writes the table to `output` (a source file), made again when either input changes.
  function(qzw_generate_call_table output header def_file)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DHEADER=${header} -DDEF_FILE=${def_file} -DOUTPUT=${output}
              -P ${QZW_GEN_CALL_TABLE_SCRIPT}
      DEPENDS ${header} ${def_file} ${QZW_GEN_CALL_TABLE_SCRIPT}
              ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/def_file.cmake
      COMMENT "Generating the call table from ${header}"
      VERBATIM)
  endfunction()
  return()
endif()

# EXPORT PARAMETER KIND: where type and name do not tell; PARAMETER "return" is the result.
set(overrides
  # Holds the list searched in, not room for an answer.
  "SEARCHFORITEMINBUFFERQZW buffer Text"
  # Holds the string appended to.
  "LSTRNCATQZW destination TextBuffer"
  # The host name travels in a global block: the caller passes the block's handle.
  "WRHOST hostName HandleText"
  "WRHOSTENT hostName HandleText"
  # Address results; a DWORD alone is a plain number.
  "WRHOST return Address"
  "GETMYIPADDR return Address"
  # The sockets library's host entry, not a string.
  "WRHOSTENT return HostEntry"
)

# ---- The .def: names and ordinals, in file order ------------------------------------------
include(${CMAKE_CURRENT_LIST_DIR}/def_file.cmake)
qzw_read_def(${DEF_FILE})
set(exports ${QZW_DEF_EXPORTS})

# ---- The header: one declaration per routine ------------------------------------------------
file(READ ${HEADER} header_text)
string(REGEX REPLACE "//[^\n]*" "" header_text "${header_text}")
string(REGEX REPLACE "[ \t\r\n]+" " " header_text "${header_text}")
string(REGEX MATCHALL
  "[A-Za-z_][A-Za-z0-9_]* ?\\*? (WINAPI|CDECL|CALLBACK) [A-Za-z_][A-Za-z0-9_]* ?\\([^)]*\\)"
  declarations "${header_text}")
foreach(declaration IN LISTS declarations)
  if(declaration MATCHES
     "^([A-Za-z_][A-Za-z0-9_]* ?\\*?) (WINAPI|CDECL|CALLBACK) ([A-Za-z_][A-Za-z0-9_]*) ?\\(([^)]*)\\)$")
    string(REPLACE " " "" result_type "${CMAKE_MATCH_1}")
    set(result_${CMAKE_MATCH_3} "${result_type}")
    # A parameter list never holds ";": commas become list separators.
    string(REPLACE "," ";" params_${CMAKE_MATCH_3} "${CMAKE_MATCH_4}")
    set(declared_${CMAKE_MATCH_3} TRUE)
  endif()
endforeach()

# The kind of a value of C type `type` named `name` (a parameter, or "return" for the result).
function(kind_of out routine type name)
  foreach(entry IN LISTS overrides)
    string(REPLACE " " ";" parts "${entry}")
    list(GET parts 0 o_routine)
    list(GET parts 1 o_name)
    list(GET parts 2 o_kind)
    if(o_routine STREQUAL routine AND o_name STREQUAL name)
      set(${out} ${o_kind} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  if(name STREQUAL "return")
    if(type STREQUAL "void")
      set(kind Void)
    elseif(type MATCHES "^(LPSTR|LPVOID)$")
      set(kind Pointer)
    endif()
  endif()
  if(DEFINED kind)
  elseif(type STREQUAL "LPSTR" AND name MATCHES "^(buffer|destination|result|output)$")
    set(kind Buffer)
  elseif(type STREQUAL "LPSTR" OR type STREQUAL "LPCSTR")
    set(kind Text)
  elseif(type STREQUAL "LPSTR*")
    set(kind Position)
  elseif(type STREQUAL "LPVOID")
    set(kind Buffer)
  elseif(type STREQUAL "LPCVOID")
    set(kind Bytes)
  elseif(type STREQUAL "LPRECT")
    set(kind RectOut)
  elseif(type STREQUAL "RECT")
    set(kind Rect)
  elseif(type STREQUAL "DWORD*" AND name STREQUAL "address")
    set(kind AddressOut)
  elseif(type STREQUAL "DWORD" AND name STREQUAL "address")
    set(kind Address)
  elseif(type MATCHES "^(SHORT|BOOL|HFILE)$")
    set(kind Int16)
  elseif(type MATCHES "^(WORD|UINT|WPARAM|HGLOBAL|HINSTANCE|HWND|HICON)$")
    set(kind Uint16)
  elseif(type MATCHES "^(LONG|LPARAM)$")
    set(kind Int32)
  elseif(type STREQUAL "DWORD")
    set(kind Uint32)
  elseif(type MATCHES "^(FARPROC|SortCompareProc|SortSwapProc)$")
    set(kind Callback)
  else()
    message(FATAL_ERROR "${HEADER}: ${routine}: no call kind for ${type} ${name}")
  endif()
  set(${out} ${kind} PARENT_SCOPE)
endfunction()

set(rows "")
set(param_arrays "")
foreach(name IN LISTS exports)
  if(NOT declared_${name})
    message(FATAL_ERROR "${HEADER}: no declaration of the export ${name} of ${DEF_FILE}")
  endif()
  kind_of(result_kind ${name} "${result_${name}}" return)
  set(params "")
  set(count 0)
  set(variadic false)
  foreach(param IN LISTS params_${name})
    string(STRIP "${param}" param)
    if(param STREQUAL "void" OR param STREQUAL "")
      continue()
    endif()
    if(param STREQUAL "...")
      set(variadic true)
      continue()
    endif()
    if(NOT param MATCHES "^(.*[^A-Za-z0-9_])([A-Za-z_][A-Za-z0-9_]*)$")
      message(FATAL_ERROR "${HEADER}: ${name}: unreadable parameter '${param}'")
    endif()
    string(REPLACE " " "" param_type "${CMAKE_MATCH_1}")
    set(param_name "${CMAKE_MATCH_2}")
    kind_of(param_kind ${name} "${param_type}" ${param_name})
    string(APPEND params "    {\"${param_name}\", Kind::${param_kind}},\n")
    math(EXPR count "${count} + 1")
  endforeach()
  if(count GREATER 0)
    string(APPEND param_arrays "constexpr Param k${name}Params[] = {\n${params}};\n")
    set(param_ref "k${name}Params")
  else()
    set(param_ref "nullptr")
  endif()
  string(APPEND rows "    {\"${name}\", ${QZW_DEF_ORDINAL_${name}}, Kind::${result_kind}, ${param_ref}, ${count}, "
                     "${variadic}, &Invoke<decltype(&${name})>},\n")
  string(APPEND checks "static_assert(KindsFit<decltype(&${name})>(Kind::${result_kind}, "
                       "${param_ref}, ${count}), \"${name}: a kind does not fit its C type\");\n")
endforeach()

set(source "// Generated from ${HEADER} and ${DEF_FILE} by cmake/gen_call_table.cmake: do not edit.
#include \"tools/qzw/call_invoke.h\"

#include <qzwutil.h>

namespace qzw::call {
namespace {

${param_arrays}
${checks}
} // namespace

// In .def order.
extern const Export kExports[] = {
${rows}};
extern const std::size_t kExportCount = sizeof kExports / sizeof kExports[0];

} // namespace qzw::call
")

qzw_write_if_changed(${OUTPUT} "${source}")
