# The Slurm job array of docs/many-machines.md on a real single-node Slurm cluster of the step's
# own (slurmctld, slurmd and munged in build-slurm/cluster/, on ports of their own, stopped by
# their process ids): the recipe submitted as it stands through sbatch --array, each output
# checked against a single render and the merged report against the list.
set -euo pipefail
source scripts/lib/build-step.sh
step_bootstrap build cli batch slurm
build=build-slurm
# The tool and the plug-in alone.
step_configure "$build" -DCMAKE_BUILD_TYPE=Release -DENVFILTER_BUILD_TESTS=OFF -DENVFILTER_BUILD_BENCH=OFF \
  -DENVFILTER_BUILD_LV2=OFF
step_build "$build" --target EnvelopeFilter envfilter
# slurmd starts each task as the user who submitted it, so the cluster runs as root (through
# sudo for another user).
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo --preserve-env=PATH); fi
"${sudo[@]}" tests/cli/slurm_recipe.sh "$build" "$build/cluster"
