#!/usr/bin/env bash
# Makes the Debian package as `cpack -G DEB` does (into a temporary folder)
# and checks it as apt would see it: the programs, the desktop entry and the
# man pages inside, run-time dependencies declared, and an install that apt
# can carry out (simulated: the system is not touched).
#   package_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$stage" >"$stage/cpack.log" 2>&1 ||
    { cat "$stage/cpack.log"; fail "cpack -G DEB failed"; }
deb=$(ls "$stage"/rux_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { cat "$stage/cpack.log"; fail "no rux_*.deb was made"; }
echo "made $(basename "$deb")"

contents=$(dpkg-deb -c "$deb")
wanted=(./usr/bin/rux-headless ./usr/share/man/man1/rux-headless.1)
if [ -x "$build/rux" ]; then
    wanted+=(./usr/bin/rux ./usr/share/applications/rux.desktop ./usr/share/man/man1/rux.1
             ./usr/share/icons/hicolor/scalable/apps/rux.svg)
fi
for file in "${wanted[@]}"; do
    grep -q " $file\$" <<<"$contents" || fail "$file is not in the package"
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
needed=(libc6 libpng16-16 zlib1g)
[ -x "$build/rux" ] && needed+=(libqt6widgets6 libsdl2-2.0-0 qt6-qpa-plugins)
for package in "${needed[@]}"; do
    grep -q "\b$package\b" <<<"$depends" || fail "the package does not depend on $package"
done

if command -v apt-get >/dev/null; then
    apt-get install --simulate -q "$deb" >"$stage/apt.log" 2>&1 ||
        { cat "$stage/apt.log"; fail "apt cannot install the package"; }
    grep -q "^Inst rux " "$stage/apt.log" || { cat "$stage/apt.log"; fail "apt would not install rux"; }
fi
