#!/bin/sh
# The daemon and the control tool: start with fault switches from the
# environment, answer status and switch requests, refuse bad switches, end on
# SIGTERM. $1: emulator prefix (may be empty), $2: zlinkcomp, $3: zlinkcomp_ctl.
set -u
emu=$1 daemon=$2 ctl=$3
dir=$(mktemp -d /tmp/zlinkcomp_daemon.XXXXXX) || exit 1
sock=$dir/link.sock
fail() { echo "FAIL: $*"; kill "$pid" 2>/dev/null; rm -rf "$dir"; exit 1; }

ZLINKCOMP_FAULTS=bogus $emu "$daemon" "$sock" >/dev/null 2>&1
[ $? -eq 2 ] || { pid=; fail "a bad fault switch must stop the start"; }

ZLINKCOMP_FAULTS=no_priority ZLINKCOMP_SOCKET=$sock $emu "$daemon" >"$dir/out" 2>&1 &
pid=$!
i=0
while [ ! -S "$sock" ]; do
  i=$((i + 1)); [ $i -le 100 ] || fail "no socket after 10 s"; sleep 0.1
done
out=$($emu "$ctl" -s "$sock" status) || fail "status"
case "$out" in "connections 1 sessions 0 buffers 0") ;; *) fail "status: $out" ;; esac
out=$(ZLINKCOMP_SOCKET=$sock $emu "$ctl" faults refuse_open=TESS,late_data=10) || fail "faults"
[ "$out" = ok ] || fail "faults: $out"
$emu "$ctl" -s "$sock" faults nonsense >/dev/null && fail "a bad switch was taken"
$emu "$ctl" -s "$sock" buffers >/dev/null || fail "buffers"
$emu "$ctl" -s "$sock" trace >/dev/null || fail "trace"
kill -TERM "$pid"
i=0
while kill -0 "$pid" 2>/dev/null; do
  i=$((i + 1)); [ $i -le 100 ] || fail "still running 10 s after SIGTERM"; sleep 0.1
done
wait "$pid" || fail "exit status"
grep -q "listening on $sock" "$dir/out" || fail "start line"
[ ! -e "$sock" ] || fail "socket left behind"
rm -rf "$dir"
echo PASS
