# gen_exports.cmake - everything the build knows of QZWUTIL's exports, from one reading of
# platform/qzwutil.def.
#
# Each EXPORTS line names an export and its ordinal, and its comment gives the kinds of the
# result and of each parameter, with the parameter's name, as `qzw call --list` prints them:
#     GETKEYSTRINGQZW   @35  ; short(text key, buffer buffer, short size)
# A signature that does not fit on the line goes on in comment lines under it until its
# parentheses close. From that one reading this script writes:
#   - the loader's export table (OUTPUT_EXPORTS): {ordinal, name, address} in .def order;
#   - the call table of `qzw call` (OUTPUT_CALLS): the kinds and names of every export, with
#     a compile-time check that each declaration of include/qzwutil.h has the parameters,
#     the variadic tail and the C types that its kinds stand for;
#   - the linker version script of libqzwutil.so (OUTPUT_SCRIPT): the exports and the load
#     entry, nothing else.
# An unreadable line, an ordinal out of range or used twice, a name listed twice, or an
# unknown kind stops the build with the file and line.
#
# Included from CMakeLists.txt it defines qzw_generate_exports(); run as a script
# (cmake -DDEF_FILE=... -DOUTPUT_EXPORTS=... -DOUTPUT_CALLS=... -DOUTPUT_SCRIPT=... -P) it
# writes the three files.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(QZW_GEN_EXPORTS_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
  # Writes the three files, made again whenever the .def or this script changes.
  function(qzw_generate_exports def_file exports_out calls_out script_out)
    add_custom_command(OUTPUT ${exports_out} ${calls_out} ${script_out}
      COMMAND ${CMAKE_COMMAND} -DDEF_FILE=${def_file} -DOUTPUT_EXPORTS=${exports_out}
              -DOUTPUT_CALLS=${calls_out} -DOUTPUT_SCRIPT=${script_out}
              -P ${QZW_GEN_EXPORTS_SCRIPT}
      DEPENDS ${def_file} ${QZW_GEN_EXPORTS_SCRIPT}
      COMMENT "Generating the export tables from ${def_file}"
      VERBATIM)
  endfunction()
  return()
endif()

# The kind words of the .def and the call table's kinds.
set(param_kinds
  "text=Text" "buffer=Buffer" "text-buffer=TextBuffer" "bytes=Bytes" "position=Position"
  "rect*=RectOut" "rect=Rect" "address*=AddressOut" "address=Address"
  "text-handle=HandleText" "short=Int16" "word=Uint16" "long=Int32" "dword=Uint32"
  "proc=Callback")
set(result_kinds
  "void=Void" "pointer=Pointer" "hostent=HostEntry" "address=Address" "short=Int16"
  "word=Uint16" "long=Int32" "dword=Uint32")

