# What the CI steps in scripts/test.d/ share: set-up, configure, build and test. A step sources
# this file from the worktree's root and then says only what is its own:
#
#   source scripts/lib/build-step.sh
#   step_bootstrap GROUP...              scripts/bootstrap: the package groups the step needs
#   step_configure DIR [CMAKE-OPTION...] configures the step's own build folder DIR
#   step_build DIR [BUILD-OPTION...]     builds it with $ENVFILTER_JOBS jobs (e.g. --target NAME...)
#   step_test DIR [CTEST-OPTION...]      runs its suites with $ENVFILTER_JOBS jobs, printing the
#                                        output of every test that fails
#
# Each step builds in a folder of its own, so that no step reconfigures another's build (a changed
# option would rebuild it) and the steps can run in any order.

step_bootstrap() {
  scripts/bootstrap "$@"
}

step_configure() {
  local dir="$1"
  shift
  cmake -S . -B "$dir" "$@"
}

step_build() {
  local dir="$1"
  shift
  cmake --build "$dir" -j "$ENVFILTER_JOBS" "$@"
}

step_test() {
  local dir="$1"
  shift
  ctest --test-dir "$dir" -j "$ENVFILTER_JOBS" --output-on-failure "$@"
}
