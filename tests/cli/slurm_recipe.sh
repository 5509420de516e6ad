#!/usr/bin/env bash
# The Slurm job array of docs/many-machines.md, run as it stands on a real single-node Slurm
# cluster: a controller (slurmctld), a node daemon (slurmd) and munged for their credentials, all
# in the foreground of this script, each with its configuration, state, spool, socket and key in
# CLUSTER-DIR, on ports of their own, and each stopped by its process id at the end. Every output
# must equal a single `envfilter render` of its input, every array task must have completed, and
# the merged report must list every input once, each as rendered.
#
#   tests/cli/slurm_recipe.sh BUILD-DIR CLUSTER-DIR   (envfilter and the plug-in built in BUILD-DIR)
#
# Needs root (slurmd starts the tasks as the user who submitted them).
set -euo pipefail

build="$(cd "$1" && pwd)"
mkdir -p "$2"
cluster="$(cd "$2" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
doc="$here/../../docs/many-machines.md"
fail() { echo "slurm recipe: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "needs root, for slurmd"

# The page's two sh blocks under the heading (the submission, then render-shard.sh), and the
# command that merges the reports.
section="$(awk '/^## A Slurm job array/ { on = 1; next } on && /^## / { exit } on { print }' "$doc")"
block() { awk -v want="$1" '/^```sh/ { n++; inside = (n == want); next } /^```/ { inside = 0 }
                            inside { print }' <<<"$section"; }
submit="$(block 1)"
job="$(block 2)"
merge="$(tr '\n' ' ' <<<"$section" | grep -o 'When the array is done: `[^`]*`' | sed 's/.*: `//; s/`$//')"
[ -n "$submit" ] && [ -n "$job" ] && [ -n "$merge" ] ||
  fail "no submission, job script and merge under '## A Slurm job array' in $doc"

rm -rf "$cluster"
mkdir -p "$cluster"/{etc,state,spool,log,munge,work}
chmod 711 "$cluster/munge"
pids=()
stop() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop EXIT

# Two free ports on the loopback interface, for the controller and the node daemon.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    ss -Htan "sport = :$port" | grep -q . || { echo "$port"; return; }
  done
}
controller_port="$(free_port)"
node_port="$(free_port)"
[ "$node_port" != "$controller_port" ] || node_port=$((controller_port + 1))

mungekey --create --keyfile="$cluster/munge/munge.key"
munged --foreground --force --socket="$cluster/munge/socket" --key-file="$cluster/munge/munge.key" \
  --pid-file="$cluster/munge/munged.pid" --log-file="$cluster/log/munged.log" \
  --seed-file="$cluster/munge/seed" 2>>"$cluster/log/munged.log" &
pids+=($!)
for _ in $(seq 100); do [ -S "$cluster/munge/socket" ] && break; sleep 0.1; done
[ -S "$cluster/munge/socket" ] || { cat "$cluster/log/munged.log" >&2; fail "munged did not start"; }

# One node of 32 CPUs as configured, whatever the machine has (config_overrides), so that the
# recipe's tasks of 8 CPUs run four at a time on a machine of 2 cores too.
cat >"$cluster/etc/slurm.conf" <<EOF
ClusterName=envfilter-test
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$cluster/munge/socket
CredType=cred/munge
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/log/slurmctld.log
SlurmdLogFile=$cluster/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SwitchType=switch/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
ReturnToService=2
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MailProg=/bin/true
NodeName=envfilter-node NodeAddr=127.0.0.1 NodeHostname=localhost CPUs=32 State=UNKNOWN
PartitionName=envfilter Nodes=envfilter-node Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF="$cluster/etc/slurm.conf"
slurmctld -D -i -f "$SLURM_CONF" 2>>"$cluster/log/slurmctld.log" &
pids+=($!)
slurmd -D -N envfilter-node -f "$SLURM_CONF" 2>>"$cluster/log/slurmd.log" &
pids+=($!)
for _ in $(seq 150); do
  sinfo -h -N -o '%t' 2>/dev/null | grep -qx 'idle' && break
  sleep 0.2
done
sinfo -h -N -o '%t' 2>/dev/null | grep -qx 'idle' ||
  { tail -n 20 "$cluster"/log/*.log >&2; fail "the node did not come up idle"; }

# A library of short files, more than one shard of the recipe.
cd "$cluster/work"
mkdir -p library/sub
files=450
for i in $(seq 1 "$files"); do
  name="library/take $i.wav"
  [ $((i % 4)) -eq 0 ] && name="library/sub/loop$i.wav"
  echo "-n -r 44100 -c $((1 + i % 2)) -b 16 \"$name\" synth 0.0$((i % 5 + 1)) square $((40 + 7 * i))"
done | xargs -P 4 -L 1 sox
export PATH="$build:$PATH"

echo "--- the recipe, over $files files"
printf '%s\n' "$submit" "--- render-shard.sh" "$job"
printf '%s\n' "$job" >render-shard.sh
chmod +x render-shard.sh
submitted="$(bash -euo pipefail -c "$submit")"
echo "$submitted"
array="$(sed -n 's/^Submitted batch job \([0-9]*\)$/\1/p' <<<"$submitted")"
[ -n "$array" ] || fail "sbatch said: $submitted"
for _ in $(seq 600); do
  [ -z "$(squeue -h -j "$array" 2>/dev/null)" ] && break
  sleep 0.2
done
[ -z "$(squeue -h -j "$array")" ] || fail "the array is still running: $(squeue -j "$array")"
states="$(scontrol -o show job "$array" | grep -o 'JobState=[A-Z_]* .* ExitCode=[0-9:]*' |
  sed 's/ .* / /' | sort | uniq -c)"
echo "array tasks:" $states
shards="$(ls shards | wc -l)"
tasks="$(scontrol -o show job "$array" | grep -c 'JobState=COMPLETED .* ExitCode=0:0')" || true
[ "$tasks" -eq "$shards" ] || { cat slurm-*.out >&2 || true; fail "$tasks of $shards tasks completed"; }
bash -euo pipefail -c "$merge"

status=0
source "$here/recipe_checks.sh"
check_recipe "$files" || status=1

[ "$status" -eq 0 ] &&
  echo "slurm recipe: $files outputs of $shards array tasks equal single renders; the report lists each input once"
exit "$status"
