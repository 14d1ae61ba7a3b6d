// The page sources keep the rules of hooks; `npx eslint` runs in `make test`.
import js from '@eslint/js'
import reactHooks from 'eslint-plugin-react-hooks'
import { defineConfig } from 'eslint/config'
import globals from 'globals'

export default defineConfig([
  { ignores: ['dist/**'] },
  {
    files: ['**/*.{js,jsx}'],
    extends: [js.configs.recommended, reactHooks.configs.flat.recommended],
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: 'module',
      globals: { ...globals.browser, ...globals.node },
      parserOptions: { ecmaFeatures: { jsx: true } },
    },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      // A warning that nobody reads is no rule: every finding fails the run.
      'react-hooks/exhaustive-deps': 'error',
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', ignoreRestSiblings: true, caughtErrors: 'none' }],
      // The compiler's hint against a state reset at the start of an effect
      // (the loading flag before a request, the empty picture before its
      // address): the pages use that pattern on purpose, each effect setting
      // what its own request will replace.
      'react-hooks/set-state-in-effect': 'off',
    },
  },
])
