// Writes the worklet processor as one self-contained ES module: worklet/envelope-filter-processor.mjs
// with the host modules it imports inlined (esbuild), so that an AudioWorklet can load it from
// wherever a bundler or a server puts it, a data: URL included, with nothing beside it.
//
//   node web/tools/bundle_processor.mjs OUT     (npm ci in web/ first; the build runs it)
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const [out] = process.argv.slice(2);
if (!out) {
  console.error('usage: node web/tools/bundle_processor.mjs OUT');
  process.exit(2);
}
const esbuild = await import('esbuild').catch(() => {
  console.error('bundle_processor.mjs: no esbuild: run npm ci in web/ (scripts/web does)');
  process.exit(1);
});
await esbuild.build({
  absWorkingDir: fileURLToPath(new URL('../..', import.meta.url)),
  entryPoints: ['web/worklet/envelope-filter-processor.mjs'],
  banner: { js: "// EnvelopeFilter's AudioWorklet processor, 'envelope-filter', as one module: built from\n" +
    '// web/worklet/envelope-filter-processor.mjs and the host modules it imports.' },
  outfile: resolve(out),
  bundle: true,
  format: 'esm',
  target: 'es2022',
  logLevel: 'warning',
});
