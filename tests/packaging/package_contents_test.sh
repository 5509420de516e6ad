#!/usr/bin/env bash
# The files a Debian package of ours must hold, whatever its architecture: the three plug-ins
# (VST, the LV2 bundle, CLAP), the tool with its manual page and completion, and Debian's docs.
#
#   package_contents_test.sh PACKAGE.deb
set -euo pipefail

deb="$1"
contents="$(dpkg-deb --contents "$deb")"
missing=0
for file in ./usr/lib/vst/EnvelopeFilter.so ./usr/bin/envfilter ./usr/lib/lv2/envelopefilter.lv2/envelopefilter.so \
    ./usr/lib/lv2/envelopefilter.lv2/manifest.ttl ./usr/lib/lv2/envelopefilter.lv2/envelopefilter.ttl \
    ./usr/lib/clap/EnvelopeFilter.clap \
    ./usr/share/man/man1/envfilter.1.gz ./usr/share/bash-completion/completions/envfilter \
    ./usr/share/doc/envelopefilter/copyright ./usr/share/doc/envelopefilter/changelog.gz; do
  grep -q " $file\$" <<<"$contents" || { echo "package_contents_test: $(basename "$deb") lacks $file" >&2; missing=1; }
done
[ "$missing" -eq 0 ]
echo "package_contents_test: $(basename "$deb") holds the plug-ins, the tool and its docs"
