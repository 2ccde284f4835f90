#!/bin/sh
# Our tools' and stand-ins' command lines: -h/--help, an unknown option and a
# bad value, each run as a real process; the table gives the status and a
# text the output must hold. Nothing a refused line starts may leave a file.
# $1: the tool's name (the table's key), $2: emulator prefix (may be empty;
# `bash` for a script), $3: the tool's binary.
set -u
tool=$1 emu=$2 bin=$3
assets=$(cd "$(dirname "$0")/../../../voice/service/assets" && pwd)
dir=$(mktemp -d /tmp/cli_table.XXXXXX) || exit 1
work=$dir/work
mkdir -p "$work" "$dir/sandbox" "$dir/empty_root"
cd "$work" || exit 1
failures=0 rows=0 under=

# row STATUS TEXT [NAME=VALUE...] -- ARGUMENTS...
row() {
  want=$1 text=$2
  shift 2
  envs=
  while [ "$1" != "--" ]; do envs="$envs $1"; shift; done
  shift
  rows=$((rows + 1))
  # shellcheck disable=SC2086  # the emulator prefix and the settings are words
  out=$(env -u MEDIASANDBOX_ROOT -u ZLINKCOMP_FAULTS -u ZLINKCOMP_SOCKET POVATV_BINDER_DIR="$dir/binder" $envs \
        $under $emu "$bin" "$@" </dev/null 2>&1)
  got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL: $tool $*: status $got, want $want; output:"; echo "$out"
    failures=$((failures + 1))
  elif ! printf '%s\n' "$out" | grep -qF -- "$text"; then
    echo "FAIL: $tool $*: output lacks \"$text\":"; echo "$out"
    failures=$((failures + 1))
  fi
  if [ -n "$(ls -A "$work")" ]; then
    echo "FAIL: $tool $*: left $(ls -A "$work")"
    failures=$((failures + 1))
    rm -rf "${work:?}"/* "$work"/.[!.]* 2>/dev/null
  fi
}

# under WRAPPER STATUS TEXT ... : a row run through WRAPPER (a limit or a
# closed descriptor set up before the tool starts).
under() {
  under=$1
  shift
  row "$@"
  under=
}
# A file size limit of 1 KiB, and standard output closed.
printf '#!/bin/sh\nulimit -f 2 || exit 99\nexec "$@"\n' >"$dir/limited"
printf '#!/bin/sh\nexec "$@" >&-\n' >"$dir/no_stdout"
chmod +x "$dir/limited" "$dir/no_stdout"
# An output named through a symbolic link, $dir/out.link -> disk/out, on a
# full disk of its own (a 64 KiB tmpfs in a private mount namespace, filled
# before the tool starts) or under the 1 KiB file size limit: the tool's
# status, or 99 when a file is left behind the link.
cat >"$dir/linked" <<'EOF'
#!/bin/sh
d=$(dirname "$0") how=$1
shift
mkdir -p "$d/disk" && ln -sfn disk/out "$d/out.link" || exit 98
if [ "$how" = full ]; then
  mount -t tmpfs -o size=64k none "$d/disk" || exit 98
  cat /dev/zero >"$d/disk/fill" 2>/dev/null
  "$@"
else
  (ulimit -f 2 && exec "$@")
fi
st=$?
[ ! -e "$d/disk/out" ] || { echo "left $(wc -c <"$d/disk/out") bytes behind the link"; st=99; }
rm -f "$d/disk/out" "$d/disk/fill" "$d/out.link"
exit $st
EOF
printf '#!/bin/sh\nexec unshare -m sh "$(dirname "$0")/linked" full "$@"\n' >"$dir/full_link"
printf '#!/bin/sh\nexec sh "$(dirname "$0")/linked" limited "$@"\n' >"$dir/limited_link"
chmod +x "$dir/full_link" "$dir/limited_link"
link=$dir/out.link
# The tool in a directory whose absolute name is longer than PATH_MAX, its
# output named there, relative, under the 1 KiB file size limit: the tool's
# status, or 99 when a file is left there.
cat >"$dir/in_deep" <<'EOF'
#!/bin/sh
d=$(dirname "$0") seg=$(printf '%0200d' 0) i=0
mkdir "$d/deep" && cd -P "$d/deep" || exit 98
while [ $i -lt 25 ]; do mkdir "$seg" && cd -P "./$seg" || exit 98; i=$((i + 1)); done
(ulimit -f 2 && exec "$@")
st=$?
[ -z "$(ls -A)" ] || { echo "left $(ls -A) in the deep directory"; st=99; }
cd / && rm -rf "$d/deep"
exit $st
EOF
# The tool as user nobody under the 1 KiB limit. `unsearchable`: in
# $dir/nobody/p/q, whose parent has lost its search bit, the output named
# there, relative (99 when a file is left there). `locked`: writing
# $dir/nobody/locked/out, a file it may write in a directory that will not
# let it remove the file (which stays); `locked_full` the same on a full
# disk of its own (as full_link's), $dir/nobody/root its own directory.
cat >"$dir/as_nobody" <<'EOF'
#!/bin/sh
d=$(dirname "$0") how=$1
shift
t=$d/nobody
mkdir -p "$t/p/q" "$t/locked" "$t/root" && : >"$t/locked/out" && chmod 666 "$t/locked/out" &&
  chown -R 65534:65534 "$t/p" "$t/root" || exit 98
if [ "$how" = unsearchable ]; then
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    sh -c 'cd "$0/p/q" && chmod 600 "$0/p" && ulimit -f 2 && exec "$@"' "$t" "$@"
  st=$?
  chmod 700 "$t/p"
  [ -z "$(ls -A "$t/p/q")" ] || { echo "left $(ls -A "$t/p/q")"; st=99; }
elif [ "$how" = locked_full ]; then
  unshare -m sh -c 'mount -t tmpfs -o size=64k,mode=755 none "$0/locked" && : >"$0/locked/out" &&
    chmod 666 "$0/locked/out" || exit 98
    cat /dev/zero >"$0/locked/fill" 2>/dev/null
    exec setpriv --reuid=65534 --regid=65534 --clear-groups "$@"' "$t" "$@"
  st=$?
else
  setpriv --reuid=65534 --regid=65534 --clear-groups sh -c 'ulimit -f 2 && exec "$@"' sh "$@"
  st=$?
fi
rm -rf "$t"
exit $st
EOF
chmod +x "$dir/in_deep" "$dir/as_nobody"
# Another user needs root (and setpriv), and a tool and inputs that user can
# reach; without them the rows as nobody are left out.
as_nobody=
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null 2>&1 && chmod 711 "$dir" &&
   setpriv --reuid=65534 --regid=65534 --clear-groups sh -c 'test -x "$0" && test -r "$1"' "$bin" \
     "$assets/murend_default.txt" 2>/dev/null; then
  as_nobody=$dir/as_nobody
else
  echo "note: not root, no setpriv, or the tool out of nobody's reach; the rows as nobody are left out"
fi
# nobody_row HOW STATUS TEXT -- ARGUMENTS: a row as nobody (see as_nobody).
nobody_row() {
  how=$1
  shift
  if [ -n "$as_nobody" ] && { [ "$how" != locked_full ] || [ -n "$full_link" ]; }; then
    under "$as_nobody $how" "$@"
  fi
}
# A private mount namespace needs root; without one the full disk rows are left out.
mkdir "$dir/disk"
if unshare -m sh -c "mount -t tmpfs -o size=4k none '$dir/disk'" 2>/dev/null; then
  full_link=$dir/full_link
else
  full_link= && echo "note: no private mount namespace here; the full disk rows are left out"
fi
# full_link_row STATUS TEXT -- ARGUMENTS: a row on the full disk through the link.
full_link_row() {
  [ -z "$full_link" ] || under "$full_link" "$@"
}

help_rows() {  # the usage's first words
  row 2 "$1" -- --help
  row 2 "$1" -- -h
  row 2 "unknown option or argument: --bogus" -- --bogus
}

long=$dir/$(printf '%0120d' 0)
# Inputs that are missing or cut, and an output on a full device: each said
# as what it is, with the system's reason.
gone=$dir/nonexistent.wav
head -c 100044 "$assets/murend_capture.wav" >"$dir/cut.wav"  # the header promises 4608000 bytes
le32() {
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"
}
{  # ten blocks of the capture, whole
  printf 'RIFF'; le32 $((36 + 30720)); printf 'WAVEfmt '; le32 16; printf '\001\000\006\000'
  le32 16000; le32 192000; printf '\014\000\020\000data'; le32 30720
  tail -c +45 "$assets/murend_capture.wav" | head -c 30720
} >"$dir/short.wav"
head -c 20 "$assets/murend_capture.wav" >"$dir/head.wav"  # cut inside its header
# Headers that are not the plain 44-byte one, whole and cut inside them: an
# 18-byte fmt chunk (data's chunk header at 38-45), a LIST chunk before the
# data (its body at 44-83).
{
  printf 'RIFF'; le32 $((38 + 30720)); printf 'WAVEfmt '; le32 18; printf '\001\000\006\000'
  le32 16000; le32 192000; printf '\014\000\020\000\000\000data'; le32 30720
  tail -c +45 "$assets/murend_capture.wav" | head -c 30720
} >"$dir/fmt18.wav"
{
  printf 'RIFF'; le32 $((84 + 30720)); printf 'WAVEfmt '; le32 16; printf '\001\000\006\000'
  le32 16000; le32 192000; printf '\014\000\020\000LIST'; le32 40
  printf 'INFOISFT'; le32 28; printf '%-27s\000' 'room capture, ten blocks'; printf 'data'; le32 30720
  tail -c +45 "$assets/murend_capture.wav" | head -c 30720
} >"$dir/list.wav"
head -c 44 "$dir/fmt18.wav" >"$dir/fmt18_44.wav"
head -c 45 "$dir/fmt18.wav" >"$dir/fmt18_45.wav"
head -c 50 "$dir/list.wav" >"$dir/list_50.wav"
head -c 70 "$dir/list.wav" >"$dir/list_70.wav"
# A whole file that ends after its fmt chunk, as its RIFF size says: no
# data, but nothing cut.
{
  printf 'RIFF'; le32 28; printf 'WAVEfmt '; le32 16; printf '\001\000\006\000'
  le32 16000; le32 192000; printf '\014\000\020\000'
} >"$dir/no_data.wav"
# The same with 3 bytes after its RIFF end, too few for a chunk header:
# still whole, and no WAV file.
{ cat "$dir/no_data.wav"; printf 'xyz'; } >"$dir/no_data_3.wav"
# Cut before the file's first chunk: inside "RIFF", inside the RIFF size, and
# (the RIFF size 0, as a writer leaves it before it patches the header)
# inside "WAVE".
printf 'RIF' >"$dir/riff_3.wav"
head -c 6 "$dir/fmt18.wav" >"$dir/riff_6.wav"
{ printf 'RIFF'; le32 0; printf 'WA'; } >"$dir/riff0_10.wav"
# The cut headers' lengths, and what each file's RIFF size promises.
cuts="fmt18_44:44:30766 fmt18_45:45:30766 list_50:50:30812 list_70:70:30812 riff_3:3:12 riff_6:6:12 riff0_10:10:12"
mkfifo "$dir/fifo.wav"  # an input that is no regular file (opening it for reading would block)
fifo="cannot read $dir/fifo.wav: not a regular file"
{  # one channel of speech for room_capture, whole
  printf 'RIFF'; le32 $((36 + 30720)); printf 'WAVEfmt '; le32 16; printf '\001\000\001\000'
  le32 16000; le32 32000; printf '\002\000\020\000data'; le32 30720
  tail -c +45 "$assets/murend_capture.wav" | head -c 30720
} >"$dir/mono.wav"
mkdir "$dir/speech" "$dir/speech_cut" "$dir/speech_gone"
for f in near far_a far_b; do cp "$dir/mono.wav" "$dir/speech/$f.wav"; cp "$dir/mono.wav" "$dir/speech_gone/$f.wav"; done
cp "$dir/speech/far_a.wav" "$dir/speech/far_b.wav" "$dir/speech_cut/" && cp "$dir/cut.wav" "$dir/speech_cut/near.wav"
rm "$dir/speech_gone/far_b.wav"
# Speech whose rate word says 8 Hz: 2000 times as many frames at 16 kHz
# (minutes of work and gigabytes at 1 Hz).
mkdir "$dir/speech_8hz" && cp "$dir/speech/far_a.wav" "$dir/speech/far_b.wav" "$dir/speech_8hz/"
{
  printf 'RIFF'; le32 $((36 + 30720)); printf 'WAVEfmt '; le32 16; printf '\001\000\001\000'
  le32 8; le32 16; printf '\002\000\020\000data'; le32 30720
  tail -c +45 "$assets/murend_capture.wav" | head -c 30720
} >"$dir/speech_8hz/near.wav"
# At 2^31 Hz, a rate word past the largest signed one.
mkdir "$dir/speech_2ghz" && cp "$dir/speech/far_a.wav" "$dir/speech/far_b.wav" "$dir/speech_2ghz/"
{
  printf 'RIFF'; le32 $((36 + 30720)); printf 'WAVEfmt '; le32 16; printf '\001\000\001\000'
  le32 2147483648; le32 0; printf '\002\000\020\000data'; le32 30720
  tail -c +45 "$assets/murend_capture.wav" | head -c 30720
} >"$dir/speech_2ghz/near.wav"
# And at 8 kHz, the lowest rate taken.
mkdir "$dir/speech_8khz" && cp "$dir/speech/far_a.wav" "$dir/speech/far_b.wav" "$dir/speech_8khz/"
{
  printf 'RIFF'; le32 $((36 + 30720)); printf 'WAVEfmt '; le32 16; printf '\001\000\001\000'
  le32 8000; le32 16000; printf '\002\000\020\000data'; le32 30720
  tail -c +45 "$assets/murend_capture.wav" | head -c 30720
} >"$dir/speech_8khz/near.wav"
# Standard output closed: said before any file is opened (one opened would
# take its number). Not through an emulator, whose own files would take it.
no_stdout_row() {
  [ -n "$emu" ] || under "$dir/no_stdout" 1 "$tool: cannot write standard output: Bad file descriptor" -- "$@"
}
case $tool in
  simfw)
    help_rows "usage: simfw ROOT"
    row 2 "unknown option or argument: --bogus" -- root --bogus
    row 2 "bad --seconds 'abc'" -- root --seconds abc
    row 2 "bad --seconds '-1'" -- root --seconds -1
    row 2 "bad --seconds '0'" -- root --seconds 0
    row 2 "bad --mode 'slow'" -- root --mode slow
    row 2 "bad --poke-up '12=x'" -- root --poke-up 12=x
    row 2 "bad --poke-queue '0x100000000=1'" -- root --poke-queue 0x100000000=1
    row 2 "--wav needs a value" -- root --wav
    row 1 "simfw: cannot open $gone: No such file or directory" -- "$dir/fw" --wav "$gone"
    row 1 "simfw: $dir/cut.wav: data cut short (100000 of 4608000 bytes)" -- "$dir/fw" --wav "$dir/cut.wav"
    row 1 "simfw: cannot write /dev/full: No space left on device" -- "$dir/fw" --down-wav /dev/full --mode fast --seconds 5
    row 1 "simfw: $dir/head.wav: data cut short (20 of 4608044 bytes)" -- "$dir/fw" --wav "$dir/head.wav"
    row 1 "simfw: $fifo" -- "$dir/fw" --wav "$dir/fifo.wav"
    under "$dir/limited" 1 "File too large" -- "$dir/fw_limited" --down-wav out.wav --mode fast --seconds 1
    full_link_row 1 "simfw: cannot write $link: No space left on device" -- "$dir/fw" --down-wav "$link" --mode fast --seconds 1
    for c in $cuts; do
      n=${c#*:}
      row 1 "simfw: $dir/${c%%:*}.wav: data cut short (${n%:*} of ${n#*:} bytes)" -- "$dir/fw" --wav "$dir/${c%%:*}.wav"
    done
    # The whole files are taken: the down WAV, opened next, is what fails.
    for f in fmt18 list; do
      row 1 "simfw: cannot write $gone/down.wav: No such file or directory" -- "$dir/fw" --wav "$dir/$f.wav" --down-wav "$gone/down.wav"
    done
    row 1 "simfw: $dir/no_data.wav is not a 6-channel 16-bit 16 kHz WAV file" -- "$dir/fw" --wav "$dir/no_data.wav"
    row 1 "simfw: $dir/no_data_3.wav is not a 6-channel 16-bit 16 kHz WAV file" -- "$dir/fw" --wav "$dir/no_data_3.wav"
    # A down WAV that cannot be removed is said so, after the write's line.
    nobody_row locked_full 1 "simfw: cannot remove $dir/nobody/locked/out: Permission denied" -- "$dir/nobody/root" --down-wav "$dir/nobody/locked/out" --mode fast --seconds 1
    no_stdout_row "$dir/fw_closed" --mode fast --seconds 1
    ;;
  murend_sim | murend_fake)
    help_rows "ROOT"
    row 2 "usage:" --
    row 1 "$dir/nonexistent is not a directory" -- "$dir/nonexistent"
    # The service's own start-up refusal keeps the service's status.
    row 0 "the service did not start under $dir/empty_root" -- "$dir/empty_root"
    ;;
  run.sh | run_murend.sh)  # the main job: nothing set up, built or started
    help_rows "usage: bash scripts/run.sh [--built BUILD_DIR]"
    row 2 "unknown option or argument: extra" -- --built "$dir/nonexistent" extra
    row 2 "run_murend.sh: --built needs a build directory" -- --built
    row 2 "no program $dir/nonexistent/platform/simfw/simfw" -- --built "$dir/nonexistent"
    ;;
  murend_offline)
    help_rows "usage: murend_offline PRESET"
    row 2 "usage: murend_offline" -- a b
    row 1 "murend_offline: cannot open $dir/nonexistent: No such file or directory" -- "$dir/nonexistent" "$dir/in.wav" out.wav
    row 1 "murend_offline: cannot open $gone: No such file or directory" -- "$assets/murend.dat" "$gone" out.wav
    row 1 "murend_offline: $dir/cut.wav: data cut short (100000 of 4608000 bytes)" -- "$assets/murend.dat" "$dir/cut.wav" out.wav
    row 1 "murend_offline: cannot write /dev/full: No space left on device" -- "$assets/murend.dat" "$dir/short.wav" /dev/full
    row 1 "murend_offline: $dir/head.wav: data cut short (20 of 4608044 bytes)" -- "$assets/murend.dat" "$dir/head.wav" out.wav
    row 1 "murend_offline: $fifo" -- "$assets/murend.dat" "$dir/fifo.wav" out.wav
    row 1 "murend_offline: $fifo" -- "$dir/fifo.wav" "$dir/short.wav" out.wav
    under "$dir/limited" 1 "murend_offline: cannot write out.wav: File too large" -- "$assets/murend.dat" "$dir/short.wav" out.wav
    under "$dir/limited_link" 1 "murend_offline: cannot write $link: File too large" -- "$assets/murend.dat" "$dir/short.wav" "$link"
    full_link_row 1 "murend_offline: cannot write $link: No space left on device" -- "$assets/murend.dat" "$dir/short.wav" "$link"
    for c in $cuts; do
      n=${c#*:}
      row 1 "murend_offline: $dir/${c%%:*}.wav: data cut short (${n%:*} of ${n#*:} bytes)" -- "$assets/murend.dat" "$dir/${c%%:*}.wav" out.wav
    done
    row 0 "blocks: 10" -- "$assets/murend.dat" "$dir/fmt18.wav" /dev/null
    row 0 "blocks: 10" -- "$assets/murend.dat" "$dir/list.wav" /dev/null
    row 1 "murend_offline: $dir/no_data.wav is not a 6-channel 16 kHz capture" -- "$assets/murend.dat" "$dir/no_data.wav" out.wav
    row 1 "murend_offline: $dir/no_data_3.wav is not a 6-channel 16 kHz capture" -- "$assets/murend.dat" "$dir/no_data_3.wav" out.wav
    under "$dir/in_deep" 1 "murend_offline: cannot write out.wav: File too large" -- "$assets/murend.dat" "$dir/short.wav" out.wav
    nobody_row unsearchable 1 "murend_offline: cannot write out.wav: File too large" -- "$assets/murend.dat" "$dir/short.wav" out.wav
    no_stdout_row "$assets/murend.dat" "$dir/short.wav" out.wav
    ;;
  murend_score)
    help_rows "usage: murend_score CAPTURE.wav"
    row 2 "usage: murend_score" -- a
    row 1 "murend_score: cannot open $gone: No such file or directory" -- "$gone" "$gone"
    row 1 "murend_score: $dir/cut.wav: data cut short (100000 of 4608000 bytes)" -- "$assets/murend_capture.wav" "$dir/cut.wav"
    row 1 "murend_score: $fifo" -- "$assets/murend_capture.wav" "$dir/fifo.wav"
    no_stdout_row "$assets/murend_capture.wav" "$dir/short.wav"
    ;;
  murend_preset)
    help_rows "usage: murend_preset SOURCE.txt"
    row 1 "murend_preset: cannot open $dir/nonexistent: No such file or directory" -- "$dir/nonexistent" "$dir/out.dat"
    row 1 "murend_preset: cannot write /dev/full: No space left on device" -- "$assets/murend_default.txt" /dev/full
    row 1 "murend_preset: $fifo" -- "$dir/fifo.wav" out.dat
    under "$dir/limited" 1 "murend_preset: cannot write out.dat: File too large" -- "$assets/murend_default.txt" out.dat
    under "$dir/limited_link" 1 "murend_preset: cannot write $link: File too large" -- "$assets/murend_default.txt" "$link"
    full_link_row 1 "murend_preset: cannot write $link: No space left on device" -- "$assets/murend_default.txt" "$link"
    # From a deep directory and from one whose parent is not searchable the
    # cut file goes as from any other; one that cannot go is said so.
    under "$dir/in_deep" 1 "murend_preset: cannot write out.dat: File too large" -- "$assets/murend_default.txt" out.dat
    nobody_row unsearchable 1 "murend_preset: cannot write out.dat: File too large" -- "$assets/murend_default.txt" out.dat
    nobody_row locked 1 "murend_preset: cannot remove $dir/nobody/locked/out: Permission denied" -- "$assets/murend_default.txt" "$dir/nobody/locked/out"
    no_stdout_row "$assets/murend_default.txt" out.dat
    ;;
  room_capture)
    help_rows "usage: room_capture SPEECH_DIR"
    row 1 "no speech under $dir/nonexistent" -- "$dir/nonexistent" "$dir/out.wav"
    row 1 "room_capture: cannot open $dir/speech_gone/far_b.wav: No such file or directory" -- "$dir/speech_gone" out.wav
    row 1 "room_capture: $dir/speech_cut/near.wav: data cut short (100000 of 4608000 bytes)" -- "$dir/speech_cut" out.wav
    under "$dir/limited" 1 "room_capture: cannot write out.wav: File too large" -- "$dir/speech" out.wav
    # Speech at 8 Hz is refused before any work (the timeout only keeps a
    # failing run short); at 8 kHz it makes its scene and meets the limit
    # through the link. (Each run that writes makes a whole scene first: the
    # full disk through a link is the same write as murend_offline's.)
    under "timeout 20" 1 "room_capture: $dir/speech_8hz/near.wav: a rate of 8 Hz cannot be brought to 16 kHz (8000 Hz at least)" -- "$dir/speech_8hz" out.wav
    under "$dir/limited_link" 1 "room_capture: cannot write $link: File too large" -- "$dir/speech_8khz" "$link"
    row 1 "room_capture: $dir/speech_2ghz/near.wav: a rate of 2147483648 Hz cannot be brought to 16 kHz (192000 Hz at most)" -- "$dir/speech_2ghz" out.wav
    no_stdout_row "$dir/speech" out.wav
    ;;
  voice_eval)
    help_rows "usage: voice_eval"
    row 2 "bad --room 'x'" -- --room x a b
    row 2 "usage: voice_eval" -- a
    row 1 "voice_eval: cannot open $dir/speech_gone/far_b.wav: No such file or directory" -- "$dir/speech_gone" "$assets/murend.dat"
    ;;
  aec_eval)
    help_rows "usage: aec_eval"
    row 2 "bad --mic-corner 'abc'" -- --mic-corner abc
    row 2 "bad --mic-corner '0'" -- --mic-corner 0
    ;;
  aec_room)
    help_rows "usage: aec_room"
    row 2 "bad --tail 'x'" -- --tail x
    row 2 "bad --t60 '5'" -- --t60 5
    ;;
  tracker_room)
    help_rows "usage: tracker_room"
    row 2 "bad --t60 'abc'" -- --t60 abc
    row 2 "bad --word '86'" -- --word 86 1
    # A capture that is missing or cut (here inside its header) is said as such.
    row 1 "tracker_room: cannot open $gone: No such file or directory" -- --seconds 0.1 --t60 0.1 --wav "$gone" --true 0
    row 1 "tracker_room: $dir/cut.wav: data cut short (100000 of 4608000 bytes)" -- --seconds 0.1 --t60 0.1 --wav "$dir/cut.wav" --true 0
    row 1 "tracker_room: $dir/fmt18_44.wav: data cut short (44 of 30766 bytes)" -- --seconds 0.1 --t60 0.1 --wav "$dir/fmt18_44.wav" --true 0
    row 1 "cannot read $dir/no_data.wav as 16-bit PCM with 4 or more channels" -- --seconds 0.1 --t60 0.1 --wav "$dir/no_data.wav" --true 0
    ;;
  nr_eval)
    help_rows "usage: nr_eval"
    ;;
  dervb_eval)
    help_rows "usage: dervb_eval"
    ;;
  zlinkcomp_daemon)
    help_rows "usage: zlinkcomp [socket-path]"
    row 2 "usage: zlinkcomp" -- a b
    row 2 "ZLINKCOMP_FAULTS" ZLINKCOMP_FAULTS=bogus -- "$dir/link.sock"
    ;;
  zlinkcomp_ctl)
    help_rows "usage: zlinkcomp_ctl"
    row 2 "unknown option or argument: frobnicate" -- -s "$dir/none.sock" frobnicate
    row 2 "unknown option or argument: faults" -- -s "$dir/none.sock" faults
    row 2 "-s needs a socket path" -- -s
    row 2 "socket path longer than" -- -s "$long" status
    row 1 "no service at $dir/none.sock" -- -s "$dir/none.sock" status
    ;;
  povatv_echo)
    help_rows "usage: povatv_echo service NAME"
    row 2 "unknown option or argument: dance" -- dance echo
    row 2 "bad THREADS 'abc'" -- service echo abc
    row 2 "bad THREADS '0'" -- service echo 0
    row 2 "bad THREADS '65'" -- service echo 65
    row 2 "unknown option or argument: 3" -- client echo 3
    ;;
  ymx_ginga_client)
    help_rows "usage: ymx_ginga_client"
    row 2 "usage: ymx_ginga_client" -- extra
    ;;
  halprobe_fast)
    help_rows "usage: halprobe_fast [--root DIR]"
    row 2 "unknown option or argument: --root" -- --root
    ;;
  mediasandbox_player)
    help_rows "usage: mediasandbox_player"
    row 2 "unknown option or argument: --bogus" MEDIASANDBOX_ROOT="$dir/sandbox" -- -pf recipe --bogus
    row 2 "MEDIASANDBOX_ROOT (the sandbox root) is not set" -- -pf "$dir/recipe"
    row 2 "MEDIASANDBOX_ROOT (the sandbox root) is not set" MEDIASANDBOX_ROOT= -- -pf "$dir/recipe"
    row 1 "cannot open stream $dir/nonexistent" MEDIASANDBOX_ROOT="$dir/sandbox" -- -pf "$dir/nonexistent"
    row 2 "cannot read recipe $dir/nonexistent" MEDIASANDBOX_ROOT="$dir/sandbox" -- --golden "$dir/nonexistent" "$dir" 101
    ;;
  *)
    echo "FAIL: no rows for $tool"
    failures=1
    ;;
esac
cd / && rm -rf "$dir"
[ "$failures" -eq 0 ] || { echo "$failures of $rows rows failed"; exit 1; }
echo "PASS: $rows rows"
