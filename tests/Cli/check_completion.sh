#!/usr/bin/env bash
# Checks the bash completion of tarnwick-cli: command words, actions, options
# and option values complete as expected.
set -u
source "$1"
failures=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
touch "$dir/bundle.json"

# complete LINE EXPECTED: the words offered for the last word of LINE hold EXPECTED.
complete_line() {
    local line=$1 expected=$2
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tarnwick_cli
    if [[ " ${COMPREPLY[*]} " != *" $expected "* ]]; then
        echo "FAIL: '$line' offers '${COMPREPLY[*]}', not '$expected'"
        failures=$((failures + 1))
    fi
}

complete_line "tarnwick-cli ru" rules
complete_line "tarnwick-cli rules c" create
complete_line "tarnwick-cli --server ams:18084 rules li" list
complete_line "tarnwick-cli lists add" add-dates
complete_line "tarnwick-cli rules create --cam" --camera
complete_line "tarnwick-cli rules create X --zo" --zone
complete_line "tarnwick-cli rules create X --zone " camera
complete_line "tarnwick-cli --output " csv
complete_line "tarnwick-cli rules list --state e" expired
complete_line "tarnwick-cli servers delete 3 --dry" --dry-run
complete_line "tarnwick-cli users change bob --no-ad" --no-admin
complete_line "tarnwick-cli --verb" --verbose
complete_line "tarnwick-cli lists export L --format " ics
complete_line "tarnwick-cli export --only lists,sch" lists,schedules
complete_line "tarnwick-cli export -o $dir/bun" "$dir/bundle.json"
complete_line "tarnwick-cli import $dir/bun" "$dir/bundle.json"
complete_line "tarnwick-cli lists import Feries $dir/bun" "$dir/bundle.json"

# refuse LINE UNEXPECTED: the words offered for the last word of LINE lack UNEXPECTED.
refuse_line() {
    local line=$1 unexpected=$2
    read -ra COMP_WORDS <<<"$line"
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tarnwick_cli
    if [[ " ${COMPREPLY[*]} " == *" $unexpected "* ]]; then
        echo "FAIL: '$line' offers '$unexpected'"
        failures=$((failures + 1))
    fi
}
refuse_line "tarnwick-cli states list --out" --output
exit $((failures > 0))
