# Fails when a source file outside src/platform/ includes an operating-system
# header, or when a file in one src/ folder includes from a folder its
# library may not use (ARCHITECTURE.md). The testbed (tools/testbed/) plays
# the player and the system around our programs, with the system's own
# headers: only the demo among the tools may include it.
#   cmake -DSOURCE_DIR=<repository> -P check_layout.cmake
set(os_headers
  "X11/" "unistd\\.h" "fcntl\\.h" "dlfcn\\.h" "signal\\.h" "poll\\.h" "sys/" "pthread\\.h"
  "spawn\\.h" "termios\\.h" "pwd\\.h" "dirent\\.h"
  "windows\\.h" "winrt/" "roapi\\.h" "winstring\\.h" "winbase\\.h" "winuser\\.h" "wingdi\\.h"
  "shellapi\\.h" "shlobj\\.h" "objbase\\.h" "combaseapi\\.h" "psapi\\.h" "tlhelp32\\.h" "io\\.h"
  "direct\\.h" "process\\.h" "conio\\.h" "activation\\.h" "inspectable\\.h")
list(JOIN os_headers "|" os_pattern)

# Who may include whom, folder by folder: the "May include:" line under each
# "### `room/`" heading of ARCHITECTURE.md, so the document cannot drift.
set(rooms base platform prices reading ui app)
file(STRINGS "${SOURCE_DIR}/ARCHITECTURE.md" architecture)
set(room "")
foreach(line IN LISTS architecture)
  if(line MATCHES "^### `([a-z0-9_]+)/`")
    set(room ${CMAKE_MATCH_1})
  elseif(room AND line MATCHES "^May include: (.*)")
    string(REGEX MATCHALL "`[a-z0-9_]+`" names "${CMAKE_MATCH_1}")
    list(TRANSFORM names REPLACE "`" "")
    set(allowed_${room} ${names})
    set(room "")
  endif()
endforeach()
foreach(room ${rooms})
  if(NOT DEFINED allowed_${room})
    message(FATAL_ERROR "Layout check: ARCHITECTURE.md has no \"May include:\" line for ${room}/")
  endif()
endforeach()

# The testbed's headers, by the names its users include them by.
file(GLOB_RECURSE testbed_headers "${SOURCE_DIR}/tools/testbed/*.h")
list(TRANSFORM testbed_headers REPLACE ".*/" "")
list(TRANSFORM testbed_headers REPLACE "\\." "\\\\.")
list(JOIN testbed_headers "|" testbed_pattern)
if(NOT testbed_pattern)
  message(FATAL_ERROR "Layout check: no headers in tools/testbed/")
endif()

set(failures "")
file(GLOB_RECURSE sources
  "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/tools/*.h" "${SOURCE_DIR}/tools/*.cpp")
foreach(file ${sources})
  file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${includes})
    if(NOT rel MATCHES "^(src/platform|tools/testbed)/" AND line MATCHES "<(${os_pattern})")
      string(APPEND failures "\n  ${rel}: operating-system header outside src/platform/ and tools/testbed/: ${line}")
    endif()
    if(NOT rel MATCHES "^tools/(testbed/|demo\\.cpp$)" AND line MATCHES "\"(${testbed_pattern})\"")
      string(APPEND failures "\n  ${rel}: the testbed outside the demo: ${line}")
    endif()
    if(rel MATCHES "^src/([a-z0-9_]+)/" )
      set(room ${CMAKE_MATCH_1})
      if(line MATCHES "\"([a-z0-9_]+)/[^\"]+\"")
        set(target ${CMAKE_MATCH_1})
        list(FIND rooms ${target} is_room)
        list(FIND allowed_${room} ${target} may)
        if(is_room GREATER -1 AND may EQUAL -1)
          string(APPEND failures "\n  ${rel}: ${room}/ may not include from ${target}/: ${line}")
        endif()
      endif()
      if(line MATCHES "\"\\.\\./")
        string(APPEND failures "\n  ${rel}: include by a relative path: ${line}")
      endif()
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Layout check failed:${failures}")
endif()
message(STATUS "Layout check: ${CMAKE_CURRENT_LIST_FILE} passed over the sources")
