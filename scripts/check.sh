#!/usr/bin/env bash
# check.sh: what to run before committing (see CONTRIBUTING.md).
#   1. format: the C/C++ files the change touches are as clang-format
#      (.clang-format) writes them (CHECK_BASE: against which commit, HEAD by
#      default; CHECK_BASE=all: every file);
#   2. layers: every #include keeps the layer table of docs/ARCHITECTURE.md;
#   3. warnings: the plain build (build/check) with the CI warnings as errors.
# CHECK_FORMAT=0, CHECK_BUILD=0 leave a step out. Runs every step; exits
# non-zero when any failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
status=0

if [ "${CHECK_FORMAT:-1}" = 1 ]; then
  # The files the change touches (against CHECK_BASE, HEAD by default, and
  # untracked ones); CHECK_BASE=all checks every file git tracks.
  echo "== format"
  if [ "${CHECK_BASE:-HEAD}" = all ]; then
    mapfile -t files < <(git ls-files '*.h' '*.hpp' '*.c' '*.cc' '*.cpp' | grep -v '_seeds/')
  else
    mapfile -t files < <({ git diff --name-only --diff-filter=d "${CHECK_BASE:-HEAD}" --;
                           git ls-files --others --exclude-standard; } |
                         grep -E '\.(h|hpp|c|cc|cpp)$' | grep -v '_seeds/' | sort -u)
  fi
  # In parallel for speed; the exit status says whether any file is off, and
  # only then a serial pass names the files (parallel output interleaves).
  if ! printf '%s\n' "${files[@]}" | sed '/^$/d' |
      xargs -r -P "$(nproc)" -n 50 clang-format --dry-run -Werror >/dev/null 2>&1; then
    bad=$(printf '%s\n' "${files[@]}" | sed '/^$/d' | xargs -r -n 50 clang-format --dry-run -Werror 2>&1 |
          sed -nE 's/^([^:]+):[0-9]+:[0-9]+: error: code should be clang-formatted.*/\1/p' | sort -u)
    echo "not formatted (clang-format -i FILE):"; echo "$bad" | sed 's/^/  /'; status=1
  fi
fi

echo "== layers"
python3 scripts/check_layers.py "$root" | grep -v '^  ' || true
python3 scripts/check_layers.py "$root" >/dev/null || status=1

if [ "${CHECK_BUILD:-1}" = 1 ]; then
  echo "== warnings"
  if ! bash scripts/build.sh build/check -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_WERROR=ON \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"; then
    status=1
  fi
fi

[ "$status" -eq 0 ] && echo "check: all good"
exit "$status"
