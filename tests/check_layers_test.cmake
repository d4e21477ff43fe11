# check_layers_test.cmake - the layer check on small trees: a clean one passes, and each
# kind of upward include (a private header, a public header, a relative path, a public
# header including a higher one, any layer including the machine) fails with a message
# naming the file and what it includes.
#
#   cmake -DCHECK=<check_layers.cmake> -DWORK=<scratch dir> -P check_layers_test.cmake
if(NOT CHECK OR NOT WORK)
  message(FATAL_ERROR "give -DCHECK=<check_layers.cmake> -DWORK=<scratch dir>")
endif()

# A tree every layer of which includes only downwards.
function(write_clean_tree root)
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/win16/include/win16/win16.h "#pragma once\n#include <cstdint>\n")
  file(WRITE ${root}/win16/include/win16/world.h "#include <win16/win16.h>\n")
  file(WRITE ${root}/win16/include/win16/screen.h "#include <win16/win16.h>\n")
  file(WRITE ${root}/win16/include/win16/input.h "#include <win16/screen.h>\n")
  file(WRITE ${root}/win16/include/win16/winsock.h "#include <win16/input.h>\n")
  file(WRITE ${root}/win16/kernel/charset.h "#include <win16/win16.h>\n")
  file(WRITE ${root}/win16/kernel/profile_parser.h "#include \"charset.h\"\n")
  file(WRITE ${root}/win16/kernel/profile.cpp
    "#include \"kernel/profile_parser.h\"\n#include <win16/world.h>\n#include <string>\n")
  file(WRITE ${root}/win16/gdi/gdi.h "#include \"kernel/charset.h\"\n#include <win16/screen.h>\n")
  file(WRITE ${root}/win16/gdi/font.cpp "#include \"gdi/gdi.h\"\n#include \"generated.h\"\n")
  file(WRITE ${root}/win16/user/user.h "#include \"gdi/gdi.h\"\n#include <win16/input.h>\n")
  file(WRITE ${root}/win16/user/lstr.cpp "#include \"user/user.h\"\n  #  include \"kernel/charset.h\"\n")
  file(WRITE ${root}/win16/modules/winsock/winsock.cpp
    "#include \"user/user.h\"\n#include <win16/winsock.h>\n")
  file(WRITE ${root}/win16/machine.h "#include <win16/world.h>\n")
  file(WRITE ${root}/win16/machine.cpp
    "#include \"machine.h\"\n#include \"kernel/profile_parser.h\"\n#include \"gdi/gdi.h\"\n"
    "#include \"user/user.h\"\n#include <win16/winsock.h>\n")
endfunction()

function(run_check root result output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CHECK}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

set(failures 0)
set(root ${WORK}/clean)
write_clean_tree(${root})
run_check(${root} code out)
if(NOT code EQUAL 0)
  message("clean tree: refused:\n${out}")
  math(EXPR failures "${failures} + 1")
endif()

# Each case: the file to write into a clean tree, its text, the message expected.
set(cases
  "win16/kernel/profile.cpp|#include \"user/user.h\"\n|win16/kernel/profile.cpp: includes user/user.h (win16/user/user.h): kernel must not include user"
  "win16/kernel/file.cpp|#include \"gdi/gdi.h\"\n|kernel must not include gdi"
  "win16/gdi/font.cpp|#include <win16/input.h>\n|win16/gdi/font.cpp: includes win16/input.h (win16/include/win16/input.h): gdi must not include user"
  "win16/kernel/profile_parser.h|#include \"../user/user.h\"\n|kernel must not include user"
  "win16/include/win16/world.h|#include <win16/screen.h>\n|win16/include/win16/world.h: includes win16/screen.h"
  "win16/user/lstr.cpp|#include <win16/winsock.h>\n|user must not include modules"
  "win16/gdi/gdi.h|  # include \"user/user.h\"\n|win16/gdi/gdi.h: includes user/user.h"
  "win16/kernel/task.cpp|#include \"machine.h\"\n|win16/kernel/task.cpp: includes machine.h (win16/machine.h): kernel must not include machine"
  "win16/modules/winsock/winsock.cpp|#include \"../../machine.h\"\n|modules must not include machine"
  "win16/user/lstr.cpp|#include \"machine.h\"\n|user must not include machine")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 text)
  list(GET parts 2 expected)
  string(REPLACE "\\n" "\n" text "${text}")
  set(root ${WORK}/upward)
  write_clean_tree(${root})
  file(APPEND ${root}/${file} "${text}")
  run_check(${root} code out)
  string(FIND "${out}" "${expected}" at)
  if(code EQUAL 0 OR at EQUAL -1)
    message("${file} with ${text}: expected a refusal saying \"${expected}\", got (${code}):\n${out}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) of the layer check went wrong")
endif()
