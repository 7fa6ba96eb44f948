#!/bin/bash
# Start-up and idle figures of a browser under Xvfb: the median time to the first painted page
# (a local page with large yellow text) over N starts, and, with that page shown and nothing
# loading, the CPU time and the wake-ups (context switches of all threads) over 10 seconds.
#   bench/startup/measure.sh [N] [PROGRAM]      (default: 5 starts of build/qornet)
# Run it on a quiet machine; it prints the figures, it asserts nothing.
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=${1:-5}
program=${2:-$root/build/qornet}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/first_paint" "$here/first_paint.c" -lX11
cat > "$work/page.htm" <<'HTML'
<HTML><BODY><FONT SIZE=7 COLOR="#FFFF00">GELB GELB</FONT><P>Ein wenig Text.</BODY></HTML>
HTML

inner() {
    local times=() home
    for _ in $(seq "$runs"); do
        home=$(mktemp -d -p "$work")
        # Later starts: the first start's fade banner is not what is measured.
        printf '[Settings]\r\nDefy=1\r\n' >"$home/qornet.INI"
        times+=("$(QORNET_HOME=$home HOME=$home "$work/first_paint" "$program" "file://$work/page.htm")")
        sleep 0.3
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print "first paint, median of " NR ": " a[int((NR+1)/2)] " s"}'

    home=$(mktemp -d -p "$work")
    printf '[Settings]\r\nDefy=1\r\n' >"$home/qornet.INI"
    QORNET_HOME=$home HOME=$home "$program" "file://$work/page.htm" >/dev/null 2>&1 &
    local pid=$!
    sleep 4
    sample() {
        local cpu=0 switches=0 ns v n t
        for t in /proc/$pid/task/*; do
            read -r ns _ < "$t/schedstat"
            v=$(awk '/^voluntary_ctxt/ {print $2}' "$t/status")
            n=$(awk '/^nonvoluntary_ctxt/ {print $2}' "$t/status")
            cpu=$((cpu + ns)); switches=$((switches + v + n))
        done
        echo "$cpu $switches"
    }
    read -r c1 s1 < <(sample)
    sleep 10
    read -r c2 s2 < <(sample)
    echo "idle over 10 s: $(( (c2 - c1) / 1000 )) us CPU, $((s2 - s1)) context switches," \
         "$(awk '/^VmRSS/ {print $2}' /proc/$pid/status) kB resident"
    kill "$pid"; wait "$pid" 2>/dev/null || true
}
if [ "$QOR_MEASURE_INNER" = 1 ]; then
    inner
else
    # The script runs itself again inside the virtual display.
    QOR_MEASURE_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$runs" "$program"
fi
