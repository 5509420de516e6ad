# The 64-bit ARM Linux build (cmake/linux-aarch64.cmake: clang, the arm64 libraries through
# multiarch) and every suite of it under qemu-aarch64 (build-arm64/); its Debian package, made by
# cpack, holding what the amd64 one holds (the VST, LV2 and CLAP plug-ins, the tool) and checked
# with lintian; then Debian's arm64 lv2apply (lilv-utils:arm64, unpacked into the build folder,
# as it would replace the amd64 one if installed) rendering through the arm64 bundle as envfilter
# renders on x86-64 (build-arm64-host/, the tool and the plug-in alone).
set -euo pipefail
source scripts/lib/build-step.sh
step_bootstrap build cli lv2 arm64 deb package-checks
step_configure build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-aarch64.cmake \
  -DENVFILTER_BUILD_TESTS=ON
step_build build-arm64
step_test build-arm64 --timeout 600

echo "--- the arm64 Debian package"
rm -f build-arm64/envelopefilter_*.deb
(cd build-arm64 && cpack -G DEB >/dev/null)
deb="$(echo "$PWD"/build-arm64/envelopefilter_*_arm64.deb)"
[ -f "$deb" ] || { echo "no arm64 package was made" >&2; exit 1; }
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Architecture|Depends):'
bash tests/packaging/package_contents_test.sh "$deb"
bash tests/packaging/lintian_test.sh "$deb"

echo "--- Debian's arm64 lv2apply against envfilter on x86-64"
step_configure build-arm64-host -DCMAKE_BUILD_TYPE=Release -DENVFILTER_BUILD_BENCH=OFF \
  -DENVFILTER_LV2_TESTS=ON >/dev/null
step_build build-arm64-host --target envfilter EnvelopeFilter test_signal
lilv=build-arm64/lilv-utils-arm64
if [ ! -x "$lilv/usr/bin/lv2apply" ]; then
  rm -rf "$lilv" && mkdir -p "$lilv"
  (cd "$lilv" && apt-get download -q lilv-utils:arm64 2>&1 |
    grep -v '^W: Download is performed unsandboxed' || true)
  dpkg-deb -x "$lilv"/lilv-utils_*_arm64.deb "$lilv"
fi
bash tests/lv2/emulated_lv2apply_test.sh "$lilv/usr/bin/lv2apply" build-arm64/lib/lv2 \
  build-arm64-host/envfilter build-arm64-host/EnvelopeFilter.so \
  build-arm64-host/tests/lv2/test_signal
