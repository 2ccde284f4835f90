#!/usr/bin/env bash
# murend's main job on the host: sets up, builds, starts the simulated audio
# DSP firmware and the service on a temporary board root with the bundled
# preset and capture, and reports when the capture has been played:
# blocks processed, late slots and blocks lost, the real-time factor of the
# processing, the echo reduction on the output, what the processing leaves of
# the talker, and where the output WAV and the log are.
#
# The service runs as `murend_sim` (murend's library with every path below the
# root and the audio control stand-in) with the real processing object.
#
# However the job ends (done, Ctrl-C, SIGTERM, SIGHUP, an error), it stops
# every program it started (the set-up and its build with every process under
# them), moves the output WAV and the service's log into BUILD/murend-job/
# (replacing the previous run's, when this run made any) and removes its board
# root (the 512 MiB sparse memory file among it). Killed outright (kill -9,
# the OOM killer), it can do none of that: its programs end with it (each gets
# SIGTERM as its parent dies), and the next run removes the root it left.
set -euo pipefail
usage='usage: bash scripts/run.sh [--built BUILD_DIR]
       bash scripts/run_murend.sh [--built BUILD_DIR]
  murend'"'"'s main job: sets up and builds build/host (or $MUREND_BUILD), plays the
  bundled capture through simfw into murend_sim and prints its figures; the
  output WAV and the log go to murend-job/ in the build tree, replacing the
  last run'"'"'s; the board root under /tmp is removed.
  --built BUILD_DIR  run the programs already built in BUILD_DIR (no set-up, no build)
