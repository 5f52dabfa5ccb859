# Which parts of the source tree may include which. Run as a script,
#   cmake -DQUORVEL_SOURCE_DIR=<root of the tree> -P cmake/QuorvelIncludeRules.cmake
# it lists every include that breaks a rule and fails when there is one:
#   - engine/ includes nothing of presets/, controls/ or editor/;
#   - presets/ includes nothing of editor/, and the preset store (PresetManager, CurveLibrary)
#     nothing of controls/ either (the preset browser is a window part and draws with controls/);
#   - controls/ includes nothing of presets/ or editor/, and not the processor.
# A quoted include is found as the compiler finds it: beside the including file first, then in
# the include folders in the library's order (the root, engine, resources, presets, controls,
# editor); a name found in none of them (a system or generated header) breaks no rule.

cmake_minimum_required(VERSION 3.22)

set(root "${QUORVEL_SOURCE_DIR}")
if(NOT IS_DIRECTORY "${root}/engine")
    message(FATAL_ERROR "QUORVEL_SOURCE_DIR must name the root of the source tree (got '${root}')")
endif()
set(search_folders . engine resources presets controls editor)

# The top folder of the tree ("." for the root itself) in which `name`, included from a file in
# `from`, is found; "-" when it is found nowhere.
function(quorvel_find_include from name result)
    foreach(folder IN ITEMS "${from}" ${search_folders})
        set(path "${root}/${folder}/${name}")
        if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
            get_filename_component(found_dir "${path}" DIRECTORY)
            file(RELATIVE_PATH relative "${root}" "${found_dir}")
            string(REGEX REPLACE "/.*" "" top "${relative}")
            if(top STREQUAL "")
                set(top .)
            endif()
            set(${result} "${top}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${result} "-" PARENT_SCOPE)
endfunction()

# The folders a file may not include from, and a name it may not include.
function(quorvel_forbidden file folders_out names_out)
    file(RELATIVE_PATH relative "${root}" "${file}")
    get_filename_component(stem "${file}" NAME_WE)
    set(folders "")
    set(names "")
    if(relative MATCHES "^engine/")
        set(folders presets controls editor)
    elseif(relative MATCHES "^presets/")
        set(folders editor)
        if(stem STREQUAL "PresetManager" OR stem STREQUAL "CurveLibrary")
            list(APPEND folders controls)
        endif()
    elseif(relative MATCHES "^controls/")
        set(folders presets editor)
        set(names PluginProcessor.h)
    endif()
    set(${folders_out} "${folders}" PARENT_SCOPE)
    set(${names_out} "${names}" PARENT_SCOPE)
endfunction()

set(violations "")
file(GLOB_RECURSE sources LIST_DIRECTORIES false
    "${root}/engine/*" "${root}/presets/*" "${root}/controls/*")
list(SORT sources)
foreach(file IN LISTS sources)
    if(NOT file MATCHES "\\.(h|hpp|cpp|mm)$")
        continue()
    endif()
    quorvel_forbidden("${file}" forbidden_folders forbidden_names)
    file(RELATIVE_PATH relative "${root}" "${file}")
    get_filename_component(from_dir "${file}" DIRECTORY)
    file(RELATIVE_PATH from "${root}" "${from_dir}")

    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" name "${line}")
        get_filename_component(base "${name}" NAME)
        quorvel_find_include("${from}" "${name}" folder)
        if(folder IN_LIST forbidden_folders)
            string(APPEND violations "  ${relative} includes \"${name}\" from ${folder}/\n")
        elseif(base IN_LIST forbidden_names)
            string(APPEND violations "  ${relative} includes \"${name}\"\n")
        endif()
    endforeach()
endforeach()

if(violations)
    message(FATAL_ERROR "includes against the layering rules:\n${violations}")
endif()
message(STATUS "includes follow the layering rules")
