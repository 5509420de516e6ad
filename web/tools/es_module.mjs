// Makes a library file from npm an ES module for the site: its bytes as they stand between a
// first and a last line.
//
//   node web/tools/es_module.mjs IN OUT FIRST-LINE LAST-LINE
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname } from 'node:path';

const [input, output, first, last] = process.argv.slice(2);
if (last === undefined) {
  console.error('usage: node es_module.mjs IN OUT FIRST-LINE LAST-LINE');
  process.exit(2);
}
// A source map comment would name a file the site does not hold.
const body = readFileSync(input, 'latin1').replace(/^\/\/# sourceMappingURL=.*$/m, '');
mkdirSync(dirname(output), { recursive: true });
writeFileSync(output, `${first}\n${body}\n${last}\n`, 'latin1');
