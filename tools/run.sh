#!/usr/bin/env bash
# One entry point for a fresh Debian machine (run as root, or with sudo available):
#   tools/run.sh demo   installs what the build needs, builds Release, installs the VST3 and LV2
#                       for this user and renders a demo file through the plug-in
#   tools/run.sh test   installs what the tests need, builds and runs the whole test suite, then
#                       the instrumented runs below (QUORVEL_SANITIZERS=0 leaves them out), and with
#                       QUORVEL_FALLBACK=1 the fallback run too
#   tools/run.sh sanitize  the instrumented runs alone: one clang build with AddressSanitizer,
#                       UndefinedBehaviorSanitizer and fuzzing coverage runs the unit tests and
#                       every fuzz target for QUORVEL_FUZZ_SECONDS in all (default 60); a
#                       ThreadSanitizer build runs the tests where the audio and message threads meet
#   tools/run.sh fallback  a build without the partitioned convolution engine, as on macOS (JUCE's
#                       engine is the only one), runs the tests of the convolution stage and of the
#                       threads around it (about 12 CPU-minutes to build, 40 s to run)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
build_dir="${QUORVEL_BUILD_DIR:-$here/build}"
jobs="$(nproc)"
# Some minimal containers start without HOME; the plug-ins and ccache need one.
export HOME="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# The interface is set in Inter; DejaVu Sans and Droid Sans Fallback supply the symbols, CJK and
# half-width katakana it lacks, glyph by glyph.
build_packages=(build-essential cmake ninja-build pkg-config ccache juce-modules-source lv2-dev
                libflac-dev libvorbis-dev libogg-dev libsoxr-dev zlib1g-dev libasound2-dev libfreetype-dev libx11-dev libxext-dev
                libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libgl-dev
                libzita-convolver-dev libfftw3-dev fonts-inter fonts-dejavu-core fonts-droid-fallback)
# The sanitizer runtimes belong to one clang release: the compiler is named by the same version.
clang_version=14
# Mesa's software OpenGL lets the tests compile and run the overlays' shaders under Xvfb.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth locales "clang-$clang_version"
               "libclang-rt-$clang_version-dev" libgl1-mesa-dri libglx-mesa0)

