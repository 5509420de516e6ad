// The LV2 plug-in's URI. Hosts store it in sessions and presets to find the plug-in again, so it
// never changes. A URN: it names the plug-in without a web domain that would have to be owned
// and kept, and it is never fetched (an LV2 URI only identifies).
#pragma once

#define ENVFILTER_LV2_URI "urn:envelopefilter:lv2:envelopefilter"
