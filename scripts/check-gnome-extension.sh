#!/usr/bin/env bash
# Checks the GNOME Shell 45+ form of the extension with TypeScript (tsc --checkJs) against
# the GNOME Shell type definitions published on the npm registry, and lints every form, the
# tests' helper extension and the extension's own tests with ESLint, at the versions pinned
# in gnome-extension/check/package-lock.json. The 43-44 form is run for real by the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$(pwd)/gnome-extension
work=${VELLUMOR_GNOME_CHECK_DIR:-build/gnome-extension-check}
mkdir -p "$work"
cp "$source/check/package.json" "$source/check/package-lock.json" "$source/check/ambient.d.ts" \
  "$source/check/eslint.config.mjs" "$work/"
# Laid out as installed: the entry beside the logic it imports.
mkdir -p "$work/extension"
cp "$source/bridge.js" "$source/modern/extension.js" "$work/extension/"
cat >"$work/tsconfig.json" <<JSON
{
  "compilerOptions": {
    "target": "ES2022", "module": "ES2022", "moduleResolution": "bundler",
    "allowJs": true, "checkJs": true, "noEmit": true, "skipLibCheck": true,
    "lib": ["ES2022"], "types": []
  },
  "files": ["ambient.d.ts", "extension/bridge.js", "extension/extension.js"]
}
JSON
cd "$work"
npm ci --no-audit --no-fund --loglevel=error >/dev/null
npx --no-install tsc -p tsconfig.json
# Linted where the configuration can tell the script files from the modules.
rm -rf lint && mkdir -p lint/legacy lint/helper lint/tests
cp "$source/bridge.js" "$source/modern/extension.js" lint/
cp "$source/legacy/extension.js" lint/legacy/
cp "$source/../tests/e2e/gnome/vellumor-test-helper@vellumor.app/extension.js" lint/helper/
cp "$source/../tests/gnome-extension/"*.js lint/tests/
npx --no-install eslint --no-warn-ignored lint
echo "check-gnome-extension: the 45+ form type-checks against @girs/gnome-shell $(node -p 'require("./node_modules/@girs/gnome-shell/package.json").version'), and ESLint finds nothing"