install_packages() {
    local missing=()
    for p in "$@"; do
        # Removed packages can leave their configuration behind; only "install ok installed" counts.
        [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p")
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "installing ${missing[*]}"
        as_root apt-get update -qq
        # Through env, so the setting survives sudo's cleaned environment.
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
}

# configure_and_build DIR [TARGETS] -- CMAKE_OPTIONS...   (TARGETS: one or more, space-separated)
configure_and_build() {
    local dir="$1" targets
    read -r -a targets <<<"${2:-all}"
    shift 2
    [ "${1:-}" = "--" ] && shift
    export CCACHE_BASEDIR="$here/.." CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
    # The precompiled headers are cached only with these: their macros and the dates JUCE's core
    # records are taken as they were when the header was first built.
    export CCACHE_SLOPPINESS="pch_defines,time_macros"
    cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
}

# Each phase's wall time, reported at the end.
phase_report=()
phase() {
    local name="$1" start=$SECONDS
    shift
    echo "== $name ($(date +%T))"
    "$@"
    phase_report+=("$(printf '%5d s  %s' $((SECONDS - start)) "$name")")
    echo "== $name took $((SECONDS - start)) s"
}
report_phases() {
    echo "== phase times"
    printf '%s\n' "${phase_report[@]}"
}

# The tests where another thread shares a processor with the message thread (audio, or a host thread),
# the editor's among them.
tsan_tests="CurveSlotStress;State;PatchHistory;ThreadHandoff;PatchHandOver;Teardown;ConvolutionThread;EditorStateThread;AudioThreadAllocation;AudioThreadRealTime"

sanitizer_runs() {
    local asan_dir="$build_dir-asan" tsan_dir="$build_dir-tsan"
    local clang=("-DCMAKE_C_COMPILER=clang-$clang_version" "-DCMAKE_CXX_COMPILER=clang++-$clang_version")
    # A test name without its file stops the run now, not after the long ASan phase.
    cmake -DQUORVEL_TEST_DIR="$here/tests" "-DQUORVEL_TEST_SUBSET=$tsan_tests" -P "$here/cmake/QuorvelTestSubset.cmake"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

    # Only what the instrumented runs use: the test programs (with the render tool they run) and
    # the fuzzers.
    phase "asan+ubsan build (tests and fuzzers)" \
        configure_and_build "$asan_dir" "quorvel-tests quorvel-gui-tests quorvel-fuzzers" -- "${clang[@]}" \
            -DQUORVEL_SANITIZE=ON -DQUORVEL_FUZZ=ON \
            -DQUORVEL_PLUGINS=OFF -DQUORVEL_TESTS=ON -DQUORVEL_BENCH=OFF -DQUORVEL_TEST_SUBSET=
    phase "asan+ubsan tests" run_ctest "$asan_dir"
    phase "fuzzing" bash "$here/tools/fuzz.sh" "$asan_dir" "${QUORVEL_FUZZ_SECONDS:-60}"

    phase "tsan build (thread tests)" \
        configure_and_build "$tsan_dir" quorvel-tests -- "${clang[@]}" -DQUORVEL_TSAN=ON -DQUORVEL_FUZZ=OFF \
            -DQUORVEL_PLUGINS=OFF -DQUORVEL_TESTS=ON -DQUORVEL_BENCH=OFF "-DQUORVEL_TEST_SUBSET=$tsan_tests"
    phase "tsan tests" run_ctest "$tsan_dir"
}

# The tests that run the convolution engine, through the stage, the processor and its threads.
fallback_tests="ConvolutionEngine;ConvolutionRate;ConvolutionStage;ConvolutionThread;ImpulseResponse;AudioThreadAllocation;AudioThreadRealTime;ThreadHandoff"

fallback_runs() {
    local dir="$build_dir-fallback"
    cmake -DQUORVEL_TEST_DIR="$here/tests" "-DQUORVEL_TEST_SUBSET=$fallback_tests" -P "$here/cmake/QuorvelTestSubset.cmake"
    phase "fallback engine build (convolution tests)" \
        configure_and_build "$dir" quorvel-tests -- -DQUORVEL_ZITA_CONVOLUTION=OFF \
            -DQUORVEL_SANITIZE=OFF -DQUORVEL_TSAN=OFF -DQUORVEL_FUZZ=OFF \
            -DQUORVEL_PLUGINS=OFF -DQUORVEL_TESTS=ON -DQUORVEL_BENCH=OFF "-DQUORVEL_TEST_SUBSET=$fallback_tests"
    phase "fallback engine tests" run_ctest "$dir"
}

run_ctest() {
    (cd "$1" && xvfb-run -a ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 900)
}

install_test_packages() {
    install_packages "${build_packages[@]}" "${test_packages[@]}"
    # A comma-decimal locale, so the tests can show texts ignore the user's locale.
    if ! locale -a 2>/dev/null | grep -qi '^de_DE.utf8$'; then
        as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 || true
    fi
}

case "${1:-}" in
    demo)
        install_packages "${build_packages[@]}"
        configure_and_build "$build_dir" all -- -DQUORVEL_PLUGINS=ON -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF
        artefacts="$build_dir/QuorvelSarnet_artefacts/Release"
        mkdir -p "$HOME/.vst3" "$HOME/.lv2"
        rm -rf "$HOME/.vst3/Quorvel Sarnet.vst3" "$HOME/.lv2/Quorvel Sarnet.lv2"
        cp -r "$artefacts/VST3/Quorvel Sarnet.vst3" "$HOME/.vst3/"
        cp -r "$artefacts/LV2/Quorvel Sarnet.lv2" "$HOME/.lv2/"
        echo "installed $HOME/.vst3/Quorvel Sarnet.vst3 and $HOME/.lv2/Quorvel Sarnet.lv2"
        mkdir -p "$here/out"
        "$build_dir/tools/quorvel-demo-input" "$here/out/demo-input.wav"
        "$build_dir/tools/quorvel-render" "$here/out/demo-input.wav" "$here/out/demo.wav" ${QUORVEL_DEMO_ARGS:-}
        echo "demo rendered to $here/out/demo.wav (input: $here/out/demo-input.wav)"
        ;;
    test)
        phase "packages" install_test_packages
        # Explicit options: a build folder configured by "demo" has the tests switched off.
        phase "release build" configure_and_build "$build_dir" all -- \
            -DQUORVEL_PLUGINS=ON -DQUORVEL_TESTS=ON -DQUORVEL_BENCH=ON -DQUORVEL_SANITIZE=OFF -DQUORVEL_TSAN=OFF -DQUORVEL_FUZZ=OFF
        phase "release tests" run_ctest "$build_dir"
        if [ "${QUORVEL_SANITIZERS:-1}" != 0 ]; then
            sanitizer_runs
        fi
        if [ "${QUORVEL_FALLBACK:-0}" != 0 ]; then
            fallback_runs
        fi
        report_phases
        ;;
    sanitize)
        phase "packages" install_test_packages
        sanitizer_runs
        report_phases
        ;;
    fallback)
        phase "packages" install_test_packages
        fallback_runs
        report_phases
        ;;
    *)
        echo "usage: tools/run.sh demo|test|sanitize|fallback" >&2
        exit 2
        ;;
esac
