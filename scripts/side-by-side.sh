# Whole-process timings side by side; sourced by scripts/compare-ppmcie and
# scripts/compare-decoders.
#
#   side_by_side TITLE RUNS FOLDER NAME=COMMAND...
#
# One hyperfine run of the commands (2 warm-ups, then RUNS runs of each),
# then each command's median and its ratio to the first command's. FOLDER
# holds hyperfine's JSON.
side_by_side() {
    local title=$1 runs=$2 folder=$3
    shift 3
    local args=()
    for pair in "$@"; do args+=(-n "${pair%%=*}" "${pair#*=}"); done
    echo "== $title"
    hyperfine --warmup 2 --runs "$runs" --style basic --export-json "$folder/times.json" "${args[@]}" >/dev/null
    python3 - "$folder/times.json" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
base = statistics.median(results[0]["times"])
for r in results:
    m = statistics.median(r["times"])
    print(f"  {r['command']:28s} median {m * 1000:8.1f} ms   x first {m / base:5.2f}")
PY
    rm -f "$folder/times.json"
}
