# Fails when a library folder includes a header of a folder its target does not link:
# every folder sees the whole library/ include root, so without this a lower folder
# could reach up and the layers would only show at link time, if at all.
# Run by the build with -DLAYERS=<file written at configure time> -DROOT=<library/>.
# The application's folders are checked the same way (ROOT=<application/>); their
# LAYERS file also sets layer_top_headers, the headers at the top of ROOT itself, which
# no folder may include, and layer_rule_style=folders, which names the broken rule and
# the include's line number. A LAYERS file may set layer_out_of_bounds, folders outside
# ROOT whose files no folder may include (the application's, for the library).
#
# Each include is judged by the file the compiler would take, however it is spelled
# ("../x/A.h", <x/A.h>, "./x/A.h", "y/../x/A.h", a path from /): a quoted name is looked
# for beside the including file, then in ROOT; an angled one in ROOT. An include that
# names no file there (Qt's, the system's) is not judged. Directives are read as the
# compiler reads them: comments (outside string and character literals) stand for a
# space and a backslash at a line's end joins the next line, so no comment or line
# break inside a directive hides it.
cmake_minimum_required(VERSION 3.25)
include(${LAYERS})
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
string(LENGTH "${ROOT}/" root_length)
set(failures "")

# "<file>:<line number>" of the first line of <file> that reads exactly <line>, else
# of the first that holds <name> (a directive with a comment in it or cut over lines).
function(line_place file line name out)
  file(READ ${file} content)
  string(FIND "${content}" "${line}\n" at)
  if(at LESS 0)
    string(FIND "${content}" "${name}" at)
  endif()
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

# The file <spelled> names, looked for in each folder after <out> in turn; empty when
# it names none. "." and ".." are taken a step at a time, each from a folder that
# exists, as the system takes them ("nothing/../A.h" names no file).
function(resolve_include spelled out)
  set(${out} "" PARENT_SCOPE)
  set(bases ${ARGN})
  if(IS_ABSOLUTE "${spelled}")
    set(bases "/")
  endif()
  foreach(base IN LISTS bases)
    if(NOT spelled MATCHES "(^|/)\\.\\.?(/|$)")
      set(path "${base}/${spelled}")
    else()
      set(path "${base}")
      string(REPLACE "/" ";" steps "${spelled}")
      foreach(step ${steps})
        if(step STREQUAL "." OR step STREQUAL "..")
          if(NOT IS_DIRECTORY "${path}/")
            set(path "")
            break()
          endif()
          if(step STREQUAL "..")
            cmake_path(GET path PARENT_PATH path)
          endif()
        else()
          set(path "${path}/${step}")
        endif()
      endforeach()
    endif()
    if(NOT path STREQUAL "" AND EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
      string(REGEX REPLACE "^/+" "/" path "${path}")
      cmake_path(NORMAL_PATH path)
      set(${out} "${path}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# The lines of <file> that are include directives, as the compiler sees them.
function(include_directives file out)
  file(READ ${file} content)
  # Semicolons would split the lists below.
  string(REPLACE ";" "" content "${content}")
  if(content MATCHES "/[*/]")
    # Cut into literals (an angled header name among them: it holds no comment),
    # comments and the rest; the comments are dropped, so that "/*" in a string starts
    # none. Literals end on their line.
    string(REGEX MATCHALL
      "\"([^\"\\\n]|\\\\.)*\"|'([^'\\\n]|\\\\.)*'|#[ \t]*include[ \t]*<[^>\n]*>|/\\*([^*]|\\*+[^*/])*\\*+/|//[^\n]*|[^\"'/#]+|."
      pieces "${content}")
    list(FILTER pieces EXCLUDE REGEX "^/[*/]")
    list(JOIN pieces "" content)
  endif()
  string(REPLACE "\\\n" "" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  list(FILTER lines INCLUDE REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

foreach(folder ${layer_folders})
  file(GLOB files ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(file ${files})
    include_directives(${file} lines)
    foreach(line ${lines})
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(bases "${ROOT}/${folder}" "${ROOT}")
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
        set(bases "${ROOT}")
      else()
        continue()
      endif()
      set(spelled "${CMAKE_MATCH_1}")
      # Most names hold no "." or ".." step and are looked up here: the check runs in
      # every build.
      if(spelled MATCHES "(^|/)\\.\\.?(/|$)|^/|//")
        resolve_include("${spelled}" target ${bases})
      else()
        set(target "")
        foreach(base ${bases})
          if(EXISTS "${base}/${spelled}" AND NOT IS_DIRECTORY "${base}/${spelled}")
            set(target "${base}/${spelled}")
            break()
          endif()
        endforeach()
      endif()
      if(target STREQUAL "")
        continue()
      endif()

      string(FIND "${target}" "${ROOT}/" at)
      if(NOT at EQUAL 0)
        foreach(bound ${layer_out_of_bounds})
          string(FIND "${target}" "${bound}/" at)
          if(at EQUAL 0)
            if(layer_rule_style STREQUAL "folders")
              line_place(${file} "${line}" "${spelled}" place)
              list(APPEND failures "${place}: ${line} (${folder}/ may not include ${target})")
            else()
              list(APPEND failures "${file}: ${line} (the ${folder} target may not include ${target})")
            endif()
          endif()
        endforeach()
        continue()
      endif()
      string(SUBSTRING "${target}" ${root_length} -1 relative)
      cmake_path(GET relative PARENT_PATH used)

      if(used STREQUAL "")
        if(relative IN_LIST layer_top_headers)
          line_place(${file} "${line}" "${spelled}" place)
          list(APPEND failures "${place}: ${line} (${folder}/ may not include ${relative}, a header of the top)")
        endif()
        continue()
      endif()
      # A file in a folder below a layer's folder belongs to that layer.
      while(NOT used STREQUAL "" AND NOT used IN_LIST layer_folders)
        cmake_path(GET used PARENT_PATH used)
      endwhile()
      if(NOT used STREQUAL "" AND NOT used IN_LIST layer_uses_${folder})
        if(layer_rule_style STREQUAL "folders")
          line_place(${file} "${line}" "${spelled}" place)
          list(APPEND failures "${place}: ${line} (${folder}/ may not include ${used}/)")
        else()
          list(APPEND failures "${file}: ${line} (the ${folder} target does not link ${used})")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "Headers of a higher folder:\n${text}")
endif()
file(TOUCH ${STAMP})
