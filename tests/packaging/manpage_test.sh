#!/usr/bin/env bash
# envfilter(1) against the tool: the same commands as `envfilter --help`; for each command the
# same options as its --help (each .SS heading of OPTIONS names in parentheses the commands whose
# options it lists); the parameters with the names, units, ranges and defaults of
# `envfilter info --json`; the version of `envfilter --version`; and no warning from man.
#
#   manpage_test.sh TOOL MANPAGE      MANPAGE: envfilter.1 as configured, or as installed (.gz)
set -euo pipefail

tool="$1"
manpage="$2"
fail() { echo "manpage_test: $*" >&2; failed=1; }
failed=0

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
case "$manpage" in *.gz) gzip -dc "$manpage" >"$scratch/page" ;; *) cp "$manpage" "$scratch/page" ;; esac
page="$scratch/page"

# The names of a help text's option lines ("  -o,--output-dir DIR ..."), one a line, sorted.
help_options() {
    "$tool" "$@" --help | awk '/^  -/ { n = split($1, names, ","); for (i = 1; i <= n; i++) print names[i] }' | sort -u
}
# The options of the man page's sections for COMMAND: the bold words of each .TP entry's first
# line that start with a dash.
page_options() {
    awk -v command="$1" '
        /^\.SH / { in_options = ($0 ~ /^\.SH OPTIONS/); applies = 0; next }
        in_options && /^\.SS / { applies = index($0, "(" command ")") || index($0, "(" command ",") ||
                                            index($0, ", " command ",") || index($0, ", " command ")"); next }
        applies && /^\.TP/ { getline; gsub(/\\-/, "-"); gsub(/\\f[BIR]/, " "); gsub(/"/, " ");
                             n = split($0, words, /[ ,]+/);
                             for (i = 1; i <= n; i++) if (words[i] ~ /^--?[a-z0-9]/) print words[i] }' "$page" |
        sed 's/=.*//' | sort -u
}
compare() {  # what got, what expected
    [ "$2" = "$3" ] || fail "$1: the manual page has [$(echo "$2" | tr '\n' ' ')], --help [$(echo "$3" | tr '\n' ' ')]"
}

commands="$("$tool" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { on = 0 }' | sort)"
page_commands="$(awk '/^\.SH / { on = ($0 ~ /^\.SH COMMANDS/); next } on && /^\.TP/ { getline; print $2 }' "$page" | sort)"
compare "commands" "$page_commands" "$commands"
[ -n "$commands" ] || fail "envfilter --help lists no commands"

compare "options of envfilter" "$(page_options envfilter)" "$(help_options)"
for command in $commands; do
    compare "options of envfilter $command" "$(page_options "$command")" \
        "$(help_options "$command" | grep -vx -e -h -e --help)"
done

# Each parameter: ".B Name", then "MIN to MAX UNIT (default DEFAULT)" in plain numbers.
"$tool" info --json | awk '
    /"parameters": \[/ { on = 1 }
    on && /"name": / { split($0, q, "\""); name = q[4] }
    on && /"label": / { split($0, q, "\""); label = q[4] }
    on && /"minimum": / { minimum = $2 + 0 }
    on && /"maximum": / { maximum = $2 + 0 }
    on && /"default": / { print name "|" minimum " to " maximum " " label " (default " ($2 + 0) ")" }' |
    sed 's/,)/)/' >"$scratch/parameters"
[ -s "$scratch/parameters" ] || fail "envfilter info --json shows no parameters"
while IFS='|' read -r name range; do
    shown="$(awk -v name="$name" '$0 == ".B " name { getline; print; exit }' "$page" | sed 's/\\-/-/g')"
    case "$shown" in "$range"*) ;; *) fail "parameter $name: the manual page says '${shown:-nothing}', not '$range'" ;; esac
done <"$scratch/parameters"

version="$("$tool" --version | awk '{ print $NF }')"
grep -q "^\.TH ENVFILTER 1 .*\"EnvelopeFilter $version\"" "$page" ||
    fail "the manual page's title does not name version $version: $(grep '^\.TH' "$page")"

# What lintian runs too: warnings of man and groff are faults of the page.
if command -v man >/dev/null; then
    LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" \
        >/dev/null 2>"$scratch/warnings" || fail "man cannot format the page"
    [ ! -s "$scratch/warnings" ] || fail "man warns: $(cat "$scratch/warnings")"
fi

[ "$failed" = 0 ] || exit 1
echo "manpage_test: the manual page agrees with the tool on $(echo "$commands" | wc -w) commands, their options and $(wc -l <"$scratch/parameters") parameters"
