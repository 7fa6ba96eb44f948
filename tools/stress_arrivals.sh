#!/usr/bin/env bash
# Runs the tests in which text or pictures arrive in pieces (parser, view, image decode threads)
# once more, repeated, while every core is kept busy: the interleavings that an idle machine
# hardly ever shows come up here. A run that stops making progress is a hang: the stacks of all
# its threads are printed and the stage fails. Usage: tools/stress_arrivals.sh [build-dir]
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
# A test binary that prints nothing for this long is taken as hung.
STALL_S=${QOR_STRESS_STALL_S:-90}
# No run may take longer than this in all (the parser's 50 cut repeats take about 240 s with
# every core busy; a hang shows sooner, as a stall).
RUN_BOUND_S=${QOR_STRESS_RUN_BOUND_S:-600}

# binary | gtest filter | repeats
# The parser's cut tests run each text split at every byte through the arrival harness, so they
# meet the most interleavings per second; the other arrival tests mostly wait and run fewer times.
# The tag handlers' own cut tests (lists, blocks, document tags) feed their texts through the same
# harness: they add handlers rather than new interleavings of it, so they run fewer times (all the
# cut tests 50 times took 316 of the 360 s bound with every core busy).
RUNS=(
    "qor_tests_parser|TokenizerTest.*AnyCut*:FontTagsTest.*AnyCut*:ParagraphTagsTest.*AnyCut*|${QOR_STRESS_CUT_REPEATS:-50}"
    "qor_tests_parser|*AnyCut*:-TokenizerTest.*:FontTagsTest.*:ParagraphTagsTest.*|${QOR_STRESS_TAG_CUT_REPEATS:-10}"
    "qor_tests_parser|*Arriv*:*Piece*|${QOR_STRESS_PARSER_REPEATS:-5}"
    "qor_tests_view|*AnyCut*:*Interim*|${QOR_STRESS_VIEW_REPEATS:-10}"
    # Image decode threads: data arriving from another thread, stops, the completion Send.
    "qor_tests_view|ImageDecodeThreadTest.*|${QOR_STRESS_DECODE_REPEATS:-10}"
    # Image records: a record that goes while its decoder waits, the reports that start it.
    "qor_tests_view|ImgListTest.*|${QOR_STRESS_DECODE_REPEATS:-10}"
)

BUSY=()
RUN_PID=""
stop_all() {
    local pid
    if [ -n "$RUN_PID" ]; then kill -9 "$RUN_PID" 2>/dev/null; wait "$RUN_PID" 2>/dev/null; fi
    for pid in "${BUSY[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${BUSY[@]}"; do wait "$pid" 2>/dev/null; done
    BUSY=()
}
trap stop_all EXIT
trap 'exit 130' INT TERM

for bin_filter in "${RUNS[@]}"; do
    bin=${bin_filter%%|*}
    if [ ! -x "$BUILD/tests/$bin" ]; then
        echo "stress: $BUILD/tests/$bin is missing" >&2
        exit 1
    fi
done

CORES=$(nproc)
for _ in $(seq "$CORES"); do
    ( while :; do :; done ) &
    BUSY+=("$!")
done
echo "stress: $CORES busy loops running"

LOG_DIR=$(mktemp -d)
status=0
for run in "${RUNS[@]}"; do
    IFS='|' read -r bin filter repeats <<<"$run"
    log="$LOG_DIR/$bin.log"
    echo "stress: $bin --gtest_filter='$filter' --gtest_repeat=$repeats"
    start=$(date +%s)
    "$BUILD/tests/$bin" --gtest_filter="$filter" --gtest_repeat="$repeats" \
        >"$log" 2>&1 &
    RUN_PID=$!
    last_size=-1
    last_change=$start
    hung=""
    while kill -0 "$RUN_PID" 2>/dev/null; do
        sleep 2
        now=$(date +%s)
        size=$(stat -c %s "$log" 2>/dev/null || echo 0)
        if [ "$size" != "$last_size" ]; then
            last_size=$size
            last_change=$now
        fi
        if [ $((now - last_change)) -ge "$STALL_S" ]; then
            hung="no output for ${STALL_S} s"
        elif [ $((now - start)) -ge "$RUN_BOUND_S" ]; then
            hung="still running after ${RUN_BOUND_S} s"
        fi
        if [ -n "$hung" ] && kill -0 "$RUN_PID" 2>/dev/null; then
            echo "stress: $bin hangs ($hung); the last lines it printed:"
            tail -n 20 "$log"
            echo "stress: the stacks of all its threads:"
            timeout 120 gdb -batch -p "$RUN_PID" -ex "thread apply all bt" 2>&1 |
                grep -v '^\[New LWP\|^Using host libthread_db\|^warning: '
            kill -9 "$RUN_PID" 2>/dev/null
            break
        fi
    done
    wait "$RUN_PID"
    rc=$?
    RUN_PID=""
    if [ -n "$hung" ]; then
        status=1
    elif [ "$rc" -ne 0 ]; then
        echo "stress: $bin failed (exit $rc):"
        tail -n 60 "$log"
        status=1
    else
        echo "stress: $bin passed $repeats repeats in $(($(date +%s) - start)) s"
    fi
done
rm -rf "$LOG_DIR"
if [ "$status" -eq 0 ]; then
    echo "stress: arrivals passed under load"
fi
exit "$status"
