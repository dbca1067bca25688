#!/usr/bin/env bash
# The signing step end to end, as a vendor runs it: a throwaway code-signing certificate made
# here with openssl, a build configured with ORVAN_SIGN_COMMAND running osslsigncode, the ZIP
# made by cpack; then both exes taken out of the ZIP verify against that certificate as the
# trusted root, the unsigned build output does not, the package checks that the release tests
# make (tests/package/check_package.py: licence and notices, README, bill of materials and its
# schema, the exes with their signature taken off) pass on the signed ZIP, an install folder
# made through DESTDIR holds the signed exes, and the signed exes still start Java under Wine
# and pass its exit code on. Then sign commands that go wrong: one that fails, one that
# empties the exe, one that exits 0 without signing (in place, or writing an unsigned copy),
# one that writes no signed file, one that puts an exe of the other subsystem in its place:
# each fails cpack with its reason on a line of its own and leaves no ZIP, and fails
# cmake --install leaving no exe and no bill of materials in the folder.
#
# usage: signed_package_test.sh SOURCE_DIR WORK_DIR WINE FAKE_JAVA_EXE YAML_VERSION MINGW_VERSION
#                               YAML_LICENSE_FILE [SPDX_SCHEMA]
# (the versions and licence file the build uses, as the release tests' package checks get them)
set -euo pipefail
if [ $# -lt 7 ] || [ $# -gt 8 ] || [ "${1:-}" = --help ]; then
  sed -n '2,/^set /{/^#/p}' "$0" | sed 's/^# \{0,1\}//'
  [ "${1:-}" = --help ] && exit 0 || exit 2
fi
src=$1 work=$2 wine=$3 fake_java=$4 yaml_version=$5 mingw_version=$6 licence_file=$7
schema=${8:-}
for tool in openssl osslsigncode; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup installs it)"; exit 1; }
done
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# A self-signed certificate for code signing, valid for two days: the root of trust for the
# verification below and nowhere else.
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj "/CN=Orvan launcher test signer" \
  -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,digitalSignature,keyCertSign" \
  -addext "extendedKeyUsage=codeSigning" 2>/dev/null
# A password-protected key, read from a file, as a vendor would keep it out of the cache.
printf 'test-password\n' > pass.txt
openssl pkey -in key.pem -out key-encrypted.pem -aes256 -passout file:pass.txt

sign="osslsigncode sign -certs '$work/cert.pem' -key '$work/key-encrypted.pem'"
sign+=" -readpass '$work/pass.txt' -n 'Orvan test' -h sha256 -in {file} -out {signed}"
cmake -S "$src" -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" -DORVAN_BUILD_TESTS=OFF \
  -DORVAN_SIGN_COMMAND="$sign" >/dev/null
