# check_layers.cmake - win16's units include only downwards: the kernel includes no GDI, USER
# or module header, GDI no USER or module header, USER no module header, and nothing
# includes the machine (win16/machine.*: Boot and Shutdown, over every DLL), which may
# include them all. A header cycle between them would tie every change of one to a rebuild
# and a review of the others, and would let the kernel's state depend on what USER happens
# to do.
#
#   cmake -DROOT=<source dir> -P check_layers.cmake
#
# Every #include of a file under ROOT/win16 is resolved as the compiler resolves it (beside
# the including file, then ROOT/win16, then ROOT/win16/include) and compared by layer. The
# public headers in win16/include/win16 belong to the layer that implements them: screen.h
# to GDI, input.h to USER, winsock.h to the modules, the others to the kernel. Prints every
# upward include and fails if there is one.
if(NOT ROOT)
  message(FATAL_ERROR "check_layers: give -DROOT=<source dir>")
endif()
get_filename_component(ROOT ${ROOT} REALPATH)
set(base ${ROOT}/win16)

# The layer of a file of win16, lowest first; empty if the file is not in win16.
function(layer_of path out)
  file(RELATIVE_PATH rel ${base} ${path})
  set(layer "")
  if(rel MATCHES "^kernel/")
    set(layer 0)
  elseif(rel MATCHES "^gdi/")
    set(layer 1)
  elseif(rel MATCHES "^user/")
    set(layer 2)
  elseif(rel MATCHES "^modules/")
    set(layer 3)
  elseif(rel MATCHES "^machine\\.[^/]+$")
    set(layer 4)
  elseif(rel MATCHES "^include/win16/screen\\.h$")
    set(layer 1)
  elseif(rel MATCHES "^include/win16/input\\.h$")
    set(layer 2)
  elseif(rel MATCHES "^include/win16/winsock\\.h$")
    set(layer 3)
  elseif(rel MATCHES "^include/win16/")
    set(layer 0)
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

set(names kernel gdi user modules machine)
file(GLOB_RECURSE files LIST_DIRECTORIES false ${base}/*.h ${base}/*.cpp)
if(NOT files)
  message(FATAL_ERROR "check_layers: no sources under ${base}")
endif()
set(faults 0)
foreach(file IN LISTS files)
  layer_of(${file} own)
  if(own STREQUAL "")
    continue()
  endif()
  get_filename_component(dir ${file} DIRECTORY)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" name "${line}")
    set(target "")
    foreach(candidate ${dir}/${name} ${base}/${name} ${base}/include/${name})
      if(EXISTS ${candidate} AND NOT IS_DIRECTORY ${candidate})
        get_filename_component(target ${candidate} REALPATH)
        break()
      endif()
    endforeach()
    if(target STREQUAL "")
      continue() # a system or generated header
    endif()
    layer_of(${target} theirs)
    if(NOT theirs STREQUAL "" AND theirs GREATER own)
      file(RELATIVE_PATH from ${ROOT} ${file})
      file(RELATIVE_PATH to ${ROOT} ${target})
      list(GET names ${own} lower)
      list(GET names ${theirs} upper)
      message("${from}: includes ${name} (${to}): ${lower} must not include ${upper}")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "check_layers: ${faults} upward include(s) in win16")
endif()
list(LENGTH files count)
message("check_layers: ${count} files of win16 include only downwards")
