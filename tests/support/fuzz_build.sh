# shellcheck shell=bash
# Sourced by the fuzz scripts: their targets are built with clang and libFuzzer, apart from the g++
# code, by the build (pelmor_add_fuzz_target in tests/CMakeLists.txt); their tests only run them. clang 19 because clang 14 cannot compile the <expected> of GCC 12's library.
fuzz_compiler=clang++-19

# Stops the script, naming it, when the compiler is missing.
require_fuzz_compiler() {
  if ! command -v "$fuzz_compiler" >/dev/null; then
    echo "$1: $fuzz_compiler is missing (Debian packages clang-19 and libclang-rt-19-dev)" >&2
    exit 1
  fi
}

# Stops the script, naming the target, when the build has not built it.
require_fuzz_binary() {
  if [ ! -x "$1" ]; then
    echo "$1 is missing: the build builds it (cmake --build <build dir>)" >&2
    exit 1
  fi
}

# fuzz_compile <object folder> <compiler flags ...> -- <sources ...>
# Compiles the sources at once, through ccache where there is one, to keep a first run short, and
# leaves the objects' paths in fuzz_objects.
fuzz_compile() {
  local folder="$1" flags=() pids=() launcher=() source object pid
  shift
  while [ "$1" != "--" ]; do
    flags+=("$1")
    shift
  done
  shift
  if command -v ccache >/dev/null; then launcher=(ccache); fi
  fuzz_objects=()
  for source in "$@"; do
    object="$folder/$(basename "$source").o"
    "${launcher[@]}" "$fuzz_compiler" -std=c++2b -g -O1 -fsanitize=fuzzer,address "${flags[@]}" -c "$source" \
      -o "$object" &
    pids+=($!)
    fuzz_objects+=("$object")
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
}
