#!/usr/bin/env bash
# Where the console writes its log: the user's state folder by default
# ($XDG_STATE_HOME, else ~/.local/state, under Veltria/Tarnwick), the folder of
# --log-dir otherwise; never the folder it was started from.
#   log_place.sh TARNWICK
set -euo pipefail
tarnwick=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/start" "$work/home"
cd "$work/start"
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" HOME="$work/home"

fail() { echo "$*"; exit 1; }
started() { grep -q 'Application started' "$1" || fail "no start record in $1"; }

# --quit-when-ready without a logon exits once the window is shown.
XDG_STATE_HOME="$work/state" "$tarnwick" --quit-when-ready >out 2>err || fail "exit status $?: $(cat err)"
started "$work/state/Veltria/Tarnwick/Tarnwick.log"
[ "$(stat -c %a "$work/state/Veltria/Tarnwick/Tarnwick.log")" = 600 ] || fail "the log is readable by others"

env -u XDG_STATE_HOME "$tarnwick" --quit-when-ready >out 2>err || fail "exit status $?: $(cat err)"
started "$work/home/.local/state/Veltria/Tarnwick/Tarnwick.log"

rm -rf "$work/state"
XDG_STATE_HOME="$work/state" "$tarnwick" --quit-when-ready --log-dir "$work/logs/deeper" >out 2>err ||
  fail "exit status $?: $(cat err)"
started "$work/logs/deeper/Tarnwick.log"
[ ! -e "$work/state" ] || fail "--log-dir still wrote into the state folder"
[ ! -e "$work/start/Tarnwick.log" ] || fail "a log in the folder the console was started from"

# A folder that cannot be made: said on standard error, and the console still runs.
"$tarnwick" --quit-when-ready --log-dir /proc/tarnwick-log >out 2>err || fail "exit status $?: $(cat err)"
grep -q 'cannot create the log folder /proc/tarnwick-log' err || fail "no reason given: $(cat err)"

status=0
"$tarnwick" --log-dir >out 2>err || status=$?
[ "$status" = 2 ] && grep -q -- '--log-dir needs a folder' err || fail "--log-dir without a folder: status $status"
echo "the log lands in the state folder, or in --log-dir"
