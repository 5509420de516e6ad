# The plug-in as users install it: the Debian package built on a build of its own (build-package/),
# installed, and its tool run from the installed files. The package must leave lintian silent, and
# once installed its manual page and bash completion must work, and lv2ls and Ardour (headless, in
# a temporary home) must find its plug-ins on their default paths.
set -euo pipefail
source scripts/lib/build-step.sh
step_bootstrap build cli ardour lv2 deb package-checks
build=build-package
# Only what the package holds: no suites, no benchmarks (nor, through cpack's install, the whole
# tree).
step_configure "$build" -DCMAKE_BUILD_TYPE=Release -DENVFILTER_BUILD_TESTS=OFF \
  -DENVFILTER_BUILD_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
step_build "$build" --target EnvelopeFilter envfilter envfilter_lv2 envfilter_lv2_ttl \
  envfilter_clap envfilter_package_docs

echo "--- the Debian package"
rm -f "$build"/envelopefilter_*.deb
(cd "$build" && cpack -G DEB)
deb="$(echo "$PWD/$build"/envelopefilter_*_"$(dpkg --print-architecture)".deb)"
[ -f "$deb" ] || { echo "no package was made" >&2; exit 1; }
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Depends|Suggests):'
# A commit that is no release has a version above the project's, made from the commit's time and
# hash, so that the package of a later commit installs over it (a tree outside git: the project's).
version="$(dpkg-deb --field "$deb" Version)"
project_version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
if git rev-parse -q --verify HEAD >/dev/null 2>&1 && ! git tag --points-at HEAD | grep -qx "v$project_version"; then
  [[ "$version" =~ ^$project_version\+git[0-9]{8}\.[0-9]{6}\.$(git rev-parse --short HEAD)$ ]] &&
    dpkg --compare-versions "$version" gt "$project_version" ||
    { echo "the package of commit $(git rev-parse --short HEAD) has version $version" >&2; exit 1; }
fi
# The README's list of the libraries the package depends on is the package's own.
listed="$(tr '\n' ' ' <README.md | grep -o 'as dpkg-shlibdeps finds them ([^;]*;' | sed 's/.*(//; s/;//' |
  tr -d ' ' | tr ',' '\n' | sort)"
depends="$(dpkg-deb --field "$deb" Depends | tr ',' '\n' | sed 's/(.*//; s/ //g' | sort)"
[ -n "$listed" ] && [ "$listed" = "$depends" ] ||
  { echo "the README lists the libraries [$(echo $listed)], the package depends on [$(echo $depends)]" >&2; exit 1; }
bash tests/packaging/package_contents_test.sh "$deb"
echo "--- lintian"
bash tests/packaging/lintian_test.sh "$deb"

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
installed_before="$(dpkg-query -W -f='${db:Status-Abbrev}' envelopefilter 2>/dev/null || true)"
scratch="$(mktemp -d)"
cleanup() {
  rm -rf "$scratch"
  # A machine that did not have the package before the step does not keep it.
  case "$installed_before" in ii*) ;; *) "${sudo[@]}" apt-get purge -y -q envelopefilter >/dev/null || true ;; esac
}
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --reinstall --no-install-recommends \
  "$deb" >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; exit 1; }
dpkg-query -W -f='installed ${Package} ${Version}\n' envelopefilter

echo "--- envfilter info, installed"
/usr/bin/envfilter info | tee "$scratch/info.txt"
grep -q '^plug-in *\/usr/lib/vst/EnvelopeFilter.so$' "$scratch/info.txt" ||
  { echo "the installed tool does not load the installed plug-in" >&2; exit 1; }
echo "--- envfilter demo, installed"
(cd "$scratch" && /usr/bin/envfilter demo)
for file in demo-dry.wav demo-wet.wav demo.png; do
  [ -s "$scratch/envfilter-demo/$file" ] || { echo "the demo made no $file" >&2; exit 1; }
done

echo "--- envfilter --version, man envfilter and the bash completion, installed"
[ "$(/usr/bin/envfilter --version)" = "envfilter $version" ] ||
  { echo "envfilter --version says '$(/usr/bin/envfilter --version)', the package $version" >&2; exit 1; }
/usr/bin/envfilter --version
man -l /usr/share/man/man1/envfilter.1.gz >"$scratch/man.txt"
sed -n '3,4p' "$scratch/man.txt"
page="$(man -w envfilter)"
[ "$page" = /usr/share/man/man1/envfilter.1.gz ] ||
  { echo "man envfilter finds '$page', not the installed page" >&2; exit 1; }
bash tests/packaging/manpage_test.sh /usr/bin/envfilter "$page"
bash tests/packaging/completion_test.sh --installed envfilter

echo "--- lv2ls finds the installed LV2 bundle on the default LV2 path"
(unset LV2_PATH; lv2ls) | grep -x 'urn:envelopefilter:lv2:envelopefilter' ||
  { echo "lv2ls does not find the installed LV2 plug-in" >&2; exit 1; }

echo "--- Ardour finds the installed plug-in on its default path"
bash tests/ardour/show_test.sh --installed /usr/lib/vst/EnvelopeFilter.so /usr/bin/envfilter

echo "--- the PipeWire configurations, installed where PipeWire looks and as examples"
for conf in envelopefilter-sink.conf envelopefilter-source.conf; do
  for folder in /usr/share/pipewire/filter-chain /usr/share/doc/envelopefilter/examples; do
    cmp packaging/pipewire/$conf $folder/$conf || { echo "the package does not install $folder/$conf" >&2; exit 1; }
  done
done

echo "--- the installed docs' links"
broken=0
while IFS= read -r doc; do
  while IFS= read -r target; do
    [ -e "$(dirname "$doc")/$target" ] || { echo "$doc links to $target, not installed" >&2; broken=1; }
  done < <(grep -oE '\]\([^)#: ]+' "$doc" | sed 's/^](//')
done < <(find /usr/share/doc/envelopefilter -name '*.md')
[ "$broken" -eq 0 ]
