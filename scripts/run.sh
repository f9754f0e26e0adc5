#!/usr/bin/env bash
# The system's main job: a local meeting without a browser.
#   scripts/run.sh [--keep] [--display :N] [--size WxH] [--duration S] [--language TAG]
#                  [--changes-per-second N] [--video [--loss PERCENT]]
# Builds only the meeting's programs, installs them into a temporary prefix as
# the install step places them, then runs two meetings against the installed
# programs, each participant's browser extension played against its own
# vzbridge, which starts its own VelzarHub:
#  1. audio: the start request, the meeting config, a ping, an audio join
#     (through the audio stand-in), mute, leave and stop, with a note on what
#     each message shows; it ends by checking that both programs ended in
#     order and that their log files hold lines in the log writer's format.
#  2. screen sharing: vzrelay on loopback, a presenter who shares monitor 1 and
#     an attendee who joins, on the user's display ($DISPLAY, or --display)
#     or else on a private Xvfb of --size (1920x1080; at least 1024x720)
#     showing a desktop picture of the demonstration's own; one line per
#     stage, then the first-frame time, the distinct screens shown per second
#     against the changes drawn (the desktop's clock changes 30 times a
#     second, --changes-per-second N for another rate, 60 for a source as fast
#     as a display), latency, the
#     presenter's CPU time and the PSNR between the attendee's rebuilt frame
#     and the presenter's screen, both written as PNG files into the
#     temporary folder.
#  2. with --video, instead: a video meeting: vzrelay on loopback and two
#     participants whose VelzarHubs run the synthetic test camera; each joins
#     the video conference and turns the camera on as the web page asks, and
#     each receives the other's pictures (the frame counter rising, the PSNR
#     against the test pattern above 30 dB); then each leaves and the web page
#     hears the left report. One line per stage and a summary with pictures
#     per second each way; --loss makes vzrelay drop that share of the media.
#     A private Xvfb is of --size too (1280x720 unless given, and at least
#     that: both 640x480 panels side by side).
#     Each VelzarHub's video panel shows on that display, placed side by side,
#     and is grabbed as PNG into the work folder (video/alice-pictures/panel.png,
#     video/bob-pictures/panel.png); the other's frame counter is read back from
#     the grab. A received frame and both panels are kept as
#     build/default/video-meeting-frame.png and video-meeting-panel-{alice,bob}.png.
# On a display run by a window manager the demonstrations find their windows
# and VelzarHub's where the manager put them (inside its frames).
# --duration S is how long the sharing meeting measures frames and latency
# while a window moves (10 s unless given), or how long the video meeting
# counts pictures both ways (6 s, longer while one way still lacks them).
# --language is the web page's language in the start requests (for example
# de-de; en-us unless given): VelzarHub's windows and panels speak it.
# Every message is printed both ways. The temporary folder (install,
# sandboxes, logs, pictures, the GL driver's shader cache) is removed at the
# end of a run that passed unless --keep is given; a failed run keeps it and
# says so, with its size and the folders in it to read.
# First the Debian packages it needs are installed where missing
# (scripts/setup.sh: as root, or through sudo, which may ask for the
# password). Exit 0 when the meetings passed; 2 for a wrong option, or a
# display (--display, else $DISPLAY) smaller than the meeting needs; 3 when
# packages are missing and cannot be installed (no sudo, or sudo refused):
# their names and the one command an administrator runs are printed; another
# non-zero code when a build or a meeting failed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
keep=0
video=0
size=""
display=""
duration=""
changes=""
share_args=()
video_args=()
usage="usage: $0 [--keep] [--display :N] [--size WxH] [--duration S] [--language TAG] [--changes-per-second N] [--video [--loss PERCENT]]"
while [ $# -gt 0 ]; do
  case "$1" in
    --keep) keep=1 ;;
    --video) video=1 ;;
    --display|--duration|--language|--size)
      [ $# -ge 2 ] || { echo "$0: $1 needs a value" >&2; echo "$usage" >&2; exit 2; }
      [ "$1" = --size ] && size=$2
      [ "$1" = --display ] && display=$2
      [ "$1" = --duration ] && duration=$2
      share_args+=("$1" "$2"); video_args+=("$1" "$2"); shift ;;
    --changes-per-second)
      [ $# -ge 2 ] || { echo "$0: $1 needs a value" >&2; echo "$usage" >&2; exit 2; }
      changes=$2
      share_args+=("$1" "$2"); shift ;;
    --loss)
      [ $# -ge 2 ] || { echo "$0: $1 needs a value" >&2; echo "$usage" >&2; exit 2; }
      video_args+=("$1" "$2"); shift ;;
    --help|-h) echo "$usage"; sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "$0: unknown option \"$1\"" >&2; echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
