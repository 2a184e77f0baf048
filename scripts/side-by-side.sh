# Whole-process timings side by side; sourced by scripts/compare-ppmcie and
# scripts/compare-decoders.
#
#   side_by_side TITLE RUNS FOLDER NAME=COMMAND...
#
# Runs the commands in rounds, each command once a round, in the order given:
# one round to warm up, then RUNS timed ones, each round one hyperfine run.
# A slow minute of the machine so falls on every command alike, where
# hyperfine's own runs of one command after another would charge it to
# whichever command ran then. Prints each command's median and its ratio to
# the first command's. FOLDER holds the rounds' JSON.
side_by_side() {
    local title=$1 runs=$2 folder=$3
    shift 3
    local args=()
    for pair in "$@"; do args+=(-n "${pair%%=*}" "${pair#*=}"); done
    echo "== $title"
    local round
    for round in $(seq 0 "$runs"); do
        hyperfine --runs 1 --style none --export-json "$folder/round-$round.json" "${args[@]}" >/dev/null
    done
    python3 - "$folder" "$runs" <<'PY'
import json, statistics, sys
folder, runs = sys.argv[1], int(sys.argv[2])
times = {}
for round in range(1, runs + 1):  # round 0 warmed up
    for r in json.load(open(f"{folder}/round-{round}.json"))["results"]:
        times.setdefault(r["command"], []).extend(r["times"])
medians = {name: statistics.median(t) for name, t in times.items()}
base = next(iter(medians.values()))
for name, m in medians.items():
    print(f"  {name:28s} median {m * 1000:8.1f} ms   x first {m / base:5.2f}")
PY
    rm -f "$folder"/round-*.json
}
