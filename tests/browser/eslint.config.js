// ESLint over the wizard page's script (assets/guide.html, through eslint-plugin-html) and the
// page tests. Rules that find faults, not a style: the page is judged otherwise only by browsers.
// Run from the repository root: tests/browser/lint.sh.
import js from '@eslint/js';
import html from 'eslint-plugin-html';
import globals from 'globals';

// Faults that eslint:recommended leaves out and that this code can make.
const FAULTS = {
  eqeqeq: 'error', // "0" == 0 and null == undefined: the page compares texts from the server
  'array-callback-return': 'error', // a map or filter callback that forgets to return
  'no-template-curly-in-string': 'error', // "${x}" in quotes where a template was meant
  'no-self-compare': 'error',
  'no-unmodified-loop-condition': 'error',
  'no-unreachable-loop': 'error',
  'no-constructor-return': 'error',
  'no-sequences': 'error',
  'no-throw-literal': 'error',
  'prefer-promise-reject-errors': 'error',
  'no-implied-eval': 'error',
  'no-new-func': 'error',
  'no-eval': 'error',
  'no-unused-vars': ['error', { args: 'after-used', caughtErrors: 'none' }],
  'no-use-before-define': ['error', { functions: false, variables: false }],
};

// Browser globals that are also everyday names: a misspelt local would silently read the window's.
const CONFUSING_GLOBALS = ['event', 'name', 'status', 'length', 'top', 'parent', 'self', 'origin',
  'close', 'open', 'print', 'find', 'closed', 'external'].map((n) => ({ name: n, message: `window.${n}, or a local?` }));

export default [
  js.configs.recommended,
  { rules: FAULTS },
  {
    // The page: one classic script in a strict function, run by the browser.
    files: ['assets/guide.html'],
    plugins: { html },
    languageOptions: {
      sourceType: 'script',
      globals: globals.browser,
    },
    rules: {
      'no-restricted-globals': ['error', ...CONFUSING_GLOBALS],
      'no-loop-func': 'error', // a closure made in a loop over a `var` sees its last value
      strict: ['error', 'function'],
    },
  },
  {
    // The tests run in Node; the functions they hand to page.evaluate run in the browser.
    files: ['tests/browser/**/*.js'],
    languageOptions: {
      sourceType: 'module',
      globals: { ...globals.node, ...globals.browser },
    },
  },
  { ignores: ['tests/browser/node_modules/', 'tests/browser/screenshots/'] },
];
