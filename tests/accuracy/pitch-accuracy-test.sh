#!/usr/bin/env bash
# pitch-accuracy-test.sh TOOL GENERATOR FOLDER OVERALL_PERCENT LINE_PERCENT
# Renders the short lines into FOLDER and fails when the precise tracker is in tune on less than
# OVERALL_PERCENT of their sub periods, or on less than LINE_PERCENT of any one line's.
set -euo pipefail
tool="$1" generator="$2" folder="$3" overall="$4" line="$5"
rm -rf "$folder"
python3 "$generator" --short "$folder"
"$tool" "$folder/manifest.txt" --require-precise "$overall" "$line"
