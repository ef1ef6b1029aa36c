#!/usr/bin/env bash
# CPack builds the Debian package: named qdx, the project's version, the
# install tree below /usr, and dependencies on the packages of the libraries
# the programs link.
# Usage: deb_test.sh BUILD_DIR OUT_DIR GUI(0|1) VERSION
source "$(dirname "$0")/common.sh"
build=$1 out=$2 gui=$3 version=$4

rm -rf "$out"
mkdir -p "$out"
if ! cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log" >&2
    fail "cpack could not build the package"
    finish
fi
debs=("$out"/*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || { fail "cpack made ${#debs[@]} packages: ${debs[*]}"; finish; }
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == qdx ]] || fail "package name: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "version: $(field Version), not $version"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "architecture: $(field Architecture)"
[[ $(field Section) == editors ]] || fail "section: $(field Section)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "maintainer is not 'Name <address>': $(field Maintainer)"
[[ $(field Description) == *container* ]] || fail "description: $(field Description)"

# Dependencies: computed from what the programs link, so Qt only with the window.
depends=$(field Depends)
depends_on() { [[ ", $depends," == *", $1 "* || ", $depends," == *", $1,"* ]]; }
for package in libc6 libstdc++6 zlib1g libdeflate0; do
    depends_on "$package" || fail "does not depend on $package: $depends"
done
for package in libqt6widgets6 libqt6gui6 libqt6core6; do
    if [[ $gui == 1 ]]; then
        depends_on "$package" || fail "does not depend on $package: $depends"
    else
        ! depends_on "$package" || fail "depends on $package without the window: $depends"
    fi
done

# Preview's browser and the window's icon, which no linked library brings.
recommends=$(field Recommends)
for package in xdg-utils libqt6svg6; do
    if [[ $gui == 1 ]]; then
        [[ ", $recommends," == *", $package,"* ]] || fail "does not recommend $package: $recommends"
    else
        [[ ", $recommends," != *", $package,"* ]] || fail "recommends $package without the window: $recommends"
    fi
done

# Contents: the install tree below /usr, nothing else.
dpkg-deb -c "$deb" | awk '{ print $6 }' >"$scratch/contents"
while read -r file; do
    grep -qxF "./usr/$file" "$scratch/contents" || fail "the package lacks /usr/$file"
done < <(expected_files "$gui")
if [[ $gui == 0 ]]; then
    while read -r file; do
        ! grep -qxF "./usr/$file" "$scratch/contents" || fail "the package holds /usr/$file without the window"
    done < <(window_files)
fi
outside=$(grep -vE '^\./(usr/.*)?$' "$scratch/contents")
[[ -z $outside ]] || fail "the package installs outside /usr: $outside"

# The menu entry inside names the program where the package puts it.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/qdx.desktop 2>/dev/null >"$scratch/entry" ||
    [[ $gui == 0 ]] || fail "the package has no menu entry"
[[ $gui == 0 ]] || grep -qx 'Exec=/usr/bin/qdx %f' "$scratch/entry" || fail "the packaged entry's Exec: $(grep Exec "$scratch/entry")"

# The licence, as Debian's copyright file: LICENSE's holder and its whole text.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/qdx/copyright >"$scratch/copyright" ||
    fail "the package has no copyright file"
holder=$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")
[[ -n $holder ]] && grep -qxF "Copyright: $holder" "$scratch/copyright" ||
    fail "the copyright file does not name '$holder': $(grep '^Copyright' "$scratch/copyright")"
# The text is the stand-alone License paragraph, each line indented, "." for a blank one.
awk 'previous == "" && /^License: Expat$/ { text = 1; previous = $0; next }
     text { sub(/^ /, ""); if ($0 == ".") $0 = ""; print } { previous = $0 }' "$scratch/copyright" >"$scratch/licence-text"
diff <(sed '1,/^Copyright (c)/d' "$source_dir/LICENSE" | sed '1{/^$/d}') "$scratch/licence-text" >/dev/null ||
    fail "the copyright file's licence text differs from LICENSE"

# The changelog names this version, as dpkg-parsechangelog reads it.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/qdx/changelog.gz | gunzip >"$scratch/changelog" ||
    fail "the package has no changelog.gz"
[[ $(dpkg-parsechangelog -l "$scratch/changelog" -S Version 2>&1) == "$version" ]] ||
    fail "the changelog's version: $(dpkg-parsechangelog -l "$scratch/changelog" -S Version 2>&1)"

finish
