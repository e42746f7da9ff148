#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks it as Debian's tools do:
# lintian (no errors), the desktop entry, the AppStream metainfo, the manuals (with and
# without a UTF-8 locale), and that everything a desktop needs is in it. Then the README's
# other way: a player-only build in a folder of its own, as scripts/run makes it, installed
# into a prefix, which must hold the same files and register the desktop entry.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build_dir=$1
source_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack could not build the package"; }
debs=("$scratch"/out/brisola_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one brisola_*.deb, found: ${debs[*]}"
deb=${debs[0]}

echo "== lintian"
status=0
lintian --fail-on error --display-info "$deb" >"$scratch/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$scratch/lintian.log" || true
[ $status -eq 0 ] || fail "lintian reports errors"

# check_files WHAT PREFIX: everything a desktop needs is under PREFIX.
check_files() {
  local what=$1 prefix=$2 file size got
  local expected=(bin/brisola bin/brisola-mci share/applications/brisola.desktop
    share/metainfo/org.brisola.brisola.metainfo.xml share/icons/hicolor/scalable/apps/brisola.svg
    share/man/man1/brisola.1.gz share/man/man1/brisola-mci.1.gz share/doc/brisola/copyright
    share/doc/brisola/changelog.gz share/doc/brisola/examples/demo.mid)
  for size in 16 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/brisola.png"); done
  for file in "${expected[@]}"; do [ -s "$prefix/$file" ] || fail "$what lacks $file"; done
  for size in 16 32 48 64 128 256; do
    got=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/brisola.png")
    [ "$got" = "${size}x${size}" ] || fail "$what: the ${size}x${size} icon is $got"
  done
}

echo "== contents"
dpkg-deb -x "$deb" "$scratch/root"
usr=$scratch/root/usr
check_files "the package" "$usr"
# The caches belong to the machine that installs it, made there by dpkg's triggers.
for cache in share/applications/mimeinfo.cache share/icons/hicolor/icon-theme.cache; do
  [ ! -e "$usr/$cache" ] || fail "the package holds /usr/$cache"
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libfluidsynth3 libqt6widgets6; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
recommends="fluid-soundfont-gm | timgm6mb-soundfont, desktop-file-utils"
[ "$(dpkg-deb -f "$deb" Recommends)" = "$recommends" ] ||
  fail "Recommends is '$(dpkg-deb -f "$deb" Recommends)', not '$recommends'"

echo "== desktop entry"
desktop-file-validate "$usr/share/applications/brisola.desktop" || fail "desktop-file-validate"

echo "== AppStream"
appstreamcli validate --no-net --pedantic "$usr/share/metainfo/org.brisola.brisola.metainfo.xml" ||
  fail "appstreamcli validate"
appstreamcli validate-tree --no-net --pedantic "$scratch/root" || fail "appstreamcli validate-tree"

echo "== manuals"
# In a UTF-8 locale, and with none at all as a minimal system's login has (an ASCII
# terminal: the Japanese title and the ellipsis are spelled in plain letters there).
for manual in "$usr"/share/man/man1/*.1.gz; do
  name=$(basename "$manual" .gz)
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" >"$scratch/$name.utf8" \
    2>"$scratch/man.err"
  [ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err"; fail "$name has warnings in UTF-8"; }
  env -i PATH="$PATH" MANWIDTH=80 man --warnings -l "$manual" >"$scratch/$name.ascii" 2>"$scratch/man.err"
  [ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err"; fail "$name has warnings with no locale"; }
  ! LC_ALL=C grep -n '[^[:print:][:space:]]' "$scratch/$name.ascii" || fail "$name is not ASCII with no locale"
  ! grep -n '()' "$scratch/$name.ascii" || fail "$name prints an empty () with no locale"
done
# Rows of OUTPUT:TEXT, TEXT looked for in that output of brisola.1 with its lines joined.
for seen in 'utf8:file dialog (開く);' 'utf8:Other SoundFont… for' \
  'ascii:file dialog (Hiraku, Japanese for "open");' 'ascii:Other SoundFont... for'; do
  text=$(tr -s ' \n' '  ' <"$scratch/brisola.1.${seen%%:*}")
  [[ $text == *"${seen#*:}"* ]] || fail "brisola.1 (${seen%%:*}) lacks '${seen#*:}'"
done

echo "== a player-only build, installed into a prefix"
# Built as scripts/run builds it: the player's target alone, in a folder of its own.
BUILD_DIR=$scratch/player BUILD_TARGETS=brisola "$source_dir/scripts/build" >"$scratch/player.log" 2>&1 ||
  { tail -n 30 "$scratch/player.log"; fail "the player-only build failed"; }
prefix=$scratch/prefix
# A user's icon cache made before: the install must bring it up to date.
if command -v gtk-update-icon-cache >/dev/null; then
  mkdir -p "$prefix/share/icons/hicolor/16x16/apps"
  cp "$usr/share/icons/hicolor/16x16/apps/brisola.png" "$prefix/share/icons/hicolor/16x16/apps/other.png"
  gtk-update-icon-cache -q -t "$prefix/share/icons/hicolor"
fi
cmake --install "$scratch/player" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install after a player-only build failed"; }
check_files "the install after a player-only build" "$prefix"
grep -Eqx 'audio/midi=(.*;)?brisola\.desktop;.*' "$prefix/share/applications/mimeinfo.cache" ||
  { cat "$scratch/install.log"; fail "the install did not register brisola.desktop for audio/midi"; }
grep -qF "$(realpath "$prefix")/bin is not on PATH" "$scratch/install.log" ||
  { cat "$scratch/install.log"; fail "the install does not say that its bin folder is not on PATH"; }
if [ -e "$prefix/share/icons/hicolor/icon-theme.cache" ]; then
  grep -aq brisola "$prefix/share/icons/hicolor/icon-theme.cache" || fail "the icon cache does not list brisola"
fi
# With no update-desktop-database on PATH the install says what to run.
mkdir "$scratch/bin"
ln -s "$(command -v cmake)" "$scratch/bin/cmake"
env PATH="$scratch/bin" "$scratch/bin/cmake" --install "$scratch/player" --prefix "$scratch/bare" \
  >"$scratch/bare.log" 2>&1 || { cat "$scratch/bare.log"; fail "cmake --install without the tools failed"; }
[ ! -e "$scratch/bare/share/applications/mimeinfo.cache" ] || fail "a mimeinfo.cache was made without the tool"
grep -qF "update-desktop-database $scratch/bare/share/applications" "$scratch/bare.log" ||
  { cat "$scratch/bare.log"; fail "the install without the tool does not say what to run"; }
echo "== the package and the install pass"
