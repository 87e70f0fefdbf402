#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a C++ source of the tree is not written in the style .clang-format describes, and names
# the files. --fix rewrites them in place instead.
#   scripts/checkformat.sh [--fix]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
FORMAT="$(command -v clang-format-14 || command -v clang-format || true)"
if [[ -z "$FORMAT" ]]; then
  echo "checkformat: clang-format-14 is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
# The tracked sources; outside a git checkout every source below the top folder except the builds.
if git -C "$ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . \( -path './build*' -prune \) -o \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
if [[ ${1:-} == --fix ]]; then
  "$FORMAT" -i --style=file "${files[@]}"
  exit 0
fi
unformatted=()
for f in "${files[@]}"; do
  if ! "$FORMAT" --dry-run --Werror --style=file "$f" >/dev/null 2>&1; then
    unformatted+=("$f")
  fi
done
if ((${#unformatted[@]})); then
  echo "Not in the house style (scripts/checkformat.sh --fix rewrites them):"
  printf '  %s\n' "${unformatted[@]}"
  exit 1
fi
echo "All ${#files[@]} sources in the house style."
