#!/usr/bin/env bash
# lv2_validate on the bundle's Turtle files: passes only when it reports no error and no warning.
#   validate-bundle.sh BUNDLE_DIR
set -euo pipefail
bundle="$1"
if ! command -v sord_validate >/dev/null; then
    echo "FAIL sord_validate, which lv2_validate runs, is missing (Debian: sordi; scripts/install-deps installs it)"
    exit 1
fi
report="$(lv2_validate "$bundle"/*.ttl 2>&1)" || { echo "$report"; echo "FAIL lv2_validate exited with an error"; exit 1; }
echo "$report"
if grep -qiE "^(error|warning)" <<<"$report" || ! grep -q "^Found 0 errors" <<<"$report"; then
    echo "FAIL lv2_validate reported problems"
    exit 1
fi