function(kind_of out word table where)
  foreach(entry IN LISTS ${table})
    string(FIND "${entry}" "=" eq)
    string(SUBSTRING "${entry}" 0 ${eq} key)
    if(key STREQUAL word)
      math(EXPR start "${eq} + 1")
      string(SUBSTRING "${entry}" ${start} -1 kind)
      set(${out} ${kind} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${where}: unknown kind '${word}'")
endfunction()

# Writes `text` to `file` unless the file already holds exactly that, so that an edit of a
# comment rebuilds nothing.
function(write_if_changed file text)
  if(EXISTS ${file})
    file(READ ${file} previous)
    if(previous STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()

# ---- The one reading of the .def ---------------------------------------------------------
file(READ ${DEF_FILE} text)
string(REPLACE "\r" "" text "${text}")
# ";" starts a comment in a .def, and is CMake's list separator: a stand-in for it first.
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(names)
set(in_exports FALSE)
set(line_number 0)
set(pending "")       # the export whose signature goes on
set(signature "")
set(pending_line 0)
foreach(line IN LISTS lines)
  math(EXPR line_number "${line_number} + 1")
  set(code "${line}")
  set(comment "")
  string(FIND "${line}" "<semicolon>" semicolon)
  if(semicolon GREATER -1)
    string(SUBSTRING "${line}" 0 ${semicolon} code)
    math(EXPR start "${semicolon} + 11")
    string(SUBSTRING "${line}" ${start} -1 comment)
  endif()
  if(pending)
    if(NOT code MATCHES "^[ \t]*$")
      message(FATAL_ERROR "${DEF_FILE}:${pending_line}: the signature of ${pending} does not close")
    endif()
    string(STRIP "${comment}" comment)
    string(APPEND signature " ${comment}")
    if(signature MATCHES "\\)[ \t]*$")
      set(signature_${pending} "${signature}")
      set(pending "")
    endif()
    continue()
  endif()
  if(code MATCHES "^[ \t]*$")
    continue()
  endif()
  # A statement starts in the first column; the EXPORTS lines under it are indented.
  if(NOT code MATCHES "^[ \t]")
    if(code MATCHES "^EXPORTS([ \t]|$)")
      set(in_exports TRUE)
    else()
      set(in_exports FALSE)
    endif()
    continue()
  endif()
  if(NOT in_exports)
    continue()
  endif()
  if(NOT code MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*@[ \t]*([0-9]+)[ \t]*$")
    message(FATAL_ERROR "${DEF_FILE}:${line_number}: unreadable EXPORTS line: ${line}")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(ordinal ${CMAKE_MATCH_2})
  if(ordinal LESS 1 OR ordinal GREATER 65535)
    message(FATAL_ERROR "${DEF_FILE}:${line_number}: ordinal ${ordinal} out of range")
  endif()
  if(DEFINED name_of_${ordinal})
    message(FATAL_ERROR "${DEF_FILE}:${line_number}: ordinal ${ordinal} of ${name} is that of "
                        "${name_of_${ordinal}}")
  endif()
  if(DEFINED ordinal_${name})
    message(FATAL_ERROR "${DEF_FILE}:${line_number}: ${name} listed twice")
  endif()
  set(name_of_${ordinal} ${name})
  set(ordinal_${name} ${ordinal})
  set(line_${name} ${line_number})
  list(APPEND names ${name})
  string(STRIP "${comment}" signature)
  if(NOT signature MATCHES "^[a-z*-]+\\(")
    message(FATAL_ERROR "${DEF_FILE}:${line_number}: ${name} has no signature "
                        "(; RESULT(KIND NAME, ...))")
  endif()
  if(signature MATCHES "\\)[ \t]*$")
    set(signature_${name} "${signature}")
  else()
    set(pending ${name})
    set(pending_line ${line_number})
  endif()
endforeach()
if(pending)
  message(FATAL_ERROR "${DEF_FILE}:${pending_line}: the signature of ${pending} does not close")
endif()

# ---- The tables ----------------------------------------------------------------------------
set(export_rows "")
set(call_rows "")
set(param_arrays "")
set(checks "")
set(script_names "")
set(count 0)
foreach(name IN LISTS names)
  set(where "${DEF_FILE}:${line_${name}}: ${name}")
  if(NOT signature_${name} MATCHES "^([a-z*-]+)\\((.*)\\)[ \t]*$")
    message(FATAL_ERROR "${where}: unreadable signature '${signature_${name}}'")
  endif()
  kind_of(result_kind "${CMAKE_MATCH_1}" result_kinds "${where}")
  string(REPLACE "," ";" param_list "${CMAKE_MATCH_2}")
  set(params "")
  set(param_count 0)
  set(variadic false)
  set(last_kind "")
  foreach(param IN LISTS param_list)
    string(STRIP "${param}" param)
    if(param STREQUAL "")
      continue()
    endif()
    if(variadic)
      message(FATAL_ERROR "${where}: a parameter after ...")
    endif()
    if(param STREQUAL "...")
      # The tail is read by a format: the parameter just before it (qzw call checks the
      # tail against it).
      if(NOT last_kind STREQUAL "Text")
        message(FATAL_ERROR "${where}: ... not after a text parameter (the format)")
      endif()
      set(variadic true)
      continue()
    endif()
    if(NOT param MATCHES "^([a-z*-]+)[ \t]+([A-Za-z_][A-Za-z0-9_]*)$")
      message(FATAL_ERROR "${where}: unreadable parameter '${param}' (KIND NAME)")
    endif()
    set(param_name ${CMAKE_MATCH_2})
    kind_of(param_kind "${CMAKE_MATCH_1}" param_kinds "${where}")
    set(last_kind ${param_kind})
    string(APPEND params "    {\"${param_name}\", Kind::${param_kind}},\n")
    math(EXPR param_count "${param_count} + 1")
  endforeach()
  if(param_count GREATER 0)
    string(APPEND param_arrays "constexpr Param k${name}Params[] = {\n${params}};\n")
    set(param_ref "k${name}Params")
  else()
    set(param_ref "nullptr")
  endif()
  string(APPEND export_rows
    "    {${ordinal_${name}}, \"${name}\", reinterpret_cast<FARPROC>(&${name})},\n")
  string(APPEND call_rows "    {\"${name}\", ${ordinal_${name}}, Kind::${result_kind}, ${param_ref}, "
                          "${param_count}, ${variadic}, &Invoke<decltype(&${name})>},\n")
  string(APPEND checks "static_assert(KindsFit<decltype(&${name})>(Kind::${result_kind}, "
                       "${param_ref}, ${param_count}, ${variadic}),\n"
                       "              \"${name}: the declaration in qzwutil.h differs from "
                       "qzwutil.def line ${line_${name}}\");\n")
  string(APPEND script_names "    ${name};\n")
  math(EXPR count "${count} + 1")
endforeach()

write_if_changed(${OUTPUT_EXPORTS} "// Generated from ${DEF_FILE} by cmake/gen_exports.cmake: do not edit.
#include <qzwutil.h>
#include <win16/world.h>

#include <cstddef>

// In .def order; a zero row ends the table, so that it is never empty.
extern const win16::BuiltinExport kQzwutilExports[] = {
${export_rows}    {0, nullptr, nullptr},
};
extern const std::size_t kQzwutilExportCount = ${count};
")

write_if_changed(${OUTPUT_CALLS} "// Generated from ${DEF_FILE} by cmake/gen_exports.cmake: do not edit.
#include \"tools/qzw/call_invoke.h\"

#include <qzwutil.h>

namespace qzw::call {
namespace {

${param_arrays}
// Every declaration of qzwutil.h against its line of the .def.
${checks}
} // namespace

// In .def order.
extern const Export kExports[] = {
${call_rows}};
extern const std::size_t kExportCount = sizeof kExports / sizeof kExports[0];

} // namespace qzw::call
")

# The version node is anonymous: the script decides what is global, and the symbols carry no
# version (the SONAME carries it).
write_if_changed(${OUTPUT_SCRIPT} "/* Generated from ${DEF_FILE} by cmake/gen_exports.cmake: do not edit.
   The symbols of libqzwutil.so: its exports and the load entry, nothing else. The
   registration with the platform's loader runs as the module is loaded (DT_INIT), which
   needs its address, not a dynamic symbol. */
{
  global:
    LibMain;
${script_names}  local:
    *;
};
")
