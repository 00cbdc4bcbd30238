#!/usr/bin/env bash
# Installing for a user and uninstalling again, in a temporary HOME:
#   install-test.sh CMAKE BUILD_DIR SOURCE_DIR
# `cmake --install BUILD_DIR --prefix ~/.local` must put the VST3 bundle into ~/.vst3, the LV2 bundle
# into ~/.lv2, both programs into
# ~/.local/bin, a valid menu entry that starts the installed program and the icons under
# ~/.local/share; scripts/uninstall must remove exactly that and leave the user's presets, the
# standalone program's settings and everyone else's files alone.
set -uo pipefail

cmake_command="${1:?usage: install-test.sh CMAKE BUILD_DIR SOURCE_DIR}"
build_dir="${2:?}"
source_dir="${3:?}"

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
pass() { echo "ok   $*"; }
expect_file() { if [ -f "$1" ]; then pass "$2"; else fail "$2 ($1)"; fi; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
prefix="$HOME/.local"

# What the user already has: presets, the standalone's settings, other programs and plug-ins.
mkdir -p "$XDG_CONFIG_HOME/Lowkraft/Presets/Mine" "$prefix/bin" "$HOME/.vst3/Other.vst3" "$HOME/.lv2/Other.lv2" \
         "$prefix/share/applications"
echo '<Lowkraft/>' > "$XDG_CONFIG_HOME/Lowkraft/Presets/Mine/Thick.xml"
echo '<PROPERTIES/>' > "$XDG_CONFIG_HOME/Lowkraft.settings"
echo 'other' > "$prefix/bin/other-tool"
echo 'other' > "$HOME/.vst3/Other.vst3/marker"
echo 'other' > "$HOME/.lv2/Other.lv2/manifest.ttl"
echo '[Desktop Entry]' > "$prefix/share/applications/other.desktop"
before="$(cd "$HOME" && find . | sort)"

echo "== cmake --install --prefix $prefix"
"$cmake_command" --install "$build_dir" --prefix "$prefix" || fail "cmake --install succeeds"

expect_file "$HOME/.vst3/Lowkraft.vst3/Contents/x86_64-linux/Lowkraft.so" "the plug-in module is in ~/.vst3 in the VST3 bundle layout"
exported="$(nm -D --defined-only "$HOME/.vst3/Lowkraft.vst3/Contents/x86_64-linux/Lowkraft.so" 2>/dev/null)"
if grep -qw GetPluginFactory <<<"$exported"; then
    pass "the installed module exports GetPluginFactory"
else
    fail "the installed module exports GetPluginFactory"
fi
for file in manifest.ttl lowkraft.ttl presets.ttl lowkraft.so; do
    expect_file "$HOME/.lv2/Lowkraft.lv2/$file" "the LV2 bundle in ~/.lv2 holds $file"
done
if nm -D --defined-only "$HOME/.lv2/Lowkraft.lv2/lowkraft.so" 2>/dev/null | grep -qw lv2_descriptor; then
    pass "the installed LV2 module exports lv2_descriptor"
else
    fail "the installed LV2 module exports lv2_descriptor"
fi
for program in Lowkraft lowkraft-render; do
    if [ -x "$prefix/bin/$program" ]; then pass "$program is in ~/.local/bin"; else fail "$program is in ~/.local/bin"; fi
done
"$prefix/bin/lowkraft-render" --demo --set mix=0 "$work/dry.wav" >/dev/null 2>&1 \
    && pass "the installed render tool runs" || fail "the installed render tool runs"

desktop="$prefix/share/applications/lowkraft.desktop"
expect_file "$desktop" "the menu entry is in ~/.local/share/applications"
if command -v desktop-file-validate >/dev/null; then
    validation="$(desktop-file-validate "$desktop" 2>&1)"
    if [ -z "$validation" ]; then pass "the menu entry is valid"; else fail "the menu entry is valid: $validation"; fi
else
    fail "desktop-file-validate is installed (Debian package desktop-file-utils)"
fi
exec_line="$(sed -n 's/^Exec=//p' "$desktop")"
if [ "$exec_line" = "$prefix/bin/Lowkraft" ]; then pass "the menu entry starts the installed program"; else fail "the menu entry starts the installed program ($exec_line)"; fi
grep -qx 'Icon=lowkraft' "$desktop" && pass "the menu entry names the icon lowkraft" || fail "the menu entry names the icon lowkraft"
for size in 16 32 48 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/lowkraft.png"
    if [ -f "$icon" ] && [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}" ]; then
        pass "the ${size} px icon is in the icon theme"
    else
        fail "the ${size} px icon is in the icon theme ($icon)"
    fi
done
for page in Lowkraft lowkraft-render; do
    expect_file "$prefix/share/man/man1/$page.1" "the manual page $page(1) is in ~/.local/share/man"
done
manifest="$prefix/share/lowkraft/install-manifest.txt"
expect_file "$manifest" "the installation lists its files"
while IFS= read -r file; do
    case "$file" in
        "$HOME"/*) [ -e "$file" ] || fail "listed file exists: $file" ;;
        *) fail "listed file lies in the user's home: $file" ;;
    esac
done < "$manifest"

echo "== installing again over the first installation"
"$cmake_command" --install "$build_dir" --prefix "$prefix" >/dev/null || fail "a second install succeeds"

echo "== scripts/uninstall"
"$source_dir/scripts/uninstall" || fail "scripts/uninstall succeeds"
after="$(cd "$HOME" && find . | sort)"
# What is left besides the user's files: only the shared folders that the installation created.
leftover="$(comm -13 <(echo "$before") <(echo "$after"))"
unexpected="$(echo "$leftover" | grep -v -x -e '' -e './.local/share/icons' -e './.local/share/icons/hicolor' \
                -e './.local/share/icons/hicolor/[0-9]*x[0-9]*' -e './.local/share/icons/hicolor/[0-9]*x[0-9]*/apps' \
                -e './.local/share/man' -e './.local/share/man/man1' || true)"
if [ -z "$unexpected" ]; then pass "nothing of the installation is left but empty shared folders"; else fail "left behind: $unexpected"; fi
missing="$(comm -23 <(echo "$before") <(echo "$after"))"
if [ -z "$missing" ]; then pass "the user's presets, settings and other files are all still there"; else fail "removed by uninstall: $missing"; fi
grep -q '<Lowkraft/>' "$XDG_CONFIG_HOME/Lowkraft/Presets/Mine/Thick.xml" && pass "the user's preset is unchanged" || fail "the user's preset is unchanged"
"$source_dir/scripts/uninstall" >/dev/null 2>&1 && pass "uninstalling twice is harmless" || fail "uninstalling twice is harmless"

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
