// The parameters' names, unit labels and display texts, as a host shows them.
//
// NOT YET BUILT: writes nothing.
#include "effect/envelopefilter.h"

void EnvelopeFilter::getParameterName(std::int32_t, char*) {}
void EnvelopeFilter::getParameterLabel(std::int32_t, char*) {}
void EnvelopeFilter::getParameterDisplay(std::int32_t, char*) {}
