# The plug-in in more Linux hosts (label linux-hosts, tests/linux_hosts/): GStreamer's LV2 bridge
# lists it and renders through it, ecasound renders through it, PipeWire's filter-chain runs the
# shipped effect sink live on a private daemon, each equal to envfilter's render bit for bit, and
# Qtractor's scanner lists the VST library and the CLAP plug-in, and Qtractor plays a session with
# the CLAP effect as envfilter renders it; then GStreamer lists the bundle installed for a user.
# A build folder of the step's own (build-hosts), with only what the tests run; every server the
# tests start they stop by its process id.
set -euo pipefail
source scripts/lib/build-step.sh
step_bootstrap build test cli linux-hosts
step_configure build-hosts -DCMAKE_BUILD_TYPE=Release -DENVFILTER_BUILD_BENCH=OFF \
  -DENVFILTER_LINUX_HOST_TESTS=ON
step_build build-hosts --target envfilter EnvelopeFilter envfilter_lv2 envfilter_lv2_ttl test_signal \
  envfilter_clap jack_loop qtractor_clap_state alsa_seq_stub
step_test build-hosts -L linux-hosts

echo "--- GStreamer finds the bundle installed for a user (~/.lv2), on its default LV2 path"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
HOME="$home" cmake --install build-hosts --component user >/dev/null
(unset LV2_PATH; HOME="$home" GST_REGISTRY="$home/registry.bin" \
  gst-inspect-1.0 urn-envelopefilter-lv2-envelopefilter) | grep -E '^ +\+----|^  [a-z-]+ +: ' ||
  { echo "GStreamer does not list the installed LV2 plug-in" >&2; exit 1; }
