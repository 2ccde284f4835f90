#!/usr/bin/env bash
# Runs the commands of README.md as a new user would, on the tree this script
# lives in (meant for a fresh clone: git clone <repo> /tmp/x && bash
# /tmp/x/scripts/check_readme.sh), first in the README's order, then again in
# another order on the tree the first pass left, and checks that each ends as
# the README says. Every command is taken from README.md itself (the script
# stops when a line it expects is not there). Interactive programs get their
# input piped, daemons are started and stopped as the README says.
#
# Left out unless asked for: `bash scripts/ci.sh` (--with-ci; the whole CI,
# about 45 minutes on 2 cores) and `bash scripts/bench.sh` (--with-bench).
# Ends with one line per command (status, seconds, verdict) and the total.
set -uo pipefail
cd "$(dirname "$0")/.."
with_ci=0 with_bench=0
for a in "$@"; do
  case $a in
    --with-ci) with_ci=1 ;;
    --with-bench) with_bench=1 ;;
    -h | --help) echo "usage: bash scripts/check_readme.sh [--with-ci] [--with-bench]"; exit 2 ;;
    *) echo "check_readme: unknown option $a" >&2; echo "usage: bash scripts/check_readme.sh [--with-ci] [--with-bench]" >&2; exit 2 ;;
  esac
done
[ -e build ] && echo "check_readme: note: build/ exists already; this is not a fresh clone"
logs=$(mktemp -d /tmp/check_readme.XXXXXX)
echo "check_readme: logs in $logs"
# Background jobs in their own process groups, as in a terminal, so a
# Ctrl-C (SIGINT to the group) reaches them.
set -m
results=()
failures=0
t_all=$(date +%s)

# The README line, exactly; the check fails when the README lost it.
line() {
  grep -qxF -- "    $1" README.md || { echo "check_readme: README.md has no line: $1"; exit 1; }
  printf '%s' "$1"
}
# verdict NAME STATUS SECONDS OK [why]
verdict() {
  local v=ok
  [ "$4" -eq 1 ] || { v="FAIL${5:+ ($5)}"; failures=$((failures + 1)); }
  results+=("$(printf '%-34s status %3s %6s s  %s' "$1" "$2" "$3" "$v")")
  echo "--- $1: $v"
}
# run NAME COMMAND: runs the README's command in bash; sets st, secs, out.
run() {
  local name=$1 cmd=$2 t0
  echo "=== $name: $cmd"
  t0=$(date +%s)
  bash -c "$cmd" >"$logs/$name.log" 2>&1 </dev/null
  st=$?
  secs=$(( $(date +%s) - t0 ))
  out=$logs/$name.log
  tail -n 3 "$out"
}
has() { grep -qF -- "$1" "$out"; }

MAIN=$(line 'bash scripts/run.sh')
CI=$(line 'bash scripts/ci.sh')
BENCH=$(line 'bash scripts/bench.sh')
HP_BUILD=$(line 'cmake --preset host && cmake --build build/host -j4 --target halprobe_fast zlinkcomp_daemon')
HP_DIR=$(line 'mkdir -p /tmp/hp/tmp/var/log')
HP_DAEMON=$(line 'build/host/platform/zlinkcomp/zlinkcomp /tmp/hp/link.sock &')
HP_RUN=$(line 'ZLINKCOMP_SOCKET=/tmp/hp/link.sock Q5M_STANDIN_ROOT=/tmp/hp build/host/hvqp/halprobe_fast --root /tmp/hp')
STOP=$(line 'kill $!')
HP_TEST=$(line "cmake --preset host && cmake --build build/host -j4 && ctest --test-dir build/host -j4 -L 's7|s8' --no-tests=error")
HP_SANDBOX=$(line 'ctest --test-dir build/host -R CMMenuSandbox --no-tests=error')
YG_BUILD=$(line 'cmake --preset host && cmake --build build/host -j4 --target ymx_ginga ymx_ginga_client gingastack_full')
YG_RUN=$(line 'mkdir -p /tmp/yg && POVATV_BINDER_DIR=/tmp/yg POVATV_CONTROL_SOCKET=/tmp/yg.ctl GINGA_FAKE_CONTROL_SOCKET=/tmp/yg.stack LD_LIBRARY_PATH=build/host/platform/gingastack/full build/host/ymx_ginga/ymx_ginga')
YG_CLIENT=$(line 'POVATV_BINDER_DIR=/tmp/yg build/host/ymx_ginga/ymx_ginga_client')
YG_TEST=$(line 'cmake --preset host && cmake --build build/host -j4 && ctest --test-dir build/host -j4 -L s5 --no-tests=error')
ZL_BUILD=$(line 'cmake --preset host && cmake --build build/host -j4 --target zlink_host_test zlinkcomp_daemon zlinkcomp_ctl')
ZL_DAEMON=$(line 'build/host/platform/zlinkcomp/zlinkcomp /tmp/zl.sock &')
ZL_RUN=$(line 'ZLINKCOMP_SOCKET=/tmp/zl.sock build/host/zlink_test/zlink_host_test 16')
ZL_TEST=$(line 'cmake --preset host && cmake --build build/host -j4 && ctest --test-dir build/host -j4 -L s6 --no-tests=error')

