// envelope-filter-processor.mjs registers the processor 'envelope-filter' in an
// AudioWorkletGlobalScope; it exports nothing.
export {};
