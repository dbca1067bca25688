#!/usr/bin/env bash
# The signing step end to end, as a vendor runs it: a throwaway code-signing certificate made
# here with openssl, a build configured with ORVAN_SIGN_COMMAND running osslsigncode, the ZIP
# made by cpack; then both exes taken out of the ZIP verify against that certificate as the
# trusted root, the unsigned build output does not, the bill of materials has the signed exes'
# checksums, and the signed exes still start Java under Wine and pass its exit code on; a
# signing command that fails fails the package step.
#
# usage: signed_package_test.sh SOURCE_DIR WORK_DIR WINE FAKE_JAVA_EXE
set -euo pipefail
if [ $# -ne 4 ] || [ "${1:-}" = --help ]; then
  sed -n '2,/^set /{/^#/p}' "$0" | sed 's/^# \{0,1\}//'
  [ "${1:-}" = --help ] && exit 0 || exit 2
fi
src=$1 work=$2 wine=$3 fake_java=$4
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

# The bill of materials is written after the signing: its checksums are the signed exes'.
if python3 "$src/tests/package/check_package.py" sbom --package-dir dist \
     --exe-name orvan-launcher >sbom-check.txt; then
  echo "ok: the bill of materials holds the checksums of the signed exes"
else
  echo "FAIL: the bill of materials does not fit the signed ZIP:"; cat sbom-check.txt; status=1
fi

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

# A signer that fails stops the package: no unsigned ZIP is left behind as if it were signed.
cmake -S "$src" -B build -DORVAN_SIGN_COMMAND="sh -c 'exit 3' {file}" >/dev/null
if SOURCE_DATE_EPOCH=1700000000 cpack --config build/CPackConfig.cmake -B dist-failed >/dev/null 2>&1; then
  echo "FAIL: cpack succeeded although the signing command failed"; status=1
elif compgen -G 'dist-failed/*.zip' >/dev/null; then
  echo "FAIL: a failed signing left a ZIP in the output directory"; status=1
else
  echo "ok: a failing signing command fails the package step and leaves no ZIP"
fi
exit "$status"
