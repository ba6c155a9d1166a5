#!/usr/bin/env bash
# Installs the build into a temporary folder (DESTDIR), as a user or a package
# would put it under /usr, and checks what a user meets there: every file in
# its place, a desktop entry that desktop-file-validate accepts, programs
# whose libraries are all found, and an installed rux-headless that runs a
# ROM in an empty environment and writes nothing it was not asked to.
# Nothing outside the temporary folder is touched.
#   install_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

DESTDIR="$stage/root" cmake --install "$build" --prefix /usr >"$stage/install.log" ||
    { cat "$stage/install.log"; fail "cmake --install failed"; }
usr=$stage/root/usr

expected=(bin/rux-headless share/man/man1/rux-headless.1)
if [ -x "$build/rux" ]; then
    expected+=(bin/rux share/applications/rux.desktop share/man/man1/rux.1
               share/icons/hicolor/scalable/apps/rux.svg)
    for size in 16 22 24 32 48 64 128 256; do
        expected+=("share/icons/hicolor/${size}x$size/apps/rux.png")
    done
fi
for file in "${expected[@]}"; do
    [ -f "$usr/$file" ] || fail "$file was not installed"
done
echo "installed: ${#expected[@]} files"

if [ -x "$build/rux" ]; then
    command -v desktop-file-validate >/dev/null ||
        fail "desktop-file-validate is missing (scripts/setup.sh installs desktop-file-utils)"
    desktop-file-validate --no-hints "$usr/share/applications/rux.desktop" || fail "the desktop entry is not valid"
    grep -qx 'Exec=rux %f' "$usr/share/applications/rux.desktop" || fail "the desktop entry does not start rux with a file"
fi

for program in "$usr"/bin/*; do
    missing=$(ldd "$program" | grep "not found" || true)
    [ -z "$missing" ] || fail "$(basename "$program") needs libraries that are not there: $missing"
done

# A 32 KiB ROM that sets the registers test ROMs report a pass with
# (B, C, D, E, H, L = 3, 5, 8, 13, 21, 34) and stops on LD B,B.
rom=$stage/run/pass.gb
mkdir -p "$stage/run" "$stage/home"
head -c 32768 /dev/zero >"$rom"
poke() { printf "$2" | dd of="$rom" bs=1 seek=$(($1)) conv=notrunc status=none; }
poke 0x100 '\x00\xc3\x50\x01'
poke 0x104 '\xce\xed\x66\x66\xcc\x0d\x00\x0b\x03\x73\x00\x83\x00\x0c\x00\x0d\x00\x08\x11\x1f\x88\x89\x00\x0e\xdc\xcc\x6e\xe6\xdd\xdd\xd9\x99\xbb\xbb\x67\x63\x6e\x0e\xec\xcc\xdd\xdc\x99\x9f\xbb\xb9\x33\x3e'
poke 0x14d '\xe7'  # header checksum of an all-zero title and header
poke 0x150 '\x06\x03\x0e\x05\x16\x08\x1e\x0d\x26\x15\x2e\x22\x40\x18\xfe'

# Nothing of the caller's environment but a checked build's sanitizer options.
clean=(HOME="$stage/home" PATH=/usr/bin:/bin)
[ -n "${ASAN_OPTIONS:-}" ] && clean+=(ASAN_OPTIONS="$ASAN_OPTIONS")
[ -n "${UBSAN_OPTIONS:-}" ] && clean+=(UBSAN_OPTIONS="$UBSAN_OPTIONS")
(cd "$stage/run" && env -i "${clean[@]}" "$usr/bin/rux-headless" --verdict --seconds 2 pass.gb) \
    >"$stage/run.log" 2>&1 || { cat "$stage/run.log"; fail "the installed rux-headless did not pass the ROM"; }
grep -qx PASS "$stage/run.log" || { cat "$stage/run.log"; fail "no PASS from the installed rux-headless"; }
written=$(cd "$stage" && find run home -mindepth 1 ! -path run/pass.gb)
[ -z "$written" ] || fail "the run wrote files no option named: $written"
echo "the installed rux-headless ran a ROM: PASS"