cmake --build build --target orvan-launcher orvan-launcherc -j 4 >/dev/null
SOURCE_DATE_EPOCH=1700000000 cpack --config build/CPackConfig.cmake -B dist >/dev/null
zips=(dist/*.zip)
[ ${#zips[@]} -eq 1 ] || { echo "FAIL: expected one ZIP in dist: ${zips[*]}"; exit 1; }
mkdir unpacked
cmake -E chdir unpacked cmake -E tar xf "../${zips[0]}"

status=0
for exe in orvan-launcher.exe orvan-launcherc.exe; do
  packed=$(find unpacked -name "$exe")
  if out=$(osslsigncode verify -CAfile cert.pem -in "$packed" 2>&1) &&
     grep -q 'Signature verification: ok' <<<"$out"; then
    echo "ok: $exe in the ZIP is signed and verifies against the test certificate"
  else
    echo "FAIL: $exe in the ZIP does not verify:"; echo "$out"; status=1
  fi
  # The check can fail: the build output itself is unsigned.
  if osslsigncode verify -CAfile cert.pem -in "build/installers/$exe" >/dev/null 2>&1; then
    echo "FAIL: the unsigned build/installers/$exe verifies too: the check proves nothing"
    status=1
  fi
  if cmp -s "$packed" "build/installers/$exe"; then
    echo "FAIL: $exe in the ZIP is the unsigned build output"; status=1
  fi
done

# The release tests' package checks pass on the signed ZIP; the exes in it are the build's once
# their signatures are taken off.
check() {
  python3 "$src/tests/package/check_package.py" "$@" --package-dir dist --exe-name orvan-launcher
}
maps=(--map build/installers/orvan-launcher.map --map build/installers/orvan-launcherc.map)
versions=(--yaml-version "$yaml_version" --mingw-version "$mingw_version"
          --yaml-license "$licence_file")
run_check() {
  if check "$@" >check.txt; then
    echo "ok: on the signed ZIP: $(tail -n 1 check.txt)"
  else
    echo "FAIL: on the signed ZIP:"; cat check.txt; status=1
  fi
}
run_check only-the-zip
run_check licence "${maps[@]}" "${versions[@]}" --doc "$src/docs/windows-release.md"
run_check readme --source-top "$src" --product-name "Orvan Launcher"
run_check readme-windows --source-top "$src"
run_check sbom "${maps[@]}" "${versions[@]}" --launcher-version 1.0.0 \
  --product-name "Orvan Launcher" --product-version 1.0.0 --company-name Orvan
run_check reproducible-exes --signed --built-exe build/installers/orvan-launcher.exe \
  --built-exe build/installers/orvan-launcherc.exe
if [ -n "$schema" ] && [ -f "$schema" ]; then
  run_check sbom-schema --spdx-schema "$schema"
fi

# An install folder made through DESTDIR holds the signed exes and a bill of materials.
DESTDIR="$work/stage/" cmake --install build --prefix /opt/acme >install.txt 2>&1 || {
  echo "FAIL: the install through DESTDIR failed:"; cat install.txt; status=1; }
for exe in orvan-launcher.exe orvan-launcherc.exe; do
  if osslsigncode verify -CAfile cert.pem -in "stage/opt/acme/$exe" >/dev/null 2>&1; then
    echo "ok: $exe installed through DESTDIR is signed"
  else
    echo "FAIL: stage/opt/acme/$exe is missing or unsigned"; status=1
  fi
done
[ -f stage/opt/acme/orvan-launcher.spdx.json ] || {
  echo "FAIL: no bill of materials in the DESTDIR install"; status=1; }

# The signed exes still start Java: the fake Java exits with the code it is told, and the
# launcher passes it on.
to_windows() { printf 'Z:%s' "${1//\//\\}"; }
mkdir base
cat > launcher.yaml <<YAML
baseDir: '$(to_windows "$work/base")'
zuvApplication:
  javaExecutable: '$(to_windows "$fake_java")'
  platformBootstrap: boot.jar
YAML
for exe in orvan-launcherc.exe orvan-launcher.exe; do
  packed=$(find unpacked -name "$exe")
  set +e
  out=$(FAKE_JAVA_EXIT=42 "$wine" "$packed" "$(to_windows "$work/launcher.yaml")" 2>/dev/null </dev/null)
  code=$?
  set -e
  if [ "$code" -eq 42 ]; then
    echo "ok: the signed $exe started Java and returned its exit code"
  else
    echo "FAIL: the signed $exe returned $code, not Java's 42; it wrote: $out"; status=1
  fi
  if [ "$exe" = orvan-launcherc.exe ] && ! grep -q '^run ' <<<"$out"; then
    echo "FAIL: the signed console twin wrote no run line: $out"; status=1
  fi
done

# Sign commands that go wrong: each stops cpack with its reason and leaves no ZIP, and stops
# cmake --install leaving nothing shippable. The last row swaps in the signed console twin.
cp "$(find unpacked -name orvan-launcherc.exe)" signed-console.exe
bad_signers=(
  "fails::sh -c 'exit 3' {file}::failed: sh ended with 3"
  "empties the exe::sh -c ': > \"\$1\"' sh {file}::it is no PE image (0 bytes"
  "exits 0 without signing::true {file}::ended with 0 but the exe carries no Authenticode signature"
  "writes an unsigned copy::cp {file} {signed}::ended with 0 but the exe carries no Authenticode signature"
  "writes no signed file::true {file} {signed}::wrote no signed file"
  "swaps in the other subsystem::sh -c 'cp \"\$1\" \"\$3\"' sh '$work/signed-console.exe' {file} {signed}::subsystem 3, not machine 8664, subsystem 2"
)
for row in "${bad_signers[@]}"; do
  what=${row%%::*} rest=${row#*::}
  command=${rest%%::*} want=${rest#*::}
  cmake -S "$src" -B build -DORVAN_SIGN_COMMAND="$command" >/dev/null
  rm -rf dist-failed inst-failed
  if SOURCE_DATE_EPOCH=1700000000 cpack --config build/CPackConfig.cmake -B dist-failed \
       >cpack.txt 2>&1; then
    echo "FAIL: a signer that $what: cpack succeeded:"; cat cpack.txt; status=1
  elif compgen -G 'dist-failed/*.zip' >/dev/null; then
    echo "FAIL: a signer that $what left a ZIP"; status=1
  elif ! grep '^Signing ' cpack.txt | grep -qF -- "$want"; then
    echo "FAIL: a signer that $what: cpack does not say \"$want\" on a line of its own:"
    cat cpack.txt; status=1
  else
    echo "ok: a signer that $what fails cpack, leaves no ZIP and says: $(grep -m1 '^Signing ' cpack.txt)"
  fi
  # A folder with an earlier, complete install in it: after the failed one no exe and no bill
  # of materials are left.
  cp -r stage/opt/acme inst-failed
  if cmake --install build --prefix inst-failed >install.txt 2>&1; then
    echo "FAIL: a signer that $what: cmake --install succeeded:"; cat install.txt; status=1
  elif left=$(find inst-failed -name '*.exe' -o -name '*.spdx.json') && [ -n "$left" ]; then
    echo "FAIL: a signer that $what left in the install folder: $left"; status=1
  else
    echo "ok: a signer that $what fails cmake --install and leaves no exe or bill of materials"
  fi
done
exit "$status"
