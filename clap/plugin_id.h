// The CLAP plug-in's id. Hosts store it in sessions and presets to find the plug-in again, so it
// never changes. Written in the reverse-DNS form CLAP asks for, under a first part that is no
// top-level domain: it names the plug-in without a web domain that would have to be owned and
// kept (as the LV2 plug-in's URN does).
#pragma once

#define ENVFILTER_CLAP_ID "envelopefilter.clap.envelopefilter"
