#!/usr/bin/env bash
# Installs the build into a staging folder and checks what lands there as a desktop and systemd
# expect it; then builds the two Debian packages, the window's and the server's, and checks them
# with lintian.
# Arguments: the build folder, the cmake program, the cpack program.
set -euo pipefail

build=$1 cmake=$2 cpack=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$work/stage" "$cmake" --install "$build" --prefix /usr >/dev/null
share="$work/stage/usr/share"
app=org.quillfog.Quillfog

for program in quillfog quillfog-page quillfog-serve; do
  [ -x "$work/stage/usr/bin/$program" ] || fail "no usr/bin/$program"
  gzip -t "$share/man/man1/$program.1.gz" || fail "no manual page for $program"
done
# Each manual page names the version the programs say they are.
version=$("$work/stage/usr/bin/quillfog-page" --version | grep -oE '[0-9]+\.[0-9]+\.[0-9]+' | head -n 1)
for program in quillfog quillfog-page quillfog-serve; do
  gunzip -c "$share/man/man1/$program.1.gz" | head -n 1 | grep -qF "\"Quillfog $version\"" ||
    fail "the manual page of $program does not name version $version"
done
# The server's programs are for machines without a desktop: they must not need Qt.
for program in quillfog-page quillfog-serve; do
  libraries=$(ldd "$work/stage/usr/bin/$program")
  if grep -q libQt <<<"$libraries"; then fail "$program links Qt"; fi
done

# Every option the server reads has its entry in the manual page.
manual=$(gunzip -c "$share/man/man1/quillfog-serve.1.gz" | sed 's/\\-/-/g' | grep -A1 '^\.TP')
for option in $("$work/stage/usr/bin/quillfog-serve" --help | grep -oE -- '--[a-z-]+' | sort -u); do
  grep -qE "^\.BI? $option( |\$)" <<<"$manual" || fail "the manual page of quillfog-serve has no entry for $option"
done

# The unit as systemd reads it, against the staged program and manual page. systemd-analyze
# resolves the units it pulls in under the same root, so the host's go beside it.
unit=quillfog-serve.service
[ -f "$work/stage/lib/systemd/system/$unit" ] || fail "no lib/systemd/system/$unit"
cp -an /lib/systemd/system/. "$work/stage/lib/systemd/system/"
verify=$(MANPATH="$share/man" systemd-analyze verify --root="$work/stage" "$unit" 2>&1) ||
  fail "systemd-analyze verify $unit: $verify"
[ -z "$verify" ] || fail "systemd-analyze verify $unit warns: $verify"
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
window=$(ls "$work"/package/quillfog_*.deb)
server=$(ls "$work"/package/quillfog-server_*.deb)
dpkg-deb -f "$window" Depends | grep -q libqt6widgets6 || fail "the window's dependencies were not computed"
dpkg-deb -f "$window" Recommends | grep -qw qt6-wayland || fail "the window does not recommend qt6-wayland"
depends=$(dpkg-deb -f "$server" Depends)
grep -q libc6 <<<"$depends" || fail "the server's dependencies were not computed"
if grep -qi libqt <<<"$depends"; then fail "the server's package needs Qt: $depends"; fi
# Each file in one package alone: the window's has no server program, the server's nothing of Qt's.
has() { grep -q " $2\$" <<<"$(dpkg-deb -c "$1")"; }
for file in ./usr/bin/quillfog ./usr/share/applications/$app.desktop ./usr/share/man/man1/quillfog.1.gz; do
  has "$window" "$file" || fail "the window's package lacks $file"
  ! has "$server" "$file" || fail "the server's package holds $file"
done
examples=./usr/share/doc/quillfog-server/examples
for file in ./usr/bin/quillfog-page ./usr/bin/quillfog-serve ./usr/share/man/man1/quillfog-page.1.gz \
  ./usr/share/man/man1/quillfog-serve.1.gz ./lib/systemd/system/$unit \
  $examples/nginx-upstream.conf $examples/nginx-location.conf $examples/apache2.conf $examples/Caddyfile; do
  has "$server" "$file" || fail "the server's package lacks $file"
  ! has "$window" "$file" || fail "the window's package holds $file"
done
# The server's package stops its service when removed.
dpkg-deb --ctrl-tarfile "$server" | tar -xOf - ./prerm | grep -q "deb-systemd-invoke stop quillfog-serve.service" ||
  fail "the server's package does not stop its service when removed"
for deb in "$window" "$server"; do
  lintian --fail-on error "$deb" 2>/dev/null || fail "lintian reports errors in $(basename "$deb")"
done
echo "PASS: installed files valid, $(basename "$window") and $(basename "$server") without lintian errors"
