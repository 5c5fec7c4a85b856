#!/usr/bin/env bash
# One entry point for setting up, building and running the project.
#   ./build.sh run [file]  install what is missing, build, run the main job: the
#                          studio's tour, or the workspace (.tws) or script given
#   ./build.sh test        install what is missing, build and run every test:
#                          the normal build's tests, then the instrumented build's
#                          (sanitizers) tests and its fuzz run
#   ./build.sh unit        the normal build and its tests only
#   ./build.sh asan        the instrumented build (build-asan) and its tests
#   ./build.sh fuzz        the instrumented build's fuzz targets, each run a while
#   ./build.sh bench       build and run the benchmarks, each for at most
#                          BENCH_SECONDS (600)
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=$(nproc)
FUZZ_SECONDS=${FUZZ_SECONDS:-8}

PACKAGES="build-essential cmake ninja-build ccache re2c clang lld libclang-rt-14-dev llvm-14-dev libgtest-dev libgmock-dev \
  libbenchmark-dev libdw-dev python3 python3-aiosmtpd flex zip unzip libode-dev \
  libpng-dev libjpeg-dev libosmesa6-dev libgmp-dev libssl-dev \
  libcairo2-dev fonts-liberation poppler-utils \
  libx11-dev libxtst-dev libfreetype-dev fonts-dejavu-core xvfb libasound2-dev"

install_packages() {
  local missing=()
  for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Each stage says how long it took, and how much processor time its compilers and
# tests used (which a busy machine changes less), so that a slow CI run shows where
# the time went.
children_cpu() { # seconds of processor time of this script's finished children
  awk -v tck="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%d", ($14 + $15) / tck }' "/proc/$$/stat"
}
STAGE_START=$SECONDS
STAGE_CPU=$(children_cpu)
stage_done() {
  local cpu; cpu=$(children_cpu)
  echo "== $1: $((SECONDS - STAGE_START)) s, $((cpu - STAGE_CPU)) s of processor time"
  STAGE_START=$SECONDS; STAGE_CPU=$cpu
}

configure_build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
}

run_ctest() { # dir, jobs, ctest's selection...
  local dir=$1 jobs=$2; shift 2
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 600 "$@"
}

build_normal() {
  configure_build "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$ROOT/build" -j"$JOBS"
  stage_done "normal build"
}

# The normal build's tests spend a good part of their time waiting (on the programs
# they run, on the display, on a lock held for a bounded time): twice as many run as
# there are cores, so that the cores stay busy. The sanitizer tests keep the cores
# busy one a core.
test_normal() { build_normal; run_ctest "$ROOT/build" $((JOBS * 2)); stage_done "normal tests"; }

# The instrumented build (clang, AddressSanitizer + UndefinedBehaviorSanitizer, the
# fuzzer's coverage): the sanitizer tests and the fuzz targets come from this one build.
build_instrumented() { # targets...
  configure_build "$ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTRV_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  cmake --build "$ROOT/build-asan" -j"$JOBS" --target "$@"
  stage_done "instrumented build ($*)"
}

# The sanitizer tests and the fuzz runs (each target FUZZ_SECONDS on its own corpus,
# a test labelled "fuzz") are one ctest run: the long test programs start first and
# the fuzz runs take each core as it comes free, so that no core idles at the end.
run_sanitize_tests() { # what, ctest's selection...
  local what=$1; shift
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:check_initialization_order=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    FUZZ_SECONDS=$FUZZ_SECONDS run_ctest "$ROOT/build-asan" "$JOBS" "$@"
  stage_done "$what"
}

cmd=${1:-run}
case "$cmd" in
  run)
    install_packages; build_normal
    shift || true
    file=${1:+$(realpath -- "$1")}
    # The studio runs in its own folder, where it finds its menu file.
    cd "$ROOT/build/hosts"
    common=(--registry "$ROOT/build/sample/registry" --fixed-step 0.0333 --out "$ROOT/build")
    if [ $# -eq 0 ]; then
      rm -rf "$ROOT/build/sample"
      exec ./TrvEd "${common[@]}" --script "$ROOT/hosts/samples/studio/tour.trv"
    fi
    case "$file" in
      *.tws) exec ./TrvEd "${common[@]}" --headless "$file" --frame "$ROOT/build/frames/$(basename "$file" .tws).png" ;;
      *) exec ./TrvEd "${common[@]}" --script "$file" ;;
    esac
    ;;
  test) install_packages; test_normal; build_instrumented all fuzzers; run_sanitize_tests "sanitizer tests and fuzz run" ;;
  unit) install_packages; test_normal ;;
  asan) install_packages; build_instrumented all; run_sanitize_tests "sanitizer tests" -LE fuzz ;;
  fuzz) install_packages; build_instrumented fuzzers; run_sanitize_tests "fuzz run" -L fuzz ;;
  bench)
    install_packages; build_normal
    # Each program gets at most BENCH_SECONDS; one stopped then removes its files
    # as at any end, and the run goes on to the next.
    seconds=${BENCH_SECONDS:-600}
    for b in "$ROOT"/build/bench/bench_*; do
      [ -x "$b" ] || continue
      rc=0
      timeout --signal=TERM --kill-after=30 "$seconds" "$b" || rc=$?
      [ "$rc" -eq 124 ] && echo "bench: $(basename "$b") stopped after ${seconds}s; its figures so far are above"
      [ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] && { echo "bench: $(basename "$b") failed ($rc)"; exit 1; }
    done
    ;;
  *) echo "usage: $0 run [file] | test | unit | asan | fuzz | bench" >&2; exit 2 ;;
esac
