# What a job runner's recipe of docs/many-machines.md must have done, in the folder it ran in
# (sourced by parallel_recipe.sh and slurm_recipe.sh, with envfilter on PATH):
#
#   check_recipe FILES     inputs.txt lists FILES inputs; each rendered/NAME equals a single
#                          `envfilter render` of its input; report.jsonl lists each input once,
#                          each as rendered. Prints each fault; returns 1 if there was one.
check_recipe() {
  local files="$1" status=0 input name duplicates missing not_ok
  mkdir single
  while IFS= read -r input; do
    name="$(basename "$input")"
    envfilter render "$input" "single/$name" --quiet
    cmp -s "single/$name" "rendered/$name" ||
      { echo "recipe: rendered/$name differs from a single render of $input" >&2; status=1; }
  done < inputs.txt
  [ "$(wc -l < inputs.txt)" -eq "$files" ] ||
    { echo "recipe: inputs.txt lists $(wc -l < inputs.txt) of $files files" >&2; status=1; }
  duplicates="$(jq -r .input report.jsonl | sort | uniq -d)"
  [ -z "$duplicates" ] || { echo "recipe: reported more than once: $duplicates" >&2; status=1; }
  missing="$(jq -r .input report.jsonl | sort | comm -3 - <(sort inputs.txt))"
  [ -z "$missing" ] || { echo "recipe: reported and listed differ: $missing" >&2; status=1; }
  not_ok="$(jq -r 'select(.status != "ok") | .input' report.jsonl)"
  [ -z "$not_ok" ] || { echo "recipe: not rendered: $not_ok" >&2; status=1; }
  return "$status"
}
