#!/usr/bin/env bash
# The Debian package as its user meets it, installed into this very system and removed again:
#   debian-package-test.sh PACKAGE.deb
# 1. dpkg installs it; its files are where packages put them, its control fields as stated.
# 2. Ardour's scanner and a headless session find the plug-in in /usr/lib/vst3 (ardour-host-test.sh
#    pointed at the installed bundle), `lowkraft-render --help` runs from the PATH and `man -l`
#    renders both manual pages without a warning.
# 3. dpkg removes it and nothing of it is left: every path that `dpkg -L` listed is gone unless it
#    was there before, and the file tree holds no Lowkraft file that it did not hold before.
# It needs root (dpkg). Run by scripts/test-package (and so by CI).
set -uo pipefail

deb="${1:?usage: debian-package-test.sh PACKAGE.deb}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [ "$(id -u)" -ne 0 ]; then
    echo "FAIL the Debian package test installs and removes the package with dpkg and needs root; it ran as $(id -un)"
    exit 1
fi
if [ ! -f "$deb" ]; then
    echo "FAIL no package $deb (scripts/package builds it)"
    exit 1
fi
if dpkg-query -W -f='${db:Status-Status}' lowkraft 2>/dev/null | grep -qv '^not-installed$'; then
    echo "FAIL lowkraft is installed already; remove it (dpkg --purge lowkraft) before the test"
    exit 1
