#!/usr/bin/env bash
# Writes a C++ program that prints "Class size" for every class defined at
# namespace level in the installed headers of the C++ libraries (those that
# can share one translation unit): the install test builds it in Debug and
# in Release and compares the two outputs, so that a member, base or virtual
# that exists only without NDEBUG shows up as a difference.
#   public_class_sizes.sh INCLUDE_DIR > sizes.cpp
# Class templates, classes in anonymous namespaces or local to functions,
# and forward declarations are left out.
set -euo pipefail
include=$1
cd "$include"
classes() {
  find fbkit framesentry qrvscope sockweave platform -name '*.h' -not -path '*/support/*' -not -path '*/tests/*' | sort |
    while read -r header; do
      awk -v header="$header" '
        /^namespace [A-Za-z0-9_:]+ \{/ { scope[++depth] = $2; next }
        /^namespace \{/ { scope[++depth] = "?"; next }
        /^\}/ && !/^\};/ { if (depth > 0) depth--; next }
        /^class [A-Za-z_][A-Za-z0-9_]*/ && !/;/ {
          hidden = 0; prefix = ""
          for (i = 1; i <= depth; i++) { if (scope[i] ~ /^\?/) hidden = 1; prefix = prefix scope[i] "::" }
          if (previous !~ /^template/ && !hidden) { name = ($2 == "ZV_FBKIT_API") ? $3 : $2; sub(/[^A-Za-z0-9_].*/, "", name); print header, prefix name }
        }
        # A function body at namespace level: its braces are no namespace.
        /^[^ }#\/].*\{$/ && !/^(class|struct|enum|union|namespace|extern)/ { scope[++depth] = "?body" }
        { previous = $0 }' "$header"
    done
}
list=$(classes)
[ -n "$list" ] || { echo "public_class_sizes: no class found under $include" >&2; exit 1; }
echo '#include <cstdio>'
echo "$list" | awk '{print $1}' | sort -u | sed 's/.*/#include "&"/'
echo 'int main() {'
echo "$list" | awk '{printf "  std::printf(\"%%s %%zu\\n\", \"%s\", sizeof(%s));\n", $2, $2}'
echo '  return 0;'
echo '}'
