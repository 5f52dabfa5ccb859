# JUCE's LV2 wrapper, built from a copy with cmake/patches/juce-lv2-state-size.patch applied.
#
# The wrapper keeps the state in the host's project as "<size>.<base64>" and, on restore, sizes a
# memory block by that prefix before the plug-in sees anything: a project whose prefix says -1 or
# 4000000000 ends the host with std::bad_alloc. The patch hands the text to qv::decodeLv2StateText
# (engine/Lv2State.h), which refuses a prefix that is not a plain number within the state limit.
#
# The copy is made and patched at each configure, in the build folder; the JUCE source itself is
# never changed. A JUCE whose wrapper the patch no longer fits exactly stops the configure.
function(quorvel_patch_lv2_wrapper)
    set(patch_file "${CMAKE_CURRENT_SOURCE_DIR}/cmake/patches/juce-lv2-state-size.patch")
    set(wrapper "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
    set(client juce_audio_plugin_client/LV2/juce_LV2_Client.cpp)
    set(work "${CMAKE_BINARY_DIR}/juce-lv2-wrapper")

    # The wrapper's one source file is JUCE's LV2 client, which the patched copy replaces.
    get_target_property(sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
    list(FIND sources "${wrapper}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "JUCE's LV2 wrapper is not built from ${wrapper}: mend ${patch_file} for this JUCE")
    endif()

    find_program(QUORVEL_PATCH_PROGRAM patch)
    if(NOT QUORVEL_PATCH_PROGRAM)
        message(FATAL_ERROR "The LV2 wrapper needs the patch program to build (apt-get install patch)")
    endif()

    # Patched in a scratch folder, then copied only when it differs, so a configure does not make
    # the wrapper compile again.
    file(REMOVE_RECURSE "${work}/scratch")
    configure_file("${JUCE_MODULES_DIR}/${client}" "${work}/scratch/${client}" COPYONLY)
    execute_process(
        COMMAND "${QUORVEL_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch --reject-file=- -p1
                -d "${work}/scratch" -i "${patch_file}"
        RESULT_VARIABLE failed
        OUTPUT_VARIABLE said
        ERROR_VARIABLE said)
    if(failed)
        message(FATAL_ERROR "${patch_file} does not apply to ${JUCE_MODULES_DIR}/${client}:\n${said}"
                            "Mend the patch for this JUCE (JUCE 7.0.5 is the one it was made for).")
    endif()
    configure_file("${work}/scratch/${client}" "${work}/juce_LV2_Client.cpp" COPYONLY)
    file(REMOVE_RECURSE "${work}/scratch")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}" "${JUCE_MODULES_DIR}/${client}")

    list(REMOVE_AT sources ${at})
    list(APPEND sources "${work}/juce_LV2_Client.cpp")
    set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES ${sources})
    # Still JUCE's code: compiled as its other sources are.
    set_source_files_properties("${work}/juce_LV2_Client.cpp" PROPERTIES COMPILE_OPTIONS -w SKIP_PRECOMPILE_HEADERS ON)
endfunction()