# Values the demonstrations would refuse only after the build and the audio
# meeting are refused here. The smallest screens are the demonstrations' own
# (kMinScreenWidth/Height in sharing_demo.cpp, kScreenSize in video_demo.cpp).
refuse() { echo "$0: $1" >&2; echo "$usage" >&2; exit 2; }
# One smallest screen a meeting, for a private Xvfb's --size and for the
# display the meeting runs on when there is one.
if [ $video -eq 1 ]; then min_width=1280 min_height=720 meeting="the video meeting (both 640x480 panels side by side)"
else min_width=1024 min_height=720 meeting="the sharing meeting (its desktop's windows apart, a sharp picture)"; fi
if [ -n "$size" ]; then
  [[ "$size" =~ ^([1-9][0-9]{0,3})x([1-9][0-9]{0,3})$ ]] ||
    refuse "--size takes a width and a height in pixels such as 1920x1080, not \"$size\""
  if [ "${BASH_REMATCH[1]}" -lt $min_width ] || [ "${BASH_REMATCH[2]}" -lt $min_height ]; then
    refuse "--size $size: the screen is too small; $meeting needs at least ${min_width}x${min_height}"
  fi
fi
# The meetings run on --display, else $DISPLAY (a private Xvfb only without
# either); its size is read where xdpyinfo is installed already (the set-up
# installs it; without it the demonstration itself refuses a small screen).
existing=${display:-${DISPLAY:-}}
if [ -n "$existing" ] && command -v xdpyinfo >/dev/null 2>&1; then
  dimensions=$(xdpyinfo -display "$existing" 2>/dev/null | awk '/dimensions:/ && !seen { print $2; seen = 1 }' || true)
  if [[ "$dimensions" =~ ^([0-9]+)x([0-9]+)$ ]] &&
     { [ "${BASH_REMATCH[1]}" -lt $min_width ] || [ "${BASH_REMATCH[2]}" -lt $min_height ]; }; then
    refuse "the display $existing is $dimensions, too small; $meeting needs at least ${min_width}x${min_height}"
  fi
fi
if [ -n "$duration" ] && { ! [[ "$duration" =~ ^[0-9]{1,4}$ ]] || [ "$duration" -lt 2 ] || [ "$duration" -gt 3600 ]; }; then
  refuse "--duration takes whole seconds from 2 to 3600, not \"$duration\""
fi
if [ -n "$changes" ]; then
  [ $video -eq 0 ] || refuse "--changes-per-second is the sharing meeting's; --video runs the video meeting instead"
  { [[ "$changes" =~ ^[0-9]{1,3}$ ]] && [ "$changes" -ge 1 ] && [ "$changes" -le 120 ]; } ||
    refuse "--changes-per-second takes a whole number from 1 to 120 (DesktopTickerRate in sharing_demo.cpp), not \"$changes\""
fi
"$top/scripts/setup.sh"

# Everything this run makes goes into one folder: the build's log, the
# installed programs, the sandboxes, the pictures, and the logs of the
# demonstrations, vzrelay and the web attendee (their runtime folder).
work=$(mktemp -d "${TMPDIR:-/tmp}/velzar-meeting.XXXXXX")
# A failed run keeps the folder whatever --keep says: its messages name the
# logs in it to read. What the folder may hold, as "path|what it is"; the
# note on a kept folder names only those the run made.
kept_parts=("build.log|the build's output" "prefix/bin|the installed programs"
            "sandbox/run/velzar|the audio meeting's logs"
            "sharing/presenter|the sharing meeting's presenter" "sharing/attendee|its attendee"
            "sharing/presenter-screen.png|its pictures (sharing/*.png)"
            "video/alice|the video meeting's alice" "video/bob|its bob" "video/alice-pictures|their pictures"
            "own/velzar|the demonstrations' own logs")
