#!/usr/bin/env bash
# Checks from the built files that the shared object and the tool carry the
# hardening of cmake/kvo_options.cmake, as a distribution's own check would:
#   scripts/check_hardening.sh FILE...    (default: the release build's)
# For each file: position-independent (a shared object, or a PIE), full
# RELRO (a read-only relocation segment and immediate binding), no
# executable stack, no text relocations; every compile unit built with
# -fstack-protector-strong (and -fcf-protection on x86-64), read from its
# DWARF producer; fortified calls, seen in the __*_chk functions it imports
# or, where no call had a size the compiler could check, in _FORTIFY_SOURCE
# recorded on every unit's command line (the library is built with -g3).
set -euo pipefail
cd "$(dirname "$0")/.."

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  files=(build/release/src/libkvoDither.so build/release/tools/kvodither)
fi

failures=0
fail() {
  echo "  not hardened: $1"
  failures=$((failures + 1))
}

# The number of compile units whose macro table, or a table it imports,
# defines _FORTIFY_SOURCE as 2 or 3 on the command line (line 0).
fortified_units() {
  local file=$1
  readelf --debug-dump=info "$file" 2>/dev/null |
    sed -n 's/.*DW_AT_macros *: *\(0x[0-9a-f]*\|[0-9]*\)$/\1/p' >"$work/units"
  readelf --debug-dump=macro "$file" 2>/dev/null | awk -v units="$work/units" '
    /^ *Offset:/ { table = $2 }
    /DW_MACRO_import/ { imports[table] = imports[table] " " $NF }
    /lineno : 0 macro : _FORTIFY_SOURCE [23]$/ { fortified[table] = 1 }
    END {
      count = 0
      while ((getline unit < units) > 0) {
        ok = (unit in fortified)
        n = split(imports[unit], imported, " ")
        for (i = 1; i <= n; i++) if (imported[i] in fortified) ok = 1
        count += ok
      }
      print count
    }'
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for file in "${files[@]}"; do
  echo "== $file"
  before=$failures
  if [ ! -f "$file" ]; then
    fail "no such file"
    continue
  fi
  readelf -hW "$file" >"$work/header"
  readelf -lW "$file" >"$work/segments"
  readelf -dW "$file" >"$work/dynamic"
  readelf --dyn-syms -W "$file" >"$work/symbols"
  readelf --debug-dump=info "$file" 2>/dev/null |
    grep DW_AT_producer >"$work/producers" || true

  grep -q 'Type: *DYN' "$work/header" || fail "not position-independent"
  grep -q 'GNU_RELRO' "$work/segments" || fail "no RELRO segment"
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' "$work/dynamic" ||
    fail "lazy binding (no BIND_NOW)"
  grep -q 'TEXTREL' "$work/dynamic" && fail "text relocations"
  stack=$(awk '$1 == "GNU_STACK" {print $(NF-1)}' "$work/segments")
  [ "$stack" = RW ] || fail "stack flags '${stack:-none}', not RW"

  units=$(wc -l <"$work/producers")
  if [ "$units" -eq 0 ]; then
    fail "no DWARF producers (build RelWithDebInfo)"
  else
    protected=$(grep -c -- '-fstack-protector-strong' "$work/producers" || true)
    [ "$protected" -eq "$units" ] ||
      fail "$protected of $units units with -fstack-protector-strong"
    grep -q '__stack_chk_fail' "$work/symbols" || fail "no stack canary checks"
    if grep -q 'Machine:.*X86-64' "$work/header"; then
      cet=$(grep -c -- '-fcf-protection=full' "$work/producers" || true)
      [ "$cet" -eq "$units" ] || fail "$cet of $units units with -fcf-protection"
    fi
  fi

  checked=$({ grep -oE '__[a-z0-9_]+_chk\b' "$work/symbols" || true; } |
    sort -u | tr '\n' ' ')
  if [ -n "$checked" ]; then
    fortification="fortified calls $checked"
  else
    fortified=$(fortified_units "$file")
    fortification="_FORTIFY_SOURCE on all $units units"
    [ "$fortified" -gt 0 ] && [ "$fortified" -eq "$units" ] ||
      fail "no fortified call, and $fortified of $units units record _FORTIFY_SOURCE"
  fi
  if [ "$failures" -eq "$before" ]; then
    echo "  PIE, full RELRO, stack not executable, $units units with stack"
    echo "  protector and CET, $fortification"
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "hardening: $failures problems"
  exit 1
fi
echo "hardening: as expected"
