#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own (or a
# neighbour of its own layer). Layers, lowest first:
#   platform < common < lib_data, lib_talk < models
#   < library_communication < library_statusManager < services
#   < library_widgets < views < utils < runner
# library_statusManager sits above library_communication: the providers use
# the link, the link reaches the providers only through its sinks.
# Includes that break the rule today are listed in scripts/include_exceptions.txt;
# the list may only shrink. A listed include that is gone must be removed
# from the list too, so that it cannot come back unnoticed.
set -euo pipefail
cd "$(dirname "$0")/.."

exceptions=scripts/include_exceptions.txt
found=$(mktemp)
trap 'rm -f "$found"' EXIT

find source utils runner -name '*.h' -o -name '*.cpp' | sort | while read -r file; do
  grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$file" || true
done | awk -F: '
  function rank(layer) {
    if (layer == "platform") return 0
    if (layer == "common") return 1
    if (layer == "lib_data" || layer == "lib_talk") return 2
    if (layer == "models") return 3
    if (layer == "library_communication") return 4
    if (layer == "library_statusManager") return 5
    if (layer == "services") return 6
    if (layer == "library_widgets") return 7
    if (layer == "views") return 8
    if (layer == "utils") return 9
    if (layer == "runner") return 10
    return -1
  }
  {
    file = $1
    split(file, parts, "/")
    own = (parts[1] == "source") ? parts[2] : parts[1]
    line = $0
    sub(/^[^"]*"/, "", line)
    sub(/".*$/, "", line)
    split(line, inc, "/")
    target = inc[1]
    if (rank(target) < 0 || rank(own) < 0) next
    if (rank(target) > rank(own) || (rank(target) == rank(own) && target != own)) print file " -> " line
  }' | sort -u > "$found"

status=0
if new=$(comm -23 "$found" <(grep -v '^#' "$exceptions" | sed '/^$/d' | sort -u)) && [ -n "$new" ]; then
  echo "check_includes: includes of a higher layer (move the interface to its caller, or the code down):" >&2
  echo "$new" >&2
  status=1
fi
if gone=$(comm -13 "$found" <(grep -v '^#' "$exceptions" | sed '/^$/d' | sort -u)) && [ -n "$gone" ]; then
  echo "check_includes: fixed includes still listed in $exceptions (remove them):" >&2
  echo "$gone" >&2
  status=1
fi
exit $status
