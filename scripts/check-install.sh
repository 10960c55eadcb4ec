#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the installation and the Debian package of a finished build:
#   - installs it into a staging folder (DESTDIR, prefix /usr) and runs the
#     installed kivrel-headless on the installed demonstration disk with the
#     built-in ROM: its screenshot must match the demo menu's baseline, and
#     its sound must be the build folder's (the disk sounds come from
#     share/kivrel);
#   - validates the desktop entry, the AppStream metainfo and the MIME types
#     (a .d88, .1dd and .sm7 file must get Kivrel's types, and Kivrel must
#     be the program that opens them);
#   - starts the installed kivrel under Xvfb: it must put the demonstration
#     disk into drive A, run it, play the disk sounds and close cleanly;
#   - builds the Debian package with CPack, lists it, checks its version
#     and dependencies and runs lintian on it (no errors, no warnings).
#
# Usage: scripts/check-install.sh BUILD_DIR [KEEP_DIR]
#   KEEP_DIR: where the window's picture is left for a look (default: none).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "$1" && pwd)
keep=${2:-}
source_dir=$PWD

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
fail() {
    echo "check-install: $*" >&2
    exit 1
}

# Nothing of the user's (a ROM image, settings) may take part.
mkdir -p "$work/home" "$work/tmp" "$work/runtime"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
export TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/runtime

# ---- the installation ----
# The desktop entry, the AppStream component and the icon share this name.
app_id=io.github.kivrel.Kivrel
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log"
usr=$stage/usr
for file in bin/kivrel bin/kivrel-headless bin/kivrel-disk bin/kivrel-cpm \
    share/kivrel/kivrel-rom.bin share/kivrel/kivrel-demo.1dd \
    share/kivrel/FDD_SEEK.WAV share/kivrel/FDD_RW.WAV \
    share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
    share/mime/packages/kivrel.xml share/icons/hicolor/scalable/apps/$app_id.svg \
    share/man/man1/kivrel.1.gz share/doc/kivrel/copyright share/doc/kivrel/changelog.gz \
    share/doc/kivrel/programming.md share/doc/kivrel/examples/hello.asm share/doc/kivrel/rom.md; do
    [ -f "$usr/$file" ] || fail "not installed: $file"
done
for size in 16 32 48 64 128 256; do
    icon=$usr/share/icons/hicolor/${size}x$size/apps/$app_id.png
    [ "$(identify -format %wx%h "$icon")" = "${size}x$size" ] || fail "$icon is not $size x $size"
done
cmp -s "$usr/share/kivrel/kivrel-demo.1dd" "$build/demo/kivrel-demo.1dd" ||
    fail "the installed demonstration disk is not the built one"

# ---- the installed kivrel-headless: the demo menu on the built-in ROM ----
demo=$usr/share/kivrel/kivrel-demo.1dd
"$usr/bin/kivrel-headless" --frames 60 --screenshot "$work/menu.png" --wav "$work/installed.wav" "$demo" ||
    fail "the installed kivrel-headless failed"
differing=$(compare -metric AE "$work/menu.png" tests/demo/baselines/demo_menu.png null: 2>&1) || true
[ "$differing" = "0" ] || fail "the installed demo menu: $differing pixels differ from its baseline"
"$build/tools/headless/kivrel-headless" --frames 60 --wav "$work/built.wav" "$demo"
mkdir "$work/no-sounds"
"$usr/bin/kivrel-headless" --dir "$work/no-sounds" --frames 60 --wav "$work/silent-disk.wav" "$demo"
cmp -s "$work/installed.wav" "$work/built.wav" || fail "the installed program sounds different"
! cmp -s "$work/installed.wav" "$work/silent-disk.wav" || fail "no disk sounds from share/kivrel"
cmp -s "$demo" "$build/demo/kivrel-demo.1dd" || fail "the run changed the installed disk"
[ -z "$(ls -A "$usr/bin" | grep -v '^kivrel')" ] || fail "kivrel-headless left files in bin/"

