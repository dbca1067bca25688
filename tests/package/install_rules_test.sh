#!/usr/bin/env bash
# The rules the install step applies to the signing, each against what it must agree with:
# ORVAN_SIGN_COMMAND split into words as sh itself splits the same line (and run with every word
# intact, an empty one and one with a semicolon among them), or refused where sh would read more
# than words; DESTDIR put before the install prefix where file(INSTALL) itself puts the files,
# and as CMake does with a drive letter; and what the PE check reads from a built exe, its
# signed copy and broken files.
#
# usage: install_rules_test.sh SOURCE_DIR WORK_DIR WINDOWED_EXE CONSOLE_EXE
set -euo pipefail
if [ $# -ne 4 ] || [ "${1:-}" = --help ]; then
  sed -n '2,/^set /{/^#/p}' "$0" | sed 's/^# \{0,1\}//'
  [ "${1:-}" = --help ] && exit 0 || exit 2
fi
src=$1 work=$2 windowed=$3 console=$4
rules=$src/tests/package/install_rules.cmake
rm -rf "$work"
mkdir -p "$work"
status=0
out=$work/out.txt

# Lines both sh and the install step split into words.
words_agree=(
  "osslsigncode sign -n 'Acme Studio' -in {file} -out {signed}"
  "a  b	c"
  "'x;y' 'a\\b' \"\" ''"
  "\"d\\\\e\\f\" \"q\\\"q\" a\\ b \\'x"
  "pre{file}post 'it''s' \"a'b\" 'c\"d'"
  "signtool sign /fd SHA256 /n \"Acme Ltd.\" /tr http://ts.example/rfc3161 /td SHA256 {file}"
  "'C:\\keys\\acme.pfx' -n 'Ingy döt Net'"
  "sh -c 'exit 3' {file}"
)
for line in "${words_agree[@]}"; do
  sh -c 'eval "set -- $1"; for w in "$@"; do printf "<%s>\n" "$w"; done' sh "$line" >"$work/sh.txt"
  printf '%s' "$line" >"$work/line.txt"
  cmake -DRULE=words -DLINE_FILE="$work/line.txt" -DOUT="$out" -P "$rules"
  if cmp -s "$work/sh.txt" "$out"; then
    echo "ok: split as sh splits it: $line"
  else
    echo "FAIL: $line"; echo "  sh:"; cat "$work/sh.txt"; echo "  install step:"; cat "$out"
    status=1
  fi
done

# Lines that sh would read as more than words: refused, with the reason.
words_refused=(
  "a;b::unquoted ';'"
  "x | y::unquoted '|'"
  "a > b::unquoted '>'"
  "\$HOME/key.pem::unquoted '\$'"
  "\"\$HOME/key.pem\"::inside double quotes"
  "-in \`pwd\`::unquoted '\`'"
  "C:\\keys\\acme.pfx::backslash before 'k'"
  "'open::quote is not closed"
  "*.exe::unquoted '*'"
  "#x::unquoted '#'"
  "~/key.pem::unquoted '~'"
  "a\\::ends with a backslash"
  "   ::holds no word"
)
for row in "${words_refused[@]}"; do
  line=${row%%::*} want=${row#*::}
  printf '%s' "$line" >"$work/line.txt"
  cmake -DRULE=words -DLINE_FILE="$work/line.txt" -DOUT="$out" -P "$rules"
  if grep -qF "refused: " "$out" && grep -qF -- "$want" "$out"; then
    echo "ok: refused: $line"
  else
    echo "FAIL: \"$line\" is not refused for $want:"; cat "$out"; status=1
  fi
done

# The words reach the command as they are: an empty word and a semicolon among them.
printf '%s' "sh -c 'for a in \"\$@\"; do printf \"<%s>\\n\" \"\$a\"; done > \"\$0\"' '$work/args.txt' '' 'a;b' 'c d' ]=]" >"$work/line.txt"
cmake -DRULE=run -DLINE_FILE="$work/line.txt" -DOUT="$out" -P "$rules"
printf '<>\n<a;b>\n<c d>\n<]=]>\n' >"$work/want.txt"
if [ "$(cat "$out")" = 0 ] && cmp -s "$work/args.txt" "$work/want.txt"; then
  echo "ok: the command gets every word as one argument"
else
  echo "FAIL: the command got:"; cat "$work/args.txt" "$out"; status=1
fi

# DESTDIR before the prefix: where file(INSTALL) puts the file, on this host's paths...
echo payload >"$work/payload.txt"
path_installed=(
  "|$work/prefix|$work/prefix"
  "$work/stage|/opt/acme|$work/stage/opt/acme"
  "$work/stage/|/opt/acme|$work/stage/opt/acme"
  "${work//\//\\}\\stage2|/opt/acme|$work/stage2/opt/acme"
)
for row in "${path_installed[@]}"; do
  IFS='|' read -r destdir prefix want <<<"$row"
  DESTDIR=$destdir cmake -DRULE=path -DPREFIX="$prefix" -DINSTALL="$work/payload.txt" \
    -DOUT="$out" -P "$rules" >/dev/null
  if [ "$(cat "$out")" = "$want" ]; then
    echo "ok: DESTDIR '$destdir' and prefix $prefix: $want"
  else
    echo "FAIL: DESTDIR '$destdir' and prefix $prefix: $(cat "$out"), not $want"; status=1
  fi
done
# ... and with a drive letter, which CMake drops from the prefix when DESTDIR is set (a drive's
# root keeps its slash: C://Acme, the same folder to Windows).
path_drive=(
  "D:/stage|C:/Program Files/Acme|D:/stage/Program Files/Acme"
  "D:\\stage\\|C:/Program Files/Acme|D:/stage/Program Files/Acme"
  "C:/|C:/Acme|C://Acme"
  "|C:/Program Files/Acme|C:/Program Files/Acme"
)
for row in "${path_drive[@]}"; do
  IFS='|' read -r destdir prefix want <<<"$row"
  DESTDIR=$destdir cmake -DRULE=path -DPREFIX="$prefix" -DOUT="$out" -P "$rules"
  if [ "$(cat "$out")" = "$want" ]; then
    echo "ok: DESTDIR '$destdir' and prefix $prefix: $want"
  else
    echo "FAIL: DESTDIR '$destdir' and prefix $prefix: $(cat "$out"), not $want"; status=1
  fi
done

# The PE check, on the built exes, a signed copy and broken files.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Orvan launcher test signer" -addext "extendedKeyUsage=codeSigning" 2>/dev/null
osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -h sha256 \
  -in "$windowed" -out "$work/signed.exe" >/dev/null
: >"$work/empty.exe"
head -c 100 "$windowed" >"$work/header-only.exe"
size=$(stat -c %s "$work/signed.exe")
head -c $((size - 100)) "$work/signed.exe" >"$work/cut-signature.exe"
python3 - "$work/signed.exe" "$work/x509.exe" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
pe = struct.unpack_from("<I", data, 60)[0]
offset = struct.unpack_from("<I", data, pe + 24 + 112 + 32)[0]
struct.pack_into("<H", data, offset + 6, 1)  # WIN_CERT_TYPE_X509
open(sys.argv[2], "wb").write(data)
PY
pe_cases=(
  "$windowed|8664 2 unsigned: the security directory is empty: no signature"
  "$console|8664 3 unsigned: the security directory is empty: no signature"
  "$work/signed.exe|8664 2 signed"
  "$work/empty.exe|error: it is no PE image (0 bytes, no MZ header)"
  "$work/header-only.exe|error: it is no PE image (100 bytes, no PE header)"
  "$work/cut-signature.exe|8664 2 unsigned: the security directory names bytes"
  "$work/x509.exe|8664 2 unsigned: its certificate entry is of type 1, not PKCS signed data (2)"
  "$work/missing.exe|error: there is no file"
)
for row in "${pe_cases[@]}"; do
  file=${row%%|*} want=${row#*|}
  cmake -DRULE=pe -DFILE="$file" -DOUT="$out" -P "$rules"
  if [[ "$(cat "$out")" == "$want"* ]]; then
    echo "ok: $(basename "$file"): $want"
  else
    echo "FAIL: $(basename "$file"): $(cat "$out"), not $want"; status=1
  fi
done
exit "$status"