cleanup() {
  local status=$?
  if [ $keep -eq 1 ] || [ $status -ne 0 ]; then
    [ $status -ne 0 ] && echo "the run failed (exit code $status); its folder is kept for the logs it names"
    echo "kept: $work, $(du -sh "$work" 2>/dev/null | cut -f1) (rm -rf it when done):"
    local part
    for part in "${kept_parts[@]}"; do
      [ -e "$work/${part%%|*}" ] && printf '  %-30s %s\n' "${part%%|*}" "${part#*|}"
    done
  else
    rm -rf "$work"
    echo "removed $work with every file named above (run with --keep to keep the installed programs," \
         "their logs and the pictures)"
  fi
}
trap cleanup EXIT
mkdir -m 700 "$work/own"
export XDG_RUNTIME_DIR="$work/own"

# The build's own step counter as it goes (one line, rewritten on a terminal);
# its whole output is in build.log, and shown when the build fails.
echo "building the meeting's programs (vzbridge, VelzarHub and the libraries it loads, vzrelay, the"
echo "demonstrations) into build/default; the first build on a fresh machine takes about 15 minutes"
show_progress() {
  echo "  configuring build/default (cmake; on a fresh machine about a minute)"
  if [ -t 1 ]; then
    awk '/^\[[0-9]+\/[0-9]+\]/ { printf "\r  build step %s   ", $1; fflush() } END { printf "\n" }'
  else
    awk '/^\[[0-9]+\/[0-9]+\]/ { split(substr($1, 2), n, "/"); p = int(100 * n[1] / n[2]);
           if (p >= next_p) { printf "  build step %s (%d %%)\n", $1, p; fflush(); next_p = p + 10 } }'
  fi
}
# Besides the meeting, the tools the README names: a display under a window
# manager, the video renderer alone, the pictures of every window, and the
# real camera's test.
if ! "$top/scripts/build.sh" default meeting vz_managed_display vz_render_demo vzpictures tests_camera 2>&1 |
    tee "$work/build.log" |
    show_progress; then
  echo "the build failed; the end of its output (all of it in $work/build.log):" >&2
  tail -50 "$work/build.log" >&2
  exit 1
fi
if grep -q "no allowed origins" "$work/build.log"; then
  echo "note: the build names no browser extension allowed to start vzbridge (VZ_BRIDGE_ALLOWED_ORIGINS, see"
  echo "      the README's \"Installing\"); that matters only for a browser: here the demonstrations play the"
  echo "      extension themselves."
fi

echo "installing into $work/prefix"
# The install step's browser host manifests land in the work folder too.
for component in vzbridge VelzarHub; do
  XDG_CONFIG_HOME="$work/install-config" cmake --install "$top/build/default" --prefix "$work/prefix" \
    --component "$component" >>"$work/install.log" 2>&1 ||
    { echo "the install step failed:" >&2; cat "$work/install.log" >&2; exit 1; }
done
echo "installed into $work/prefix/bin: $(ls "$work/prefix/bin" | tr '\n' ' ')"
# The meetings' programs cache into the folder too (the GL driver's shader
# cache follows XDG_CACHE_HOME, else the user's ~/.cache); not the build,
# whose ccache stays the user's.
mkdir -m 700 "$work/cache"
export XDG_CACHE_HOME="$work/cache"
echo "=== the audio meeting ==="
"$top/build/default/bin/vzmeet_demo" --bin "$work/prefix/bin" --work "$work/sandbox" --check
echo
if [ $video -eq 1 ]; then
  echo "=== the video meeting ==="
  "$top/build/default/bin/vzvideo_demo" --bin "$work/prefix/bin" --work "$work/video" "${video_args[@]}"
  # Bob's pictures as Alice received them, kept past the temporary folder.
  cp "$work/video/alice-pictures/R2.png" "$top/build/default/video-meeting-frame.png"
  echo "a frame of bob's as alice received it: $top/build/default/video-meeting-frame.png"
  for member in alice bob; do
    cp "$work/video/$member-pictures/panel.png" "$top/build/default/video-meeting-panel-$member.png"
  done
  echo "the video panels as grabbed from the display: $top/build/default/video-meeting-panel-alice.png," \
       "$top/build/default/video-meeting-panel-bob.png"
else
  echo "=== the meeting with screen sharing ==="
  "$top/build/default/bin/vzshare_demo" --bin "$work/prefix/bin" --work "$work/sharing" "${share_args[@]}"
fi
