#!/usr/bin/env bash
# docs.sh [OUTPUT DIR]: the API reference as HTML, from the comments of the
# public headers listed in docs/api/public-headers.txt (by default into
# build/docs/html). Fails on a warning, among them every undocumented member
# of what those headers put into the reference.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/docs}
command -v doxygen >/dev/null || { echo "docs.sh: doxygen is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
mapfile -t headers < <(grep -v -e '^#' -e '^$' "$root/docs/api/public-headers.txt")
mkdir -p "$out"
cd "$root"
{
  cat docs/api/Doxyfile
  echo "INPUT = docs/api/groups.dox ${headers[*]}"
  echo "OUTPUT_DIRECTORY = $out"
} | doxygen -
echo "docs.sh: $out/html/index.html"
