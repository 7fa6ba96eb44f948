#!/usr/bin/env bash
# Runs the GUI half of the sanitizer build: the GUI tests under Xvfb, then a start of the real
# program on the sample page that closes its frame by itself. Any AddressSanitizer or UBSan report,
# and any leak outside the desktop libraries named in lsan_suppressions.txt, fails the run.
# Usage: scripts/sanitized_gui.sh [build dir of -DQOR_SANITIZE=ON, default build-asan]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(cd "${1:-build-asan}" && pwd)
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24")

# Whole allocation stacks (the slow unwinder): the desktop libraries are built without frame
# pointers, and a leak cut off at their first frame could not be told from one of ours.
export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0
export LSAN_OPTIONS=suppressions=$root/scripts/lsan_suppressions.txt:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

(cd "$build" && "${xvfb[@]}" ctest --output-on-failure -j "$(nproc)" -L gui --timeout 300)

# The program itself, with its settings and temporary files in a directory of its own.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home"
# A later start: the first one would greet the run with the 18-second fade banner.
printf '[Settings]\r\nDefy=1\r\n' >"$work/home/qornet.INI"
close_ms=${QOR_SMOKE_CLOSE_MS:-6000}
echo "Starting $build/qornet on the sample page; it closes its frame after $close_ms ms"
rc=0
QORNET_HOME=$work/home TMP=$work QORNET_AUTOCLOSE_MS=$close_ms \
    timeout -k 10 180 "${xvfb[@]}" "$build/qornet" "file://$root/sample/index.htm" \
    >"$work/out.txt" 2>&1 || rc=$?
# A report in a thread or a spawned helper need not reach the exit code: the output is read too.
if [ "$rc" -ne 0 ] || grep -qE "ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: " \
    "$work/out.txt"; then
    cat "$work/out.txt"
    [ "$rc" -eq 124 ] && echo "qornet did not close its frame within 180 s"
    echo "FAILED: qornet under the sanitizers (exit status $rc)"
    exit 1
fi
echo "qornet ran on the sample page under the sanitizers without a report"
