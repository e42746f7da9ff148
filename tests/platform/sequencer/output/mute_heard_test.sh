#!/usr/bin/env bash
# A channel muted while it sounds falls silent, and the other channel plays on untouched.
# mute_while_playing plays a high flute (channel 1) over a low one (channel 2) into a private
# PulseAudio null sink whose monitor is recorded, mutes the high one 1.5 s in and unmutes it
# 1 s later; its next note comes 3.5 s in. The recording is split by pitch: the high band must
# end soon after the mute, on the wall clock (the recording's end is when the recorder
# stopped; the recorder's own path takes 20-40 ms), stay silent until that next note and come
# back with it; the low band must keep its level. The mute takes effect where the renderer
# stands, which is ahead of what is heard by the ring rendered ahead (93 to 186 ms) and the
# sound server's buffer (up to 151 ms): that is how soon it is heard, and the limit here.
# Usage: mute_heard_test.sh <mute_while_playing> <SoundFont>. Exit 77: skipped.
set -uo pipefail
program=$1 soundfont=$2
# shellcheck source=../../../support/sandbox.sh
source "$(dirname "$0")/../../../support/sandbox.sh"
# shellcheck source=../../../support/checks.sh
source "$(dirname "$0")/../../../support/checks.sh"
need_tools pulseaudio parecord sox soxi

# How long after the mute its end may be heard, recorder's path included.
mute_limit_ms=${MUTE_LIMIT_MS:-450}

dir=$(mktemp -d)
remove_at_exit "$dir"
use_own_config "$dir"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

start_pulse "$dir" mute_sink || skip "PulseAudio did not start"
start_recorder mute_sink "$dir/heard.wav"
sleep 2.5  # the recorder is deaf for its first two seconds or so
"$program" "$soundfont" >"$dir/changes.txt" 2>"$dir/program.err" ||
  { cat "$dir/program.err"; exit 1; }
sleep 0.3
recording_ended=$(now)
stop_recorder
length=$(soxi -D "$dir/heard.wav")
muted=$(awk '$1 == "mute" { print $2 }' "$dir/changes.txt")
unmuted=$(awk '$1 == "unmute" { print $2 }' "$dir/changes.txt")

# Each band's peak in windows of WINDOW seconds, as "seconds-on-the-wall-clock peak" lines.
band() {  # band WINDOW SOX-EFFECT...
  local window=$1
  shift
  sox "$dir/heard.wav" -t dat - "$@" 2>/dev/null |
    awk -v l="$length" -v e="$recording_ended" -v d="$window" '
      /^;/ { next }
      { w = int($1 / d); a = $2 < 0 ? -$2 : $2; if (a > peak[w]) peak[w] = a; if (w > last) last = w }
      END { for (w = 0; w <= last; w++) printf "%.3f %.5f\n", e - (l - w * d), peak[w] }'
}
# The high flute's band leaves out the low one's harmonics but for a trace.
band 0.01 sinc 1600 >"$dir/high.txt"
band 0.05 sinc -400 >"$dir/low.txt"

# The high band's level while both sound, where it falls below a fifth of it after the mute
# and stays there, how long after that it comes back, and whether it comes back loud.
read -r high_level fell_ms quiet_s back < <(awk -v m="$muted" '
  $1 > m - 0.8 && $1 < m - 0.1 { sum += $2; n++ }
  { t[NR] = $1; p[NR] = $2 }
  END {
    level = n ? sum / n : 0
    for (i = 1; i <= NR; i++) {
      if (t[i] <= m - 0.05 || p[i] >= level / 5) continue
      # The mute is where the band falls silent and stays so for 150 ms: a gap of a few
      # windows (the sound server waiting on a slow build to render) is not it.
      for (j = i; j < i + 15 && j <= NR && p[j] < level / 5; j++) {}
      if (j == i + 15) { fell = (t[i] - m) * 1000; at = i; break }
    }
    quiet = at ? at : NR + 1
    while (quiet <= NR && p[quiet] < level / 5) quiet++
    loud = (quiet <= NR && p[quiet + 2] >= level / 2) ? 1 : 0
    printf "%.4f %d %.3f %d\n", level, at ? fell : 99999, quiet <= NR ? t[quiet] - t[at] : -1, loud
  }' "$dir/high.txt")
# The low band's mean level before the mute and from where it is heard until after the
# unmute (the flute's own vibrato moves its peaks by a third).
read -r low_before low_after < <(awk -v m="$muted" -v u="$unmuted" -v f="$fell_ms" '
  $1 > m - 1.0 && $1 < m { b += $2; nb++ }
  $1 > m + f / 1000 && $1 < u + 1.0 { a += $2; na++ }
  END { printf "%.4f %.4f\n", nb ? b / nb : 0, na ? a / na : 0 }' "$dir/low.txt")

came_s=$(awk -v f="$fell_ms" -v q="$quiet_s" 'BEGIN { printf "%.3f", f / 1000 + q }')
echo "the high channel heard at $high_level until its mute, gone ${fell_ms} ms after it," \
  "back ${came_s} s after it; the low channel at ${low_before} before, ${low_after} after"
lt 0.02 "$high_level" || fail "the high flute was not heard before the mute ($high_level)"
[ "$fell_ms" -le "$mute_limit_ms" ] ||
  fail "the muted channel was heard ${fell_ms} ms after its mute (at most ${mute_limit_ms} ms)"
# After the unmute its next note is the one 3.5 s into the song, 2 s after the mute (and the
# little the first sound of a play waits): the note held meanwhile stays silent.
near "$came_s" 2.05 0.15 || fail "the muted channel came back ${came_s} s after its mute, not 2 s"
[ "$back" = 1 ] || fail "the muted channel's next note was not heard after the unmute"
lt 0.02 "$low_after" || fail "the low flute fell silent ($low_after)"
near "$low_after" "$low_before" "$(awk -v l="$low_before" 'BEGIN { print l * 0.1 }')" ||
  fail "the low flute changed (from $low_before to $low_after) as the other channel was muted"
[ "$failures" -eq 0 ] || exit 1
echo "The mute was heard ${fell_ms} ms after it was given, and only on its channel."
