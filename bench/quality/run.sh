#!/usr/bin/env bash
# The design quality bench: the problems of problems/ (see make_problems.py)
# optimized by the tool and compared with a density reference on the same
# grid (simp_reference.py, judged by the tool's own analysis). Prints one
# table: problem, mesh, fraction, method, analyses, wall seconds, ratio
# C_tool / C_ref (< 1: the tool's design is stiffer), corner-only
# contacts, loose shells (alive shells joined by no edge path to a support
# shell) and, for a problem symmetric about a line, whether the design is
# its own mirror image, and the reference design's corner-only contacts
# (the tool's designs may have none; a reference with them carries load
# through single nodes); then a summary per method.
#
# Usage: bash bench/quality/run.sh [build/bin] [options] [extra optimize options...]
#   --problems a,b,...    only these problems (names as in problems/suite.tsv)
#   --meshes coarse,fine  only these mesh sizes (both)
#   --fractions 0.5,0.3,0.2  these alive fractions of the design shells (all three)
#   --methods eso,beso    these methods (the tool's default method)
#   --jobs N              runs side by side (2: both cores of a small machine)
#   --holdout             the problems kept out of the suite instead
#                         (problems/holdout.tsv): what the suite shows
#                         should hold on them too
#   --others              the problems of other kinds added after both
#                         (problems/others.tsv)
#   --sweep               the robustness sweep instead: evolution rate x
#                         0.7 .. 1.3 and filter radius x 0.8 .. 1.6 of the
#                         method's defaults, on four coarse problems at 30 %
#   --cache FILE          the references' cache (bench/quality/reference.json)
#   --keep DIR            keep every run's results folder under DIR
# Anything else is passed to optimize after the bench's own options, so it
# overrides them (--max-cycles 800, --er 0.03).
# Needs python3 with numpy and scipy (scripts/install-deps.sh) for the
# references; cached references need only python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=""
problems="" meshes="coarse,fine" fractions="0.5,0.3,0.2" methods="" jobs=2 sweep=0
cache="$here/reference.json" keep="" listing=suite.tsv
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --problems) problems=$2; shift 2 ;;
    --meshes) meshes=$2; shift 2 ;;
    --fractions) fractions=$2; shift 2 ;;
    --methods) methods=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --sweep) sweep=1; shift ;;
    --holdout) listing=holdout.tsv; shift ;;
    --others) listing=others.tsv; shift ;;
    --cache) cache=$(realpath "$2"); shift 2 ;;
    --keep) keep=$(realpath "$2"); shift 2 ;;
    *)
      if [ -z "$bin" ] && [ ${#extra[@]} -eq 0 ] && [ -d "$1" ]; then bin=$(realpath "$1")
      else extra+=("$1"); fi
      shift ;;
  esac
done
bin=${bin:-$(realpath build/bin)}
batch="$bin/esoplate-batch"
[ -x "$batch" ] || { echo "no esoplate-batch in $bin" >&2; exit 1; }
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# The methods as the tool describes them: the default, and each one's
# evolution rate and filter radius.
describe=$("$batch" optimize --describe)
default_method=$(printf '%s' "$describe" | "$python" -c 'import json, sys; print(json.load(sys.stdin)["default"])')
methods=${methods:-$default_method}
option_default() {  # method key
  printf '%s' "$describe" | "$python" -c '
import json, sys
d = json.load(sys.stdin)
for m in d["methods"]:
    if m["name"] == sys.argv[1]:
        for o in m["options"]:
            if o["key"] == sys.argv[2]:
                print(o["default"])
' "$1" "$2"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "$keep" ]; then mkdir -p "$keep"; runs=$keep; else runs=$work/runs; mkdir -p "$runs"; fi

# The jobs: problem mesh file nx ny symmetry fraction method er radius.
: >"$work/jobs"
if [ "$sweep" = 1 ]; then
  problems=${problems:-mbb-half,cantilever-short-middle,michell,l-bracket}
  meshes=coarse
  fractions=0.3
fi
selected() {  # list item
  [ -z "$1" ] && return 0
  case ",$1," in *",$2,"*) return 0 ;; esac
  return 1
}
while IFS=$'\t' read -r name mesh file nx ny sym; do
  [ "$name" = name ] && continue
  selected "$problems" "$name" || continue
  selected "$meshes" "$mesh" || continue
  for f in ${fractions//,/ }; do
    for m in ${methods//,/ }; do
      if [ "$sweep" = 1 ]; then
        er0=$(option_default "$m" er)
        r0=$(option_default "$m" filter-radius)
        for ef in 0.7 0.85 1 1.15 1.3; do
          for rf in 0.8 1 1.2 1.6; do
            er=$(awk -v a="$er0" -v b="$ef" 'BEGIN {printf "%.6g", a * b}')
            r=$(awk -v a="$r0" -v b="$rf" 'BEGIN {printf "%.6g", a * b}')
            echo "$name $mesh $file $nx $ny $sym $f $m $er $r" >>"$work/jobs"
          done
        done
      else
        echo "$name $mesh $file $nx $ny $sym $f $m - -" >>"$work/jobs"
      fi
    done
  done
done <"$here/problems/$listing"
[ -s "$work/jobs" ] || { echo "no problem selected" >&2; exit 1; }

# The references, one per problem, mesh and fraction (from the cache when
# it has them; several computed side by side add theirs to it).
awk '{print $3, $7}' "$work/jobs" | sort -u >"$work/refs"
reference() {  # file fraction [design shells]
  local out="$work/ref-${1%.json}-$2${3:+-$3}"
  "$python" "$here/simp_reference.py" --batch "$batch" --problem "$here/problems/$1" --fraction "$2" \
    ${3:+--shells "$3"} --cache "$cache" >"$out" 2>"$out.log" || echo "failed" >"$out"
}
export -f reference
export work here batch python cache
xargs -P "$jobs" -L1 bash -c 'reference "$@"' _ <"$work/refs"

# One optimize run and its row of figures.
one_run() {  # name mesh file nx ny sym fraction method er radius
  local name=$1 mesh=$2 file=$3 nx=$4 ny=$5 sym=$6 f=$7 m=$8 er=$9 r=${10}
  local id="$name-$mesh-$f-$m" options=()
  if [ "$er" != - ]; then id="$id-er$er-r$r"; options=(--er "$er" --filter-radius "$r"); fi
  local out="$runs/$id"
  rm -rf "$out"
  local start end
  start=$(date +%s.%N)
  local ok=1
  "$batch" optimize --problem "$here/problems/$file" --method "$m" --target-fraction "$f" \
    --max-cycles 600 --pictures none --paraview none --out "$out" "${options[@]}" "${extra[@]}" \
    >"$out.txt" 2>"$out.log" || ok=0
  end=$(date +%s.%N)
  # A symmetric problem's target may be a shell below the fraction's count
  # (the tool says so): the reference aims at the same count.
  local ref target refcorners shells refout="$work/ref-${file%.json}-$f"
  shells=$(sed -n 's/^The target is \([0-9]*\) design shells.*/\1/p' "$out.log" | head -1)
  if [ -n "$shells" ]; then
    refout="$refout-$shells"
    [ -s "$refout" ] || reference "$file" "$f" "$shells"
  fi
  ref=$(awk '$1 == "reference" {print $2}' "$refout")
  target=$(awk '$1 == "reference" {print $8}' "$refout")
  refcorners=$(awk '$1 == "reference" {print $10}' "$refout")
  local row
  # A run that would cut the load path ends with its last good design: its
  # figures are shown, marked "cut", and count as a failure.
  local state=done
  if [ "$ok" = 0 ]; then
    if grep -q "would cut the load path" "$out.log" && [ -s "$out/history.csv" ]; then state=cut; else state=fail; fi
  fi
  if [ "$state" = fail ] || [ ! -s "$out/history.csv" ]; then
    row="fail - - - - - -"
  else
    # history.csv by its header's names; the last row is the final design.
    # A ratio marked * is of a design that did not reach the target count.
    row=$(awk -F, -v ref="${ref:-0}" -v target="${target:-0}" -v state="$state" '
      NR == 1 {for (i = 1; i <= NF; i++) col[$i] = i; next}
      {n++; split($0, last, ",")}
      END {
        c = last[col["compliance"]]
        ratio = ref > 0 ? sprintf("%.4f", c / ref) : "-"
        if (state == "cut") ratio = "cut"
        else if (last[col["alive"]] != target) ratio = ratio "*"
        print ratio, n, last[col["corner_contacts"]], last[col["island_shells"]], c, ref
      }' "$out/history.csv")
    local symmetric=-
    if [ "$sym" != - ]; then
      symmetric=$(awk -F, -v nx="$nx" -v ny="$ny" -v axis="$sym" 'NR == 1 {for (i = 1; i <= NF; i++) col[$i] = i; next}
        {a[$col["label"]] = $col["alive"]}
        END {
          for (e = 1; e <= nx * ny; e++) {
            row = int((e - 1) / nx); c = (e - 1) % nx
            m = axis == "x" ? row * nx + (nx - 1 - c) + 1 : (ny - 1 - row) * nx + c + 1
            if (a[e] != a[m]) { print "no"; exit }
          }
          print "yes"
        }' "$out/shells.csv")
    fi
    row="$row $symmetric"
  fi
  local seconds
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.1f", b - a}')
  echo "$name $mesh $f $m $er $r $seconds $row ${refcorners:--}" >"$work/row-$id"
  [ -n "$keep" ] || rm -rf "$out"
}
export -f one_run
export runs keep
extra_text=""
[ ${#extra[@]} -eq 0 ] || extra_text=$(printf '%q ' "${extra[@]}")
export extra_text
# The extra options pass through the environment as one quoted text.
xargs -P "$jobs" -L1 bash -c 'eval "extra=($extra_text)"; one_run "$@"' _ <"$work/jobs"

# The table, in the suite's order, then the summary.
cat "$work"/row-* | "$python" -c '
import math
import sys
sweep = sys.argv[1] == "1"
order = [l.split("\t")[0] for l in open(sys.argv[2]).read().splitlines()[1:]]
rows = [l.split() for l in sys.stdin if l.strip()]
rank = {n: i for i, n in enumerate(dict.fromkeys(order))}
rows.sort(key=lambda r: (rank.get(r[0], 99), r[1] != "coarse", -float(r[2]), r[3], r[4], r[5]))
head = ["problem", "mesh", "fraction", "method"] + (["er", "radius"] if sweep else []) + \
       ["analyses", "seconds", "ratio", "corners", "loose", "symmetric", "ref-corners"]
out = []
for r in rows:
    name, mesh, f, m, er, rad, sec, ratio, n, corners, loose, c, ref, sym, refcorners = r
    out.append([name, mesh, f, m] + ([er, rad] if sweep else []) + [n, sec, ratio, corners, loose, sym, refcorners])
widths = [max(len(x[i]) for x in [head] + out) for i in range(len(head))]
for x in [head] + out:
    print("  ".join(v.ljust(w) if i < 4 else v.rjust(w) for i, (v, w) in enumerate(zip(x, widths))))
print()
by = {}
for r in rows:
    by.setdefault(r[3], []).append(r)
for m, rs in by.items():
    ratios = [(float(r[7]), r) for r in rs if r[7].replace(".", "").isdigit()]
    off = sum(r[7].endswith("*") for r in rs)
    cut = sum(r[7] == "cut" for r in rs)
    fails = sum(r[7] in ("fail", "-") for r in rs)
    notes = ", ".join(t for t in (f"{off} off the target count (*)" if off else "",
                                  f"{cut} cut the load path" if cut else "",
                                  f"{fails} failed" if fails else "") if t)
    if not ratios:
        print(f"{m}: no run reached its target" + (f" ({notes})" if notes else ""))
        continue
    worst = max(ratios, key=lambda t: t[0])
    gm = math.exp(sum(math.log(t[0]) for t in ratios) / len(ratios))
    le1 = sum(t[0] <= 1.0 for t in ratios)
    le102 = sum(t[0] <= 1.02 for t in ratios)
    sym = [r[13] for r in rs if r[13] in ("yes", "no")]
    yes = sym.count("yes")
    loose = sum(int(r[10]) > 0 for r in rs if r[10].isdigit())
    above = [r for t, r in ratios if t > 1.0]
    cornered = sum(r[14].isdigit() and int(r[14]) > 0 for r in above)
    w = worst[1]
    where = f"{w[0]} {w[1]} {w[2]}" + (f" er {w[4]} radius {w[5]}" if sweep else "")
    print(f"{m}: {len(rs)} runs, {len(ratios)} at the target: ratio <= 1.00 in {le1}, <= 1.02 in {le102} "
          f"({100 * le102 / len(ratios):.0f} %), geometric mean {gm:.4f}, worst {worst[0]:.4f} ({where}); "
          f"symmetric {yes} of {len(sym)}, with loose shells {loose}; of the {len(above)} above 1.00, "
          f"{cornered} against a reference with corner-only contacts" + (f"; {notes}" if notes else ""))
' "$sweep" "$here/problems/$listing"
