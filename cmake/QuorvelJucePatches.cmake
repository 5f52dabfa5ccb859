# Parts of JUCE built from copies with a patch of cmake/patches applied, made at each configure in
# the build folder; the JUCE source itself is never changed. A JUCE that a patch no longer fits
# exactly stops the configure.
#
# juce-core-utf8-strings.patch: a juce::String made from a C string with no length was sized by the
# characters JUCE's lenient decoder found and filled by copying the bytes, so text that is not UTF-8
# (a folder entry, $HOME, the current folder, as JUCE's file browser and the Standalone read them)
# wrote past its block. The patched constructor copies each well-formed sequence and writes U+FFFD
# for each byte that starts none, by the rule engine/OutsideText reads names with
# (engine/Utf8Sequence.h), and sizes the block by what it writes. Every target that compiles
# juce_core (the library, and the host test with its own JUCE) builds the patched copy.
#
# juce-lv2-state-size.patch: the LV2 wrapper keeps the state in the host's project as
# "<size>.<base64>" and, on restore, sized a memory block by that prefix before the plug-in saw
# anything: a project whose prefix says -1 or 4000000000 ended the host with std::bad_alloc. The
# patch hands the text to qv::decodeLv2StateText (engine/Lv2State.h), which refuses a prefix that
# is not a plain number within the state limit.

# quorvel_copy_patched_juce(PATCH WORK FILE...): each FILE (a path below JUCE's modules folder)
# copied to WORK/FILE, and the patch cmake/patches/PATCH applied to the copies.
function(quorvel_copy_patched_juce patch work)
    set(patch_file "${PROJECT_SOURCE_DIR}/cmake/patches/${patch}")
    find_program(QUORVEL_PATCH_PROGRAM patch)
    if(NOT QUORVEL_PATCH_PROGRAM)
        message(FATAL_ERROR "JUCE's patched parts need the patch program to build (apt-get install patch)")
    endif()

    # Patched in a scratch folder, then copied only where it differs, so a configure does not make
    # the copies compile again.
    file(REMOVE_RECURSE "${work}/scratch")
    foreach(file IN LISTS ARGN)
        configure_file("${JUCE_MODULES_DIR}/${file}" "${work}/scratch/${file}" COPYONLY)
    endforeach()
    execute_process(
        COMMAND "${QUORVEL_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch --reject-file=- -p1
                -d "${work}/scratch" -i "${patch_file}"
        RESULT_VARIABLE failed
        OUTPUT_VARIABLE said
        ERROR_VARIABLE said)
    if(failed)
        message(FATAL_ERROR "${patch_file} does not apply to JUCE in ${JUCE_MODULES_DIR}:\n${said}"
                            "Mend the patch for this JUCE (JUCE 7.0.5 is the one it was made for).")
    endif()
    foreach(file IN LISTS ARGN)
        configure_file("${work}/scratch/${file}" "${work}/${file}" COPYONLY)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${JUCE_MODULES_DIR}/${file}")
    endforeach()
    file(REMOVE_RECURSE "${work}/scratch")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
endfunction()

# quorvel_replace_juce_source(TARGET FROM TO): JUCE's interface library TARGET builds TO in place
# of its source FROM, in every target that links it.
function(quorvel_replace_juce_source target from to)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    list(FIND sources "${from}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "JUCE's ${target} is not built from ${from}: mend cmake/patches for this JUCE")
    endif()
    list(REMOVE_AT sources ${at})
    list(INSERT sources ${at} "${to}")
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES ${sources})
endfunction()

# juce_core compiles as one file that includes the others by their paths from its own folder: the
# copy of that file finds the patched String beside it, and everything else in JUCE's folder.
function(quorvel_patch_juce_core)
    set(work "${CMAKE_BINARY_DIR}/juce-core")
    if(APPLE)
        set(unit juce_core/juce_core.mm) # includes juce_core.cpp from its own folder
    else()
        set(unit juce_core/juce_core.cpp)
    endif()
    quorvel_copy_patched_juce(juce-core-utf8-strings.patch "${work}"
                              juce_core/juce_core.cpp juce_core/juce_core.mm juce_core/text/juce_String.cpp)
    quorvel_replace_juce_source(juce_core "${JUCE_MODULES_DIR}/${unit}" "${work}/${unit}")
    set_property(GLOBAL PROPERTY QUORVEL_JUCE_CORE_UNIT "${work}/${unit}")
endfunction()

function(quorvel_patch_lv2_wrapper)
    set(work "${CMAKE_BINARY_DIR}/juce-lv2-wrapper")
    set(client juce_audio_plugin_client/LV2/juce_LV2_Client.cpp)
    quorvel_copy_patched_juce(juce-lv2-state-size.patch "${work}" ${client})
    # The wrapper's one source file is JUCE's LV2 client.
    quorvel_replace_juce_source(juce_audio_plugin_client_LV2
                                "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp"
                                "${work}/${client}")
    set_source_files_properties("${work}/${client}" PROPERTIES COMPILE_OPTIONS -w SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# quorvel_mark_juce_sources(): in the calling folder's targets, JUCE's module sources and the
# patched juce_core compile as JUCE's code (no warnings, no precompiled header of ours); the copy
# finds the rest of juce_core in JUCE's folder, and our rule for UTF-8 in engine/.
# (Needs QuorvelPrecompiledHeaders.cmake.)
function(quorvel_mark_juce_sources)
    get_property(core GLOBAL PROPERTY QUORVEL_JUCE_CORE_UNIT)
    set_source_files_properties(${QUORVEL_JUCE_SOURCES} PROPERTIES COMPILE_OPTIONS -w)
    set_source_files_properties("${core}" PROPERTIES COMPILE_OPTIONS
        "-w;-iquote;${JUCE_MODULES_DIR}/juce_core;-iquote;${PROJECT_SOURCE_DIR}/engine")
    quorvel_skip_precompiled_headers(${QUORVEL_JUCE_SOURCES} "${core}")
endfunction()
