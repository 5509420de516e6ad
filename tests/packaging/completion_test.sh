#!/usr/bin/env bash
# Drives envfilter's bash completion as bash does on Tab: the words of a command line in
# COMP_WORDS, the completion function called, COMPREPLY read back.
#
#   completion_test.sh TOOL COMPLETION_FILE      the file sourced (with bash-completion when the
#                                                machine has it, plain bash otherwise)
#   completion_test.sh --installed TOOL          bash-completion loads the installed completion
#                                                for TOOL by itself, as in a shell
set -euo pipefail

installed=0
if [ "${1:-}" = --installed ]; then installed=1; shift; fi
tool="$1"
case "$tool" in */*) tool="$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")" ;; esac
completion="${2:-}"
case "$completion" in ''|/*) ;; *) completion="$PWD/$completion" ;; esac
fail() { echo "completion_test: $*" >&2; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# From here on as in an interactive shell: completion code is not written for -e or -u.
set +eu
bash_completion=/usr/share/bash-completion/bash_completion
if [ "$installed" = 1 ]; then
    [ -f "$bash_completion" ] || fail "no $bash_completion (Debian's bash-completion)"
    # shellcheck disable=SC1090
    source "$bash_completion"
    __load_completion envfilter || fail "bash-completion finds no completion for envfilter"
    echo "bash-completion loads: $(complete -p envfilter)"
else
    # shellcheck disable=SC1090
    if [ -f "$bash_completion" ]; then source "$bash_completion"; fi
    source "$completion"
fi
function="$(complete -p envfilter | sed -n 's/.*-F \([^ ]*\) envfilter$/\1/p')"
[ -n "$function" ] || fail "no completion function for envfilter: $(complete -p envfilter)"

# complete WORD... : the completions of the last word, sorted, one a line.
complete_words() {
    COMP_WORDS=("$tool" "$@")
    COMP_CWORD=$#
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$function" envfilter "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}

# expect "WORD..." "EXPECTED, one a line"
expect() {
    local words="$1" expected="$2" got
    read -r -a line <<<"$words"
    [ "${words: -1}" = " " ] && line+=("")
    got="$(complete_words "${line[@]}")"
    [ "$got" = "$(printf '%s\n' "$expected" | sed '/^$/d' | sort)" ] ||
        fail "'envfilter $words<Tab>' gave [$(echo "$got" | tr '\n' ' ')], not [$(echo "$expected" | tr '\n' ' ')]"
}

cd "$scratch"
mkdir takes rendered
touch takes/a.wav takes/b.flac bright.fxp mine.fxb notes.txt

# Commands and the tool's own options.
expect " " "$(printf 'render\ninfo\ndemo\n--help\n--version')"
expect "re" "render"
expect "--v" "--version"
# Each command's options, as its --help lists them.
expect "render --pl" "$(printf -- '--plot\n--plugin')"
expect "render --no" "--no-clobber"
expect "info --j" "--json"
expect "demo --q" "--quiet"
expect "info --qu" ""
# Parameter names for --set, as `envfilter info --json` names the plug-in's parameters (in lower
# case, '-' between words); nothing offered for a value.
set_names="$("$tool" info --json |
    awk -F'"' '/^  "parameters"/ { p = 1 } p && /^      "name"/ { print tolower($4) "=" }' | tr ' ' -)"
[ "$(grep -c . <<<"$set_names")" -gt 1 ] || fail "envfilter info --json names no parameters"
expect "render --set " "$set_names"
expect "info --set dec" "decay-time="
expect "render --set cutoff = " ""
# Values with a list: encodings and extensions from render's help.
expect "render --format pcm2" "pcm24"
expect "render --ext fl" "flac"
# Files: any file for render's inputs and outputs, presets and banks by extension, folders for -o
# and demo.
expect "render takes/" "$(printf 'takes/a.wav\ntakes/b.flac')"
expect "render --preset " "$(printf 'bright.fxp\nrendered\ntakes')"
expect "info --bank " "$(printf 'mine.fxb\nrendered\ntakes')"
expect "render -o re" "rendered"
expect "demo " "$(printf 'rendered\ntakes')"
echo "completion_test: every case completes as expected"
