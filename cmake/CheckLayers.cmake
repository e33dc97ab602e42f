# Fails when a library folder includes a header of a folder its target does not link:
# every folder sees the whole library/ include root, so without this a lower folder
# could reach up and the layers would only show at link time, if at all.
# Run by the build with -DLAYERS=<file written at configure time> -DROOT=<library/>.
# The application's folders are checked the same way (ROOT=<application/>); their
# LAYERS file also sets layer_top_headers, the headers at the top of ROOT itself, which
# every folder reaches by bare name ("PinnetDelegate.h") and none may include, and
# layer_rule_style=folders, which names the broken rule and the include's line number.
cmake_minimum_required(VERSION 3.25)
include(${LAYERS})
set(failures "")

# "<file>:<line number>" of the first line of <file> that reads exactly <line>.
function(line_place file line out)
  file(READ ${file} content)
  string(FIND "${content}" "${line}\n" at)
  if(at LESS 0)
    set(${out} "${file}" PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${content}" 0 ${at} before)
  string(REGEX MATCHALL "\n" breaks "${before}")
  list(LENGTH breaks count)
  math(EXPR number "${count} + 1")
  set(${out} "${file}:${number}" PARENT_SCOPE)
endfunction()

foreach(folder ${layer_folders})
  file(GLOB files ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z-]+/")
    foreach(line ${lines})
      string(REGEX MATCH "\"(.*)/[^/]+\"" _ "${line}")
      set(used ${CMAKE_MATCH_1})
      if(used IN_LIST layer_folders AND NOT used IN_LIST layer_uses_${folder})
        if(layer_rule_style STREQUAL "folders")
          line_place(${file} "${line}" place)
          list(APPEND failures "${place}: ${line} (${folder}/ may not include ${used}/)")
        else()
          list(APPEND failures "${file}: ${line} (the ${folder} target does not link ${used})")
        endif()
      endif()
    endforeach()
    if(layer_top_headers)
      # A bare name is found beside the including file first, so only a name the folder
      # does not hold itself reaches the top.
      file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^/\"]+\"")
      foreach(line ${lines})
        string(REGEX MATCH "\"([^/\"]+)\"" _ "${line}")
        set(name ${CMAKE_MATCH_1})
        if(name IN_LIST layer_top_headers AND NOT EXISTS ${ROOT}/${folder}/${name})
          line_place(${file} "${line}" place)
          list(APPEND failures "${place}: ${line} (${folder}/ may not include ${name}, a header of the top)")
        endif()
      endforeach()
    endif()
  endforeach()
endforeach()
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "Headers of a higher folder:\n${text}")
endif()
file(TOUCH ${STAMP})