'
build=${MUREND_BUILD:-build/host} built=0
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) printf '%s' "$usage"; exit 2 ;;
    --built)
      [ $# -ge 2 ] || { printf 'run_murend.sh: --built needs a build directory\n%s' "$usage" >&2; exit 2; }
      case $2 in /*) build=$2 ;; *) build=$PWD/$2 ;; esac  # from where it was called
      built=1
      shift 2 ;;
    *) printf 'unknown option or argument: %s\n%s' "$1" "$usage" >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")/.."
service=murend_sim offline=murend_offline object="the real processing object"
bin=$build/voice/service
firmware=$build/platform/simfw/simfw
assets=voice/service/assets
keep=$build/murend-job
root= why= kept=0 said= keep_failed= made=1 step= step_pid= step_out= stage= cut=0 kept_whole=0 job_out=
# The hidden copies ($stage below) that killed jobs left beside $keep; only
# while holding the build tree's lock, which a job holds (and the copy it
# runs with it) as long as it keeps its results. Only our own directories of
# this exact name are looked at.
sweep_stages() {
  local d
  for d in "$build"/.murend-job.??????; do
    [[ ${d##*/} =~ ^\.murend-job\.[A-Za-z0-9]{6}$ ]] && [ -d "$d" ] && [ ! -L "$d" ] && [ -O "$d" ] || continue
    rm -rf -- "$d" 2>/dev/null || true
  done
}
# The output WAV and the log, into their one place; once. Copied whole into a
# hidden directory beside it first ($stage), which then takes the place of
# the last run's: a copy that fails (a full or read-only build tree) or that
# a signal cuts short (finish removes it) leaves nothing cut under that
# name, and $keep_failed says why. False then. A run that made neither
# leaves the last run's as it was ($made 0).
keep_results() {
  [ "$kept" -eq 0 ] && [ -n "$root" ] && [ -d "$root" ] || return 0
  kept=1
  local f err lock
  made=0
  for f in "$root"/murend_out.wav "$root"/tmp/var/log/voice.log*; do
    [ ! -e "$f" ] || made=1
  done
  [ "$made" -eq 1 ] || return 0
  if ! err=$({ exec {lock}<"$build"; } 2>&1); then
    keep_failed=${err##*: }
    return 1
  fi
  exec {lock}<"$build"
  flock "$lock"
  sweep_stages
  if ! stage=$(mktemp -d "$build/.murend-job.XXXXXX" 2>&1); then
    keep_failed=${stage##*: } stage=
  else
    chmod =rwx "$stage"  # as a directory made under the umask, not mktemp's 0700
    for f in "$root"/murend_out.wav "$root"/tmp/var/log/voice.log*; do
      [ ! -e "$f" ] || err=$(cp -- "$f" "$stage"/ 2>&1) || { keep_failed=${err##*: }; break; }
    done
    if [ -z "$keep_failed" ]; then
      err=$(rm -rf -- "$keep" 2>&1 && mv -T -- "$stage" "$keep" 2>&1) && kept_whole=1 || keep_failed=${err##*: }
    fi
  fi
  [ -z "$keep_failed" ] || { [ -z "$stage" ] || rm -rf -- "$stage"; }
  stage=
  exec {lock}<&-
  [ -z "$keep_failed" ]
}
# The job's own lines, on its standard output. One it cannot write (a full
# or closed output, a pipe no one reads) ends the job: a run cut short so
# is not kept (the last run's murend-job/ stands), and the last line goes to
# stderr as ever.
say() {
  local err= st=0
  if [ -n "$job_out" ]; then
    err=$(printf '%s\n' "$@" 2>&1 >&"$job_out") || st=$?
  else
    st=1
  fi
  [ "$st" -ne 0 ] || return 0
  err=${err##*: }
  if [ -z "$err" ]; then
    if [ "$st" -eq 141 ]; then err="Broken pipe"; else err="Bad file descriptor"; fi
  fi
  why="cannot write its own output: $err" cut=1
  exit 1
}
# A board memory page that a full file system cannot back kills a program
# that maps it with SIGBUS: after such a death, the system's reason when the
# root's file system is full then.
full_root() {
  local free
  [ "$1" -eq $((128 + $(kill -l BUS))) ] && free=$(stat -f -c '%a' "$root" 2>/dev/null) && [ "$free" -eq 0 ] || return 0
  echo ": the file system of $root is full: No space left on device"
}
# How a program ended, from its status: "status N" or "killed by SIGNAME".
ended() {
  if [ "$1" -gt 128 ] && [ "$1" -lt 160 ] && kill -l "$1" >/dev/null 2>&1; then
    echo "killed by SIG$(kill -l "$1")"
  else
    echo "status $1"
  fi
}
# Whatever ends the job: stop what it started (background programs ignore
# the terminal's Ctrl-C), keep the results, remove the board root, say so.
finish() {
  local status=$1 pids pid comm names= what
  trap '' INT TERM HUP
  pids=$(jobs -rp)
  for pid in $pids; do  # named while they run (the shell reaps them at once)
    read -r comm 2>/dev/null </proc/"$pid"/comm || comm="pid $pid"
    names+="${names:+, }$comm"
  done
  for pid in $pids; do kill -TERM "$pid" 2>/dev/null || true; done
  # Nor is simfw's output read now: closed, so that it cannot block on it.
  [ -z "${fwout:-}" ] || exec {fwout}<&-
  if [ -n "$step_pid" ]; then  # the program run_step waits on (a set-up step with all of its group)
    names+="${names:+, }$step"
    kill -TERM "$step_pid" 2>/dev/null || true
    # Its output is read no more: closed, so that a step writing it does not
    # block (the relay's tee reads on into /dev/null) but ends on the SIGTERM.
    exec {step_out}<&-
    wait "$step_pid" 2>/dev/null || true
  fi
  wait 2>/dev/null || true
  [ "$cut" -eq 0 ] || kept=1  # a run its own output cut short is not kept
  if [ -n "$stage" ] && [ -e "$stage" ]; then  # a keep the signal cut short: the last run's stands
    rm -rf -- "$stage"
    keep_failed="the job ended while it copied them"
  fi
  keep_results || true
  [ -z "$root" ] || rm -rf "$root"
  if [ "$status" -ne 0 ] && [ -n "$why$root" ]; then
    what="murend main job: ${why:-failed (status $status)}; stopped ${names:-nothing (none was running)}"
    if [ -n "$keep_failed" ]; then
      what+="; removed $root; could not keep the output so far and the log in $keep/: $keep_failed"
    elif [ -n "$root" ] && [ "$cut" -eq 1 ] && [ "$kept_whole" -eq 0 ]; then
      what+="; removed $root; left $keep/ as it was (the run was cut short)"
    elif [ -n "$root" ] && [ "$made" -eq 0 ]; then
      what+="; removed $root; the run had made no output and no log"
    elif [ -n "$root" ]; then
      what+="; removed $root; the output so far and the log are in $keep/"
    fi
    echo "$what" >&2
  fi
  exit "$status"
}
{ exec {job_out}>&1; } 2>/dev/null || job_out=
trap 'finish $?' EXIT
trap 'why="interrupted (SIGINT)"; exit 130' INT
trap 'why="ended by SIGTERM"; exit 143' TERM
trap 'why="ended by SIGHUP"; exit 129' HUP

# Every program of the job gets SIGTERM when the job dies, however it dies
# (started as a simple command or exec'd, so that the job itself or the
# subshell it waits on is its parent). A job that died before the death
# signal was set sends none: the program then finds its parent is no longer
# the job and ends at once.
child=(setpriv --pdeathsig TERM -- bash -c '[ "$PPID" -eq "$1" ] || exit 143; shift; exec "$@"' guard "$$")
# A set-up step's command, its output relayed by `tee -p`, which outlives a
# SIGTERM and reads on when the job, killed outright, no longer does: a line
# written then must not kill ninja (SIGPIPE) before it has passed the SIGTERM
# on to its compilers. It ends when the command (with ninja and the
# compilers) has ended, with the command's status.
relay='trap "" TERM; (trap - TERM; exec "$@") </dev/null 2>&1 | (exec tee -p /dev/null); exit "${PIPESTATUS[0]}"'
# Lines of a step that say what failed, the system's reason first: a full or
# read-only disk, then what the linker missed, then a compiler's, cmake's or
# a tool's error. Summaries that only say a step before failed never count.
reasons=('No space left on device|Read-only file system|Disk quota exceeded|Cannot allocate memory'
  'undefined reference to|multiple definition of|cannot find -l'
  '(^|[[:space:]])([Ff]atal )?[Ee]rror:|^CMake Error|^E: ')
summaries='^collect2: error: |^ninja: build stopped|^make(\[[0-9]+\])?: \*\*\*|^gmake(\[[0-9]+\])?: \*\*\*'
# Runs a program of the job to its end: its name, how, then its command.
# How: "shown" or "kept" (a step of the set-up, its output shown as it comes
# or kept back) runs it through $relay in a process group of its own led by
# timeout (with no time limit), which passes a SIGTERM on to the whole group
# (cmake --build holds one back until ninja ends; ninja passes it on to its
# compilers);
# "tool" runs a tool of the job alone, its output in $said. Either gets
# SIGTERM as the job dies, and from finish on any other end of the job. The
# job reads the output through a pipe while the program runs, so that a
# signal to the job is acted on at once. One that fails ends the job naming
# it: a tool with its last line (which says why), a set-up step with the
# first line it printed of the best kind in $reasons (a CMake error with the
# line after it), else its last line, after the last lines of a kept-back
# output. The program is looked up on PATH first (never in the working
# directory, whose cmake/ is no program): one missing is named so.
run_step() {
  local name=$1 how=$2 line last= reason= rank=${#reasons[@]} r join=0 n=0 i st=0 lines=() prog
  local lead=(timeout 0 bash -c "$relay" step)
  shift 2
  said=
  [ "$how" != tool ] || lead=()
  prog=$(type -P -- "$1") || { why="$name failed: $1: command not found"; exit 1; }
  shift
  set -- "$prog" "$@"
  exec {step_out}< <(exec "${child[@]}" "${lead[@]}" "$@" </dev/null 2>&1)
  step_pid=$! step=$name
  while IFS= read -r -u "$step_out" line || [ -n "$line" ]; do
    if [ "$how" = tool ]; then
      said+=${said:+$'\n'}$line
      continue
    fi
    line=${line:0:500}
    [ "$how" != shown ] || printf '%s\n' "$line" >&2
    lines[n++ % 20]=$line
    if [ "$join" -eq 1 ] && [[ $line =~ [^[:space:]] ]]; then
      reason+=" ${line#"${line%%[![:space:]]*}"}" join=0
    elif ! [[ ${line#"${line%%[![:space:]]*}"} =~ $summaries ]]; then
      for ((r = 0; r < rank; r++)); do
        [[ $line =~ ${reasons[r]} ]] || continue
        reason=${line#"${line%%[![:space:]]*}"} rank=$r join=0
        [[ $reason != *: ]] || join=1
        break
      done
      [ -z "$line" ] || last=$line
    fi
  done
  wait "$step_pid" || st=$?
  step_pid=
  exec {step_out}<&-
  [ "$st" -ne 0 ] || return 0
  if [ "$how" = tool ]; then
    reason=${said##*$'\n'}
  elif [ "$how" = kept ]; then
    for ((i = n > 20 ? n - 20 : 0; i < n; i++)); do printf '%s\n' "${lines[i % 20]}" >&2; done
  fi
  reason=${reason:-$last}
  why="$name failed ($(ended "$st"))${reason:+: $reason}"
  exit 1
}
if [ "$built" -eq 0 ]; then
  run_step "the set-up (scripts/setup.sh)" shown bash scripts/setup.sh
  # Every option this job relies on is set here, whatever the directory held.
  run_step "the build's configuration (cmake)" kept \
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_VOICE=ON
  run_step "the set-up build (cmake --build)" kept \
    cmake --build "$build" -j "$(nproc)" --target simfw "$service" "$offline" murend_score
fi
for p in "$firmware" "$bin/$service" "$bin/$offline" "$bin"/murend_score; do
  [ -x "$p" ] || { echo "run_murend.sh: no program $p (build the tree first)" >&2; exit 2; }
done

# A job holds the lock of its root (job.lock) while it or a program it
# started runs; roots of killed jobs, whose lock no one holds, are removed
# here. Only our own directories of this exact name are looked at.
for d in /tmp/murend-run-??????; do
  [[ ${d#/tmp/} =~ ^murend-run-[A-Za-z0-9]{6}$ ]] && [ -d "$d" ] && [ ! -L "$d" ] && [ -O "$d" ] || continue
  [ -f "$d"/job.lock ] && [ ! -L "$d"/job.lock ] || continue
  # Opened as it is, never made: flock(1) on the name would make it anew
  # in a root its job is removing, and so keep that job from removing it.
  { flock -n 9 && rm -rf -- "$d"; } 2>/dev/null 9<"$d"/job.lock || true
done

# So are the hidden copies of killed jobs' results beside $keep, unless a
# job keeps its own there now.
if exec {tree_lock}<"$build"; then
  ! flock -n "$tree_lock" || sweep_stages
  exec {tree_lock}<&-
fi 2>/dev/null

root=$(mktemp -d /tmp/murend-run-XXXXXX 2>&1) || {
  why="cannot make a board root under /tmp: ${root##*: }" root=
  exit 1
}
# A step of the job's own on its root: what it does, then its command; one
# that fails ends the job saying so, with the system's reason.
root_step() {
  local what=$1 err
  shift
  err=$("$@" 2>&1) || { why="$what: ${err##*: }"; exit 1; }
}
# Locked before it bears its name, so that no other run's sweep above takes
# this root for a dead one.
root_step "cannot lay out the board root $root" touch "$root"/job.lock.new
exec {lock}>"$root"/job.lock.new
flock -n "$lock"
root_step "cannot lay out the board root $root" mv "$root"/job.lock.new "$root"/job.lock
root_step "cannot lay out the board root $root" \
  mkdir -p "$root"/dev "$root"/vendor/corvane "$root"/tmp/var/log "$root"/data/vendor
root_step "cannot copy the preset to $root/vendor/corvane/murend.dat" \
  cp "$assets"/murend.dat "$root"/vendor/corvane/murend.dat
out=$root/murend_out.wav

# What simfw prints (its summary, or why it failed) comes through a pipe,
# never through a file on /tmp: a full /tmp must not hide the reason.
root_step "cannot lay out the board root $root" mkfifo "$root"/simfw.out
"${child[@]}" "$firmware" "$root" --wav "$assets"/murend_capture.wav --down-wav "$out" \
  --mode realtime --seconds 30 --wait-attach --until-end >"$root"/simfw.out 2>&1 </dev/null &
fw=$!
exec {fwout}<"$root"/simfw.out
# The service starts once the firmware has published its queue.
while [ ! -s "$root"/dev/qvdaudio ]; do
  kill -0 "$fw" 2>/dev/null || {
    st=0
    wait "$fw" 2>/dev/null || st=$?
    said=$(cat <&"$fwout")
    why="simfw ended ($(ended "$st")) before it published its queue${said:+: ${said##*$'\n'}}"
    exit 1
  }
  sleep 0.05
done
"${child[@]}" "$bin/$service" "$root" </dev/null {fwout}<&- &
svc=$!
# Running once it has opened its log (or ended, which the wait below reports).
while [ ! -s "$root"/tmp/var/log/voice.log ] && kill -0 "$svc" 2>/dev/null; do sleep 0.05; done
say "murend main job: simfw and $service running on $root (about 25 s; Ctrl-C stops both)"
# Until one of the two ends (the firmware, once the capture has come back).
while kill -0 "$fw" 2>/dev/null && kill -0 "$svc" 2>/dev/null; do sleep 0.1; done
if ! kill -0 "$svc" 2>/dev/null; then
  st=0
  wait "$svc" 2>/dev/null || st=$?
  why="$service ended ($(ended "$st")) before simfw had played the capture$(full_root "$st")"
  exit 1
fi
st=0
wait "$fw" 2>/dev/null || st=$?
said=$(cat <&"$fwout")
exec {fwout}<&- && fwout=
# Its last line says why it failed.
[ "$st" -eq 0 ] || { why="simfw failed ($(ended "$st"))$(full_root "$st")${said:+: ${said##*$'\n'}}"; exit "$st"; }
kill "$svc" 2>/dev/null || true
wait "$svc" 2>/dev/null || true

summary='^simfw: ([0-9]+) frames sent, ([0-9]+) late slots, ([0-9]+) frames never sent, ([0-9]+) frames received$'
[[ $said =~ $summary ]] || { why="simfw printed no summary${said:+: ${said##*$'\n'}}"; exit 1; }
sent=${BASH_REMATCH[1]} late=${BASH_REMATCH[2]} waiting=${BASH_REMATCH[3]} received=${BASH_REMATCH[4]}
run_step "$offline" tool "$bin/$offline" "$assets"/murend.dat "$assets"/murend_capture.wav "$root"/offline.wav
rtf=$(sed -n 's/^real-time factor: //p' <<<"$said")
run_step murend_score tool "$bin"/murend_score "$assets"/murend_capture.wav "$out" "$assets"/murend_talker.wav
erle=$(sed -n 's/^echo reduction: //p' <<<"$said")
talker=$(sed -n 's/^talker level: //p' <<<"$said")
keep_results || { why="simfw had played the capture, but the job could not keep its output"; exit 1; }

say "murend main job, with $object" \
  "  capture:           $assets/murend_capture.wav ($((sent / 256)) blocks sent by the firmware)" \
  "  blocks processed:  $((received / 256))" \
  "  late slots:        $late (16 ms slots that ended on a full up ring, their block still waiting; it went out later)" \
  "  blocks lost:       $(( (waiting + 255) / 256 )) never sent, $(( (sent - received) / 256 )) not returned" \
  "  real-time factor:  $rtf" \
  "  echo reduction:    $erle (microphone 0 in, output channel 0 out, far-end-only stretches)" \
  "  talker level:      $talker (talker alone at microphone 0 in, output channel 0 out, near-end-only stretches)" \
  "  output WAV:        $keep/murend_out.wav" \
  "  log:               $keep/voice.log" \
  "  (the board root $root is removed as the job ends; the next run replaces $keep/)"
