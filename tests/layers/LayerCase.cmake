# Runs the layer check over a planted tree for one case of LayerCases.cmake:
# cmake -DCASE=<name> -DWORK=<scratch folder> -DCHECK=<CheckLayers.cmake> -P LayerCase.cmake
cmake_minimum_required(VERSION 3.25)

# Two more arguments, when given, are the directive as the check reads and reports it
# (its comments dropped, its lines joined) and the number of the line it names.
macro(layer_case name tree spelled expected)
  if("${name}" STREQUAL "${CASE}")
    set(case_tree "${tree}")
    set(case_spelled "${spelled}")
    set(case_expected "${expected}")
    set(case_reported "")
    if(${ARGC} GREATER 5)
      set(case_reported "${ARGV4}")
      set(case_line "${ARGV5}")
    endif()
  endif()
endmacro()
include(${CMAKE_CURRENT_LIST_DIR}/LayerCases.cmake)
if(NOT DEFINED case_tree)
  message(FATAL_ERROR "No layer case named ${CASE}")
endif()

file(REMOVE_RECURSE ${WORK})
if(case_tree STREQUAL "app")
  set(root ${WORK}/application)
  set(probe pinnet/Probe.cpp)
  set(place ":2")
  file(WRITE ${WORK}/layers.cmake "set(layer_folders \"settings;pinnet;commands\")\n"
    "set(layer_rule_style folders)\n"
    "set(layer_uses_settings \"settings\")\n"
    "set(layer_uses_pinnet \"settings;pinnet\")\n"
    "set(layer_uses_commands \"settings;pinnet;commands\")\n"
    "set(layer_top_headers \"PinnetDelegate.h\")\n")
  foreach(header settings/Preferences.h pinnet/ImageView.h commands/MenuBar.h PinnetDelegate.h)
    file(WRITE ${root}/${header} "#pragma once\n")
  endforeach()
else()
  set(root ${WORK}/library)
  set(probe text/Probe.cpp)
  set(place "")
  file(WRITE ${WORK}/layers.cmake "set(layer_folders \"platform;text;images\")\n"
    "set(layer_uses_platform \"platform\")\n"
    "set(layer_uses_text \"platform;text\")\n"
    "set(layer_uses_images \"platform;text;images\")\n"
    "set(layer_out_of_bounds \"${WORK}/application\")\n")
  foreach(header platform/Url.h images/Image.h ../application/pinnet/ImageView.h)
    file(WRITE ${root}/${header} "#pragma once\n")
  endforeach()
endif()
string(REPLACE "@ROOT@" "${root}" case_spelled "${case_spelled}")
string(REPLACE "@WORK@" "${WORK}" case_expected "${case_expected}")
set(line "#include ${case_spelled}")
file(WRITE ${root}/${probe} "// A file of the layer below.\n${line}\n")
if(NOT case_reported STREQUAL "")
  set(line "${case_reported}")
  set(place ":${case_line}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -DLAYERS=${WORK}/layers.cmake -DROOT=${root} -DSTAMP=${WORK}/stamp
  -P ${CHECK} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(case_expected STREQUAL "ACCEPTED")
  if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/stamp)
    message(FATAL_ERROR "'${line}' in ${probe} was refused:\n${out}")
  endif()
else()
  # CMake wraps the lines of an error: compared with every run of white space as one space.
  set(wanted "${root}/${probe}${place}: ${line} (${case_expected})")
  string(REGEX REPLACE "[ \t\r\n]+" " " wanted "${wanted}")
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}")
  string(FIND "${flat}" "${wanted}" at)
  if(status EQUAL 0 OR EXISTS ${WORK}/stamp OR at LESS 0)
    message(FATAL_ERROR "'${line}' in ${probe}: wanted the refusal\n${wanted}\ngot (status ${status}):\n${out}")
  endif()
endif()
