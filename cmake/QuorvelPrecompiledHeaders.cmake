# Nearly every source of ours includes JuceHeader.h, whose parsing is most of each file's compile
# time; each target below parses JUCE's headers once, into a precompiled header, instead.
# Only the module headers go in (not JuceHeader.h itself): its "using namespace juce" stays where
# a file asks for it. JUCE's own module sources are never compiled with it (they are marked
# SKIP_PRECOMPILE_HEADERS where they are added), nor are targets of one or two files, where
# building the header would cost more than it saves.
option(QUORVEL_PRECOMPILED_HEADERS "Precompile JUCE's headers for our own targets" ON)

set(QUORVEL_PCH_JUCE_HEADERS
    <juce_audio_utils/juce_audio_utils.h>
    <juce_audio_processors/juce_audio_processors.h>
    <juce_gui_extra/juce_gui_extra.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_graphics/juce_graphics.h>
    <juce_events/juce_events.h>
    <juce_core/juce_core.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_devices/juce_audio_devices.h>
    <juce_dsp/juce_dsp.h>
    <juce_opengl/juce_opengl.h>)

# quorvel_precompile_headers(TARGET [HEADER...]): JUCE's module headers, and any further
# (system) headers its sources share, precompiled for TARGET.
function(quorvel_precompile_headers target)
    if(NOT QUORVEL_PRECOMPILED_HEADERS)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE ${QUORVEL_PCH_JUCE_HEADERS} ${ARGN})
    quorvel_cacheable_precompiled_headers(${target})
endfunction()

# Clang records the header's modification time in it and refuses it when a fresh checkout's
# header is newer; without the time, a cached header can be used in another checkout.
function(quorvel_cacheable_precompiled_headers target)
    target_compile_options(${target} PRIVATE "$<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>")
endfunction()

# Sources that must not see the precompiled header (JUCE's module sources, compiled with their own
# configuration).
function(quorvel_skip_precompiled_headers)
    set_source_files_properties(${ARGN} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
