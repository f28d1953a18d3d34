#!/usr/bin/env bash
# Builds the Debian package veldran_<version>_<arch>.deb into the folder it
# is started from: veldran built with Debian's build flags (hardening
# included), its manual page, bash completion and desktop entry, and
# /usr/share/doc/veldran.  Install it with `apt install ./veldran_*.deb`.
set -euo pipefail
here=$PWD
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${veldran_build_packages[@]}" "${veldran_package_packages[@]}"

# The flags Debian's own packages are built with, every hardening on.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# build/package is this script's own (CMakePresets.json).
cmake --preset package -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
if ! cmake --build --preset package -j "$(nproc)" >build/package/build.log; then
    echo "scripts/package.sh: building veldran failed (build/package/build.log says where)" >&2
    exit 1
fi
rm -f build/package/veldran_*.deb
if ! (cd build/package && cpack -G DEB >cpack.log 2>&1); then
    cat build/package/cpack.log >&2
    echo "scripts/package.sh: CPack could not make the package (its words are above)" >&2
    exit 1
fi
package=$(cd build/package && ls veldran_*.deb)
cp "build/package/$package" "$here/$package"
echo "$here/$package"