# One line to a line-oriented Unix stream socket; prints the answer up to
# its OK/ERR line.
ask() {
  python3 - "$1" "$2" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.settimeout(10)
s.connect(sys.argv[1])
s.sendall((sys.argv[2] + "\n").encode())
buf = b""
while not any(l.startswith((b"OK", b"ERR")) for l in buf.split(b"\n")):
    d = s.recv(4096)
    if not d:
        break
    buf += d
sys.stdout.write(buf.decode(errors="replace"))
PY
}
# wait_for PATH: up to 10 s for a path to appear.
wait_for() {
  local i
  for i in $(seq 100); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}
# stop_daemon NAME: the README's `kill $!` on the daemon just started, then
# its status (SIGTERM ends it cleanly: 0) and its socket gone.
stop_daemon() {  # name, socket
  local t0 ok=1 why=
  t0=$(date +%s)
  eval "$STOP"
  wait "$daemon"
  st=$?
  [ "$st" -eq 0 ] || { ok=0; why="daemon status"; }
  [ ! -e "$2" ] || { ok=0; why="socket left"; }
  verdict "$1" "$st" $(( $(date +%s) - t0 )) $ok "$why"
}
tests_passed() { grep -qE '^100% tests passed, 0 tests failed out of [1-9]' "$out"; }