# ---- the desktop entry, the metainfo and the file types ----
desktop-file-validate "$usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$usr/share/metainfo/$app_id.metainfo.xml"
grep -qx "Icon=$app_id" "$usr/share/applications/$app_id.desktop" ||
    fail "the desktop entry does not name the icon $app_id"
data=$work/data
mkdir -p "$data"
cp -r "$usr/share/applications" "$usr/share/mime" "$data/"
XDG_DATA_DIRS=$data:/usr/share update-mime-database "$data/mime"
update-desktop-database "$data/applications"
printf 'Kivrel SNAP\0' >"$work/state.sm7"
cp "$demo" "$work/game.d88"
cp "$demo" "$work/game.1dd"
while read -r file type; do
    found=$(XDG_DATA_DIRS=$data:/usr/share gio info -a standard::content-type "$work/$file" |
        sed -n 's/.*standard::content-type: //p')
    [ "$found" = "$type" ] || fail "$file is $found, not $type"
    opener=$(PATH=$usr/bin:$PATH XDG_DATA_DIRS=$data:/usr/share gio mime "$type" | sed -n 1p)
    [[ "$opener" == *": $app_id.desktop" ]] || fail "$type does not open in Kivrel: $opener"
done <<'EOF'
game.d88 application/x-d88-floppy-image
game.1dd application/x-smc777-floppy-image
state.sm7 application/x-kivrel-snapshot
EOF

# ---- the installed kivrel under Xvfb: the first start runs the demo disk ----
# The settings and the user's copy of the demonstration disk go to the
# user's data folder, the sounds come from share/kivrel. SDL writes the
# sound into a file.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/desktop-sound.raw \
    xvfb-run -a -s "-screen 0 800x600x24" "$source_dir/scripts/check-installed-desktop.sh" \
    "$usr/bin/kivrel" "$work" "$keep"
user_files=$XDG_DATA_HOME/Kivrel
[ "$(grep '^DiskA=' "$user_files/Kivrel.ini" | tr -d '\r')" = "DiskA=$user_files/kivrel-demo.1dd" ] ||
    fail "the demonstration disk was not in drive A"
cmp -s "$user_files/kivrel-demo.1dd" "$demo" || fail "the user's demonstration disk is not a copy"
[ -n "$(tr -d '\0' <"$work/desktop-sound.raw" | wc -c | grep -v '^0$')" ] ||
    fail "kivrel played no disk sounds"
[ -z "$(ls -A "$usr/bin" | grep -v '^kivrel')" ] || fail "kivrel left files in bin/"

# ---- the Debian package ----
rm -f "$build"/kivrel_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack failed"; }
package=$(ls "$build"/kivrel_*.deb)
dpkg-deb --info "$package"
dpkg-deb --contents "$package"
version=$(dpkg-deb --field "$package" Version)
metainfo_version=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "packaging/$app_id.metainfo.xml" | sed -n 1p)
changelog_version=$(head -1 packaging/changelog | sed -n 's/^kivrel (\([^)]*\)).*/\1/p')
[ "$metainfo_version" = "$version" ] || fail "the metainfo's release is $metainfo_version, not $version"
[ "$changelog_version" = "$version" ] || fail "the changelog's entry is $changelog_version, not $version"
depends=$(dpkg-deb --field "$package" Depends)
for library in libqt6widgets6 libsdl2-2.0-0 libarchive13 libpng16-16 fonts-ipafont-gothic; do
    [[ "$depends" == *"$library"* ]] || fail "the package does not depend on $library"
done
unusual=$(dpkg-deb --contents "$package" | awk '{print $1, $2}' |
    grep -vxE '(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--) root/root') || true
[ -z "$unusual" ] || fail "files of other modes or owners in the package: $unusual"
apt-get install --simulate --no-install-recommends "$package" >"$work/apt.log" ||
    { cat "$work/apt.log"; fail "apt cannot install the package"; }
lintian --fail-on error,warning "$package"
echo "check-install: passed"
