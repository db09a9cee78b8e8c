#!/usr/bin/env bash
# Builds the Debian package of the build tree with CPack, lists it and checks that it holds
# the player, the render tool where the tree builds one, the desktop entry, the icon, the
# metainfo, the library, its public headers, the pkg-config file and the CMake package,
# that its dependencies were computed, and that the desktop entry and the metainfo it
# ships pass their validators.
#   debian_package.sh BUILD_DIR WORK_DIR [EXPECTED_PATH...]
set -euo pipefail
build=$1 work=$2
shift 2

fail() { echo "debian_package: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/razuzid_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no razuzid_*.deb"
deb=${debs[0]}

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' | tee "$work/contents.txt"
for path in "$@"; do
  [ -n "$path" ] || continue
  grep -qx "$path" "$work/contents.txt" || fail "$path is not in the package"
done
if grep -E '/(internal|pv_state|rtpghi_state|rtpghi_order|circularbuf_room)\.h$' "$work/contents.txt"; then
  fail "the package holds a private header"
fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case "$depends" in
  *libc6*) ;;
  *) fail "the package's dependencies were not computed from its binaries" ;;
esac

dpkg-deb -x "$deb" "$work/unpacked"
desktop-file-validate "$work/unpacked/usr/share/applications/org.razuzid.razuzid.desktop"
appstreamcli validate --no-net "$work/unpacked/usr/share/metainfo/org.razuzid.razuzid.metainfo.xml"
echo "debian_package: passed"
