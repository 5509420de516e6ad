// ESLint's rules for the web build's JavaScript (`npx eslint .` in web/): its recommended rules
// and one form for names, with the globals of where each file runs.
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['node_modules/', 'package/'] },
  js.configs.recommended,
  {
    files: ['**/*.mjs', '**/*.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'module' },
    rules: {
      // One form for every name declared: camelCase, and a constant kName as in the C++.
      'id-match': ['error', '^[a-zA-Z$][a-zA-Z0-9$]*$', { properties: false, onlyDeclarations: true }],
    },
  },
  // The page and its workers run in a browser.
  { files: ['page/**'], languageOptions: { globals: { ...globals.browser } } },
  // The JS host runs in the page, the worklet and Node alike.
  { files: ['host/**'], languageOptions: { globals: { ...globals['shared-node-browser'] } } },
  // The worklet runs in the AudioWorklet's global scope.
  {
    files: ['worklet/**'],
    languageOptions: { globals: { ...globals.browser, ...globals.audioWorklet } },
  },
  // The tools and the configuration run in Node.
  {
    files: ['render.mjs', 'tools/**', 'eslint.config.js'],
    languageOptions: { globals: { ...globals.node } },
  },
];
