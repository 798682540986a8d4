#!/usr/bin/env bash
# Installs the build into a staging folder and checks what lands there as a desktop expects it;
# then builds the Debian package and checks it with lintian.
# Arguments: the build folder, the cmake program, the cpack program.
set -euo pipefail

build=$1 cmake=$2 cpack=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$work/stage" "$cmake" --install "$build" --prefix /usr >/dev/null
share="$work/stage/usr/share"
app=org.quillfog.Quillfog

for program in quillfog quillfog-page; do
  [ -x "$work/stage/usr/bin/$program" ] || fail "no usr/bin/$program"
  gzip -t "$share/man/man1/$program.1.gz" || fail "no manual page for $program"
done
# The command-line program is for servers without a desktop: it must not need Qt.
libraries=$(ldd "$work/stage/usr/bin/quillfog-page")
if grep -q libQt <<<"$libraries"; then fail "quillfog-page links Qt"; fi
desktop-file-validate "$share/applications/$app.desktop"
metainfo="$share/metainfo/$app.metainfo.xml"
appstreamcli validate --no-net "$metainfo"
# Pedantic hints too: the only one allowed is for the id's capitals, which the desktop entry's name
# and the Wayland app id share with it.
hints=$(appstreamcli validate --pedantic --no-net --format yaml "$metainfo" | sed -n 's/^- tag: //p')
[ "$hints" = cid-contains-uppercase-letter ] || fail "AppStream hints: $hints"
python3 - "$metainfo" "$app" <<'PYTHON' || fail "the AppStream data's id or releases are not as software centres need them"
import sys
import xml.etree.ElementTree as ElementTree

component = ElementTree.parse(sys.argv[1]).getroot()
assert component.findtext("id") == sys.argv[2], "the id is not the desktop entry's"
assert component.findtext("launchable") == sys.argv[2] + ".desktop", "the launchable is not the desktop entry"
releases = component.findall("releases/release")
assert releases, "no release"
for release in releases:
    notes = release.find("description")
    assert notes is not None and "".join(notes.itertext()).strip(), "release %s has no notes" % release.get("version")
PYTHON
[ -s "$share/icons/hicolor/scalable/apps/$app.svg" ] || fail "no scalable icon"
for size in 16 24 32 48 64 128 256; do
  icon="$share/icons/hicolor/${size}x${size}/apps/$app.png"
  file "$icon" | grep -q "PNG image data, $size x $size," || fail "$icon is not a ${size}x${size} PNG"
done

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
deb=$(ls "$work"/package/quillfog_*.deb)
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "the package's dependencies were not computed"
dpkg-deb -f "$deb" Recommends | grep -qw qt6-wayland || fail "the package does not recommend qt6-wayland"
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/quillfog-page ./usr/share/man/man1/quillfog-page.1.gz; do
  grep -q " $file\$" <<<"$contents" || fail "the package lacks $file"
done
lintian --fail-on error "$deb" 2>/dev/null || fail "lintian reports errors"
echo "PASS: installed files valid, $(basename "$deb") without lintian errors"
