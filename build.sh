#!/usr/bin/env bash
# One entry point for setting up, building and running the project.
#   ./build.sh run [file]  install what is missing, build, run the main job
#   ./build.sh test        install what is missing, build and run every test:
#                          the normal build, the sanitizer build and the fuzz run
#   ./build.sh unit        the normal build and its tests only
#   ./build.sh bench       build and run the benchmarks
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=$(nproc)
FUZZ_SECONDS=${FUZZ_SECONDS:-30}

PACKAGES="build-essential cmake ninja-build ccache clang libclang-rt-14-dev libgtest-dev libgmock-dev \
  libbenchmark-dev libdw-dev python3 python3-aiosmtpd flex zip unzip libode-dev"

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

configure_build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS"
}

run_ctest() { # dir
  ctest --test-dir "$1" -j"$JOBS" --output-on-failure --timeout 600
}

build_normal() { configure_build "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo; }

test_normal() { build_normal; run_ctest "$ROOT/build"; }

test_sanitize() {
  configure_build "$ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTRV_SANITIZE=ON
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_ctest "$ROOT/build-asan"
}

test_fuzz() {
  configure_build "$ROOT/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRV_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  local dir="$ROOT/build-fuzz/fuzzers" ran=0 failed=0
  [ -d "$dir" ] || { echo "fuzz: no targets"; return 0; }
  for f in "$dir"/fuzz_*; do
    [ -x "$f" ] || continue
    local name corpus
    name=$(basename "$f")
    corpus="$ROOT/build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    echo "fuzz: $name for ${FUZZ_SECONDS}s"
    ran=$((ran + 1))
    if ! (cd "$ROOT/build-fuzz" && "$f" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=4096 \
          -print_final_stats=0 "$corpus" >"$ROOT/build-fuzz/$name.log" 2>&1); then
      echo "fuzz: $name FAILED"; tail -60 "$ROOT/build-fuzz/$name.log"; failed=$((failed + 1))
    fi
  done
  echo "fuzz: $ran targets run, $failed crashed"
  [ "$failed" -eq 0 ]
}

cmd=${1:-run}
case "$cmd" in
  run)
    install_packages; build_normal
    shift || true
    exec "$ROOT/build/hosts/TrvDemo" "${@:-$ROOT/hosts/samples/demo.txt}"
    ;;
  test) install_packages; test_normal; test_sanitize; test_fuzz ;;
  unit) install_packages; test_normal ;;
  asan) install_packages; test_sanitize ;;
  fuzz) install_packages; test_fuzz ;;
  bench)
    install_packages; build_normal
    for b in "$ROOT"/build/bench/bench_*; do [ -x "$b" ] && "$b"; done
    ;;
  *) echo "usage: $0 run [file] | test | unit | asan | fuzz | bench" >&2; exit 2 ;;
esac
