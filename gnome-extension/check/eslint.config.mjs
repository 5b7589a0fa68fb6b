// The extension is linted as GNOME Shell lints its own JavaScript: GJS's globals, four
// spaces, single quotes, and an unused argument marked by a trailing underscore.
import js from '@eslint/js';

export default [
    js.configs.recommended,
    {
        languageOptions: {
            ecmaVersion: 2022,
            sourceType: 'module',
            globals: {
                global: 'readonly', imports: 'readonly', log: 'readonly', logError: 'readonly',
                print: 'readonly', printerr: 'readonly', ARGV: 'readonly',
            },
        },
        rules: {
            'indent': ['error', 4, {SwitchCase: 0}],
            'quotes': ['error', 'single', {avoidEscape: true}],
            'semi': ['error', 'always'],
            'eqeqeq': 'error',
            'prefer-const': 'error',
            'no-var': 'error',
            'no-unused-vars': ['error', {argsIgnorePattern: '_$', varsIgnorePattern: '_$', caughtErrors: 'none'}],
            'object-curly-spacing': ['error', 'never'],
            'comma-dangle': ['error', 'always-multiline'],
            'brace-style': ['error', '1tbs', {allowSingleLine: false}],
            'arrow-parens': ['error', 'as-needed'],
        },
    },
    {
        files: ['**/legacy/*.js', '**/helper/*.js'],
        languageOptions: {sourceType: 'script'},
        rules: {'no-unused-vars': ['error', {argsIgnorePattern: '_$', varsIgnorePattern: '^(init|enable|disable)$|_$', caughtErrors: 'none'}]},
    },
];