main_job() {  # pass
  run "$1 main job" "$MAIN"
  local processed board ok=1 why
  processed=$(sed -n 's/^  blocks processed:  //p' "$out")
  board=$(sed -n 's/^murend main job: simfw and murend_sim running on \([^ ]*\) .*/\1/p' "$out")
  why="blocks processed: ${processed:-none}"
  [ "$st" -eq 0 ] && [ "$processed" = 1500 ] || ok=0
  # What the README says a run leaves: its results in one place, no board root.
  { [ -s build/host/murend-job/murend_out.wav ] && [ -s build/host/murend-job/voice.log ]; } ||
    { ok=0; why="$why; no output WAV and log in build/host/murend-job"; }
  { [ -n "$board" ] && [ ! -e "$board" ]; } || { ok=0; why="$why; board root ${board:-not named} left"; }
  verdict "$1 main job" "$st" "$secs" $ok "$why"
}
halprobe() {  # pass
  run "$1 halprobe build" "$HP_BUILD"
  verdict "$1 halprobe build" "$st" "$secs" $([ "$st" -eq 0 ] && [ -x build/host/hvqp/halprobe_fast ] && [ -x build/host/platform/zlinkcomp/zlinkcomp ] && echo 1 || echo 0)
  rm -rf /tmp/hp
  eval "$HP_DIR"
  eval "$HP_DAEMON"
  daemon=$!
  wait_for /tmp/hp/link.sock
  run "$1 halprobe run, Q" "printf 'Q\\n' | $HP_RUN"
  verdict "$1 halprobe run, Q" "$st" "$secs" $([ "$st" -eq 0 ] && has "Please enter a choice" && echo 1 || echo 0)
  stop_daemon "$1 halprobe daemon stop" /tmp/hp/link.sock
  run "$1 halprobe tests" "$HP_TEST"
  verdict "$1 halprobe tests" "$st" "$secs" $([ "$st" -eq 0 ] && tests_passed && echo 1 || echo 0)
  run "$1 halprobe sandbox tests" "$HP_SANDBOX"
  verdict "$1 halprobe sandbox tests" "$st" "$secs" $([ "$st" -eq 0 ] && tests_passed && echo 1 || echo 0)
}
ymx_ginga() {  # pass
  run "$1 ymx_ginga build" "$YG_BUILD"
  verdict "$1 ymx_ginga build" "$st" "$secs" $([ "$st" -eq 0 ] && [ -x build/host/ymx_ginga/ymx_ginga ] && echo 1 || echo 0)
  rm -rf /tmp/yg /tmp/yg.ctl /tmp/yg.stack
  local t0 ok=1 why= svc
  t0=$(date +%s)
  eval "$YG_RUN" >"$logs/$1 ymx_ginga service.log" 2>&1 </dev/null &
  svc=$!
  wait_for /tmp/yg/pbinder_new_ginga || { ok=0; why="no service socket"; }
  wait_for /tmp/yg.ctl || { ok=0; why="no television control socket"; }
  [ -e /tmp/yg.stack ] && { ok=0; why="stack socket before LOAD"; }
  run "$1 ymx_ginga client" "printf 'state 0\\nquit\\n' | $YG_CLIENT"
  has "ready" && has "code 2 result=0" || { ok=0; why="client: $(tr '\n' ' ' <"$out")"; }
  wait_for /tmp/yg.stack || { ok=0; why="no stack control socket after LOAD"; }
  ask /tmp/yg.stack "emit app_list" | grep -qx "OK 0" || { ok=0; why="emit app_list"; }
  ask /tmp/yg.stack "emit no_such_name" | grep -qx "OK -1" || { ok=0; why="emit of an unknown name"; }
  ask /tmp/yg.ctl "ping" | grep -qx "OK" || { ok=0; why="television ping"; }
  kill -0 "$svc" 2>/dev/null || { ok=0; why="service ended"; }
  # Ctrl-C in its terminal: SIGINT to its process group.
  kill -INT -- -"$svc"
  wait "$svc"
  st=$?
  [ "$st" -eq 130 ] || { ok=0; why="${why:+$why; }status after Ctrl-C"; }
  verdict "$1 ymx_ginga run, client, Ctrl-C" "$st" $(( $(date +%s) - t0 )) $ok "$why"
  run "$1 ymx_ginga tests" "$YG_TEST"
  verdict "$1 ymx_ginga tests" "$st" "$secs" $([ "$st" -eq 0 ] && tests_passed && echo 1 || echo 0)
}
link() {  # pass
  run "$1 link build" "$ZL_BUILD"
  verdict "$1 link build" "$st" "$secs" $([ "$st" -eq 0 ] && [ -x build/host/zlink_test/zlink_host_test ] && echo 1 || echo 0)
  rm -f /tmp/zl.sock
  eval "$ZL_DAEMON"
  daemon=$!
  wait_for /tmp/zl.sock
  run "$1 link run, test 16" "$ZL_RUN"
  verdict "$1 link run, test 16" "$st" "$secs" $([ "$st" -eq 0 ] && echo 1 || echo 0)
  stop_daemon "$1 link daemon stop" /tmp/zl.sock
  run "$1 link tests" "$ZL_TEST"
  verdict "$1 link tests" "$st" "$secs" $([ "$st" -eq 0 ] && tests_passed && echo 1 || echo 0)
}
# A build directory a reduced configuration left behind (what a link build
# without the voice path used to leave in build/host).
reduced_cache() {  # pass
  run "$1 reduced cache left" "cmake --preset host -DCORVANE_VOICE=OFF"
  verdict "$1 reduced cache left" "$st" "$secs" $([ "$st" -eq 0 ] && echo 1 || echo 0)
}

# Pass 1, the README's order; first a test line on the unbuilt tree, which
# must fail rather than pass.
run "1 test line before a build" "$HP_SANDBOX"
verdict "1 test line before a build" "$st" "$secs" $([ "$st" -ne 0 ] && echo 1 || echo 0) "an unbuilt tree passed"
main_job 1
if [ "$with_ci" -eq 1 ]; then
  run "1 all tests (ci.sh)" "$CI"
  verdict "1 all tests (ci.sh)" "$st" "$secs" $([ "$st" -eq 0 ] && echo 1 || echo 0)
fi
halprobe 1
ymx_ginga 1
link 1
if [ "$with_bench" -eq 1 ]; then
  run "1 benchmarks" "$BENCH"
  verdict "1 benchmarks" "$st" "$secs" $([ "$st" -eq 0 ] && echo 1 || echo 0)
fi

# Pass 2, another order, on what pass 1 left, with a reduced configuration
# left in build/host before the first program and before the main job.
reduced_cache 2
link 2
ymx_ginga 2
halprobe 2
reduced_cache 2b
main_job 2

echo "=== check_readme: results"
printf '%s\n' "${results[@]}"
printf 'total %d s, %d failed of %d\n' $(( $(date +%s) - t_all )) "$failures" "${#results[@]}"
[ "$failures" -eq 0 ]
