#!/usr/bin/env bash
# Checks the manual page of tarnwick-cli: it formats without warnings, and it
# describes every command that the program's help lists.
set -u
page=$1
program=$2
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 groff -man -Tutf8 -ww -z "$page" 2>&1)
if [[ -n $warnings ]]; then
    echo "FAIL: the manual page formats with warnings:"
    echo "$warnings"
    exit 1
fi
text=$(LC_ALL=C.UTF-8 groff -man -Tutf8 "$page" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g; s/.\x08//g' | tr -s ' ')
missing=0
while read -r group action _; do
    [[ -z $group ]] && continue
    words="$group"
    [[ -n $action && $action != -* && $action != \[* && $action != ID* && $action != NAME* ]] && words="$group $action"
    if ! grep -qF -- "$words" <<<"$text"; then
        echo "FAIL: the manual page does not describe '$words'"
        missing=1
    fi
done < <("$program" --help | sed -n '/^Commands:/,/^$/p' | sed '1d;$d')
exit $missing
