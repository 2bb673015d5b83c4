# The link graph, written down for the test "links.every_include": every
# target of this tree with its sources, the folders of its own headers and
# its direct links (all, and those it hands on). link_graph_check.cmake reads
# it and holds it against the include lines. Included last, once every target
# exists.

function(link_graph_collect dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    link_graph_collect("${sub}" sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(link_graph_property target property out)
  get_target_property(value ${target} ${property})
  if(NOT value)
    set(value "")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(link_graph_write file)
  link_graph_collect("${PROJECT_SOURCE_DIR}" all)
  set(text "")
  set(kept "")
  foreach(target IN LISTS all)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    list(APPEND kept ${target})
    get_target_property(dir ${target} SOURCE_DIR)
    link_graph_property(${target} INTERFACE_INCLUDE_DIRECTORIES includes)
    link_graph_property(${target} INTERFACE_LINK_LIBRARIES public)
    # A PRIVATE link of a static library shows in its interface as LINK_ONLY.
    list(FILTER public EXCLUDE REGEX "^\\$<LINK_ONLY:")
    set(links "${public}")
    set(sources "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      link_graph_property(${target} LINK_LIBRARIES links)
      link_graph_property(${target} SOURCES sources)
    endif()
    string(APPEND text
      "set(${target}_type \"${type}\")\n"
      "set(${target}_dir \"${dir}\")\n"
      "set(${target}_sources \"${sources}\")\n"
      "set(${target}_includes \"${includes}\")\n"
      "set(${target}_links \"${links}\")\n"
      "set(${target}_public \"${public}\")\n")
  endforeach()
  string(PREPEND text "set(targets \"${kept}\")\n")
  file(GENERATE OUTPUT "${file}" CONTENT "${text}")
endfunction()

if(BUILD_TESTING)
  set(link_graph_file "${PROJECT_BINARY_DIR}/link_graph.txt")
  link_graph_write("${link_graph_file}")
  add_test(NAME links.every_include
           COMMAND ${CMAKE_COMMAND} -DGRAPH=${link_graph_file}
                   -P ${PROJECT_SOURCE_DIR}/link_graph_check.cmake)
endif()