fi

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
pass() { echo "ok   $*"; }
check() {
    local what="$1"
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

work="$(mktemp -d)"
installed=false
cleanup() {
    # Never leave the package behind, whatever failed.
    if $installed; then dpkg --purge lowkraft >/dev/null 2>&1; fi
    rm -rf "$work"
}
trap cleanup EXIT

# Every file and folder whose name says Lowkraft, wherever packages put files.
lowkraft_paths() {
    find /usr /etc /opt /var/lib/dpkg/info -xdev -iname '*lowkraft*' 2>/dev/null | sort
}
lowkraft_paths >"$work/named-before"
# The package's paths, and those of them that are there already (shared folders such as /usr/bin).
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' -e '/^$/d' | sort >"$work/contents"
while IFS= read -r path; do
    if [ -e "$path" ]; then echo "$path"; fi
done <"$work/contents" >"$work/there-before"

# ---- 1. install -----------------------------------------------------------------------------------
echo "== dpkg --install $(basename "$deb")"
if dpkg --install "$deb" >"$work/install.log" 2>&1; then
    installed=true
    pass "dpkg installs the package"
else
    cat "$work/install.log"
    fail "dpkg installs the package (its dependencies must be installed: apt-get install $deb installs them)"
    exit 1
fi
dpkg -L lowkraft | sed '/^\/\.$/d' | sort >"$work/listed"
check "dpkg -L lists exactly the package's contents" cmp -s "$work/listed" "$work/contents"

for path in /usr/lib/vst3/Lowkraft.vst3/Contents/x86_64-linux/Lowkraft.so /usr/bin/Lowkraft \
            /usr/bin/lowkraft-render /usr/share/applications/lowkraft.desktop \
            /usr/share/icons/hicolor/16x16/apps/lowkraft.png /usr/share/icons/hicolor/32x32/apps/lowkraft.png \
            /usr/share/icons/hicolor/48x48/apps/lowkraft.png /usr/share/icons/hicolor/256x256/apps/lowkraft.png \
            /usr/share/man/man1/Lowkraft.1.gz /usr/share/man/man1/lowkraft-render.1.gz \
            /usr/share/doc/lowkraft/copyright /usr/share/doc/lowkraft/changelog.Debian.gz; do
    if grep -qx "$path" "$work/listed" && [ -f "$path" ]; then pass "installed: $path"; else fail "installed: $path"; fi
done
check "the package holds no list of files for scripts/uninstall" \
    test -z "$(grep 'install-manifest' "$work/listed")"
check "the menu entry starts /usr/bin/Lowkraft" grep -qx 'Exec=/usr/bin/Lowkraft' /usr/share/applications/lowkraft.desktop

depends="$(dpkg-query -W -f='${Depends}' lowkraft)"
echo "     Depends: $depends"
check "the dependencies come from the binaries (libc6, ALSA, FLAC, Vorbis)" \
    bash -c '[[ "$1" == *libc6* && "$1" == *libasound2* && "$1" == *libflac* && "$1" == *libvorbis* ]]' _ "$depends"
# The binaries must never open FFTW by the unversioned name that only its development package
# provides: without it the framework would fall back to another FFT unnoticed.
for binary in /usr/lib/vst3/Lowkraft.vst3/Contents/x86_64-linux/Lowkraft.so /usr/bin/Lowkraft; do
    check "$binary opens no library by FFTW's development name" \
        bash -c '! strings "$1" | grep -qx "libfftw3f\.so"' _ "$binary"
done
check "JACK is no dependency (it is loaded at run time)" bash -c '[[ "$1" != *jack* ]]' _ "$depends"
check "jackd2 is suggested" test "$(dpkg-query -W -f='${Suggests}' lowkraft)" = "jackd2"
check "the package version is the project's" \
    test "$(dpkg-query -W -f='${Version}' lowkraft)" = "$(dpkg-deb -f "$deb" Version)"

# ---- 2. use -----------------------------------------------------------------------------------------
echo "== Ardour finds the installed plug-in"
if "$here/ardour-host-test.sh" /usr/lib/vst3/Lowkraft.vst3 --in-place >"$work/ardour.log" 2>&1; then
    grep -E '^(ok|FAIL) ' "$work/ardour.log" | sed 's/^/     /'
    pass "Ardour scans /usr/lib/vst3/Lowkraft.vst3 and plays it in a session"
else
    cat "$work/ardour.log"
    fail "Ardour scans /usr/lib/vst3/Lowkraft.vst3 and plays it in a session"
fi

echo "== the programs from the PATH"
login_path=/usr/local/bin:/usr/bin:/bin
check "lowkraft-render is found on a login shell's PATH in /usr/bin" \
    test "$(env PATH="$login_path" bash -c 'command -v lowkraft-render')" = /usr/bin/lowkraft-render
help="$(env -i HOME="$work" PATH="$login_path" lowkraft-render --help 2>&1)"
status=$?
check "lowkraft-render --help succeeds" test "$status" -eq 0
check "lowkraft-render --help shows the usage" grep -q '^usage: lowkraft-render' <<<"$help"
env -i HOME="$work" PATH="$login_path" lowkraft-render --demo "$work/demo.wav" >/dev/null 2>&1
check "the installed render tool renders the demo riff" test -s "$work/demo.wav"

for page in Lowkraft lowkraft-render; do
    file="/usr/share/man/man1/$page.1.gz"
    rendered="$(MANWIDTH=80 man --warnings -l "$file" 2>"$work/man-$page.err")"
    check "man -l renders $page(1)" grep -q "^NAME" <<<"$rendered"
    check "$page(1) is named $page" grep -Eq "^ *$page +- " <<<"$rendered"
    check "$page(1) renders without warnings" test ! -s "$work/man-$page.err"
    [ -s "$work/man-$page.err" ] && sed 's/^/     /' "$work/man-$page.err"
done

# ---- 3. remove ----------------------------------------------------------------------------------------
echo "== dpkg --remove lowkraft"
if dpkg --remove lowkraft >"$work/remove.log" 2>&1; then
    installed=false
    pass "dpkg removes the package"
else
    cat "$work/remove.log"
    fail "dpkg removes the package"
fi
check "nothing of the package is registered any more (no configuration files either)" \
    test "$(dpkg-query -W -f='${db:Status-Status}' lowkraft 2>/dev/null || echo not-installed)" = not-installed
check "dpkg -L no longer lists it" bash -c '! dpkg -L lowkraft >/dev/null 2>&1'
while IFS= read -r path; do
    if [ -e "$path" ]; then echo "$path"; fi
done <"$work/listed" >"$work/there-after"
check "of the paths dpkg -L listed, exactly those that were there before are left" \
    cmp -s "$work/there-before" "$work/there-after"
cmp -s "$work/there-before" "$work/there-after" || diff "$work/there-before" "$work/there-after" | sed 's/^/     /'
lowkraft_paths >"$work/named-after"
check "no file or folder named after Lowkraft is left that was not there before" \
    cmp -s "$work/named-before" "$work/named-after"
cmp -s "$work/named-before" "$work/named-after" || diff "$work/named-before" "$work/named-after" | sed 's/^/     /'

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
