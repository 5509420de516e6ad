# The 64-bit Windows build (EnvelopeFilter.dll, SSE) and its suites, run under 64-bit wine by
# ctest, with the commands the README shows. Wine gets a 64-bit prefix of its own inside the build
# folder (made by the build) and no display. Then the release archive for Windows users, which
# holds this DLL and CLAP plug-in and the 32-bit ones of step 30 (built here too if that step did not run), and a
# check of what it holds.
#
# A failed test runs once more, as in step 30: about one program in a thousand crashes in wine's
# process exit after its tests have passed.
set -euo pipefail
source scripts/lib/build-step.sh
step_bootstrap windows windows64
step_configure build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
step_build build-win64
step_test build-win64 --timeout 300 --repeat until-pass:2

# The release archive: build-win64/EnvelopeFilter-VERSION-windows.zip. The 32-bit plug-ins are step 30's,
# from its folder configured as step 30 configures it (so a no-op after step 30): a folder of this
# step's own would build the same DLL a second time.
step_configure build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
step_build build-win --target EnvelopeFilter envfilter_clap
cmake -DWIN32_BUILD=build-win -DWIN64_BUILD=build-win64 -DOUT_DIR=build-win64 \
  -P packaging/windows_zip.cmake
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-win64/CMakeCache.txt)"
cmake -DZIP="build-win64/EnvelopeFilter-$version-windows.zip" -DVERSION="$version" \
  -DWIN32_DLL=build-win/EnvelopeFilter.dll -DWIN64_DLL=build-win64/EnvelopeFilter.dll \
  -DWIN32_CLAP=build-win/lib/clap/EnvelopeFilter.clap -DWIN64_CLAP=build-win64/lib/clap/EnvelopeFilter.clap \
  -P tests/windows/release_zip_test.cmake
