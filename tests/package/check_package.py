#!/usr/bin/env python3
"""Checks of the Windows ZIP as a vendor ships it, one check per run.

usage: check_package.py CHECK --package-dir DIR --exe-name NAME [options]

CHECK is one of:
  only-the-zip       DIR holds the ZIP and nothing else (no _CPack_Packages beside it)
  licence            LICENSE and THIRD-PARTY-NOTICES.txt are in the ZIP, and the notices name
                     every library and runtime object in the link maps (--map, one per exe)
  readme             README.txt is the one for installer authors (not the developer README.md),
                     holds every message the launcher's sources can print (--source-top), keeps
                     its layout for the brand (--product-name) and lists the files the ZIP holds
  readme-windows     README.txt holds no message that only the POSIX build prints (--source-top)
  sbom               the SPDX 2.3 bill of materials is complete and consistent, names the
                     versions given (--yaml-version, --mingw-version), and its checksums are
                     those of the exes in the ZIP
  reproducible-exes  the exes in the ZIP are the build's own, byte for byte (--built-exe, one
                     per exe): without a signing command nothing changes them
"""

import argparse
import hashlib
import json
import os
import re
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import linkmap  # noqa: E402
import messages  # noqa: E402
import readme_layout  # noqa: E402

failures = []


def fail(text):
    failures.append(text)


def the_zip(package_dir):
    zips = [n for n in os.listdir(package_dir) if n.endswith(".zip")]
    if len(zips) != 1:
        raise SystemExit("expected one ZIP in %s, found %s" % (package_dir, zips))
    return zipfile.ZipFile(os.path.join(package_dir, zips[0]))


def members(archive):
    """{path inside the archive's one top folder: bytes}."""
    names = [n for n in archive.namelist() if not n.endswith("/")]
    tops = {n.split("/", 1)[0] for n in archive.namelist()}
    if len(tops) != 1:
        fail("the ZIP has %d top folders, not one: %s" % (len(tops), sorted(tops)))
    return {n.split("/", 1)[1]: archive.read(n) for n in names if "/" in n}


def check_only_the_zip(args, files):
    entries = sorted(os.listdir(args.package_dir))
    if len(entries) != 1 or not entries[0].endswith(".zip"):
        fail("the package directory holds %s, not the ZIP alone" % entries)


def check_licence(args, files):
    licence = files.get("LICENSE", b"").decode("utf-8", "replace")
    if not licence:
        fail("no LICENSE in the ZIP")
    elif not (licence.startswith("MIT License") and
              "Copyright (c) 2026 the orvan-launcher authors" in licence and
              "Permission is hereby granted, free of charge" in licence):
        fail("LICENSE is not the launcher's MIT licence")
    notices = files.get("THIRD-PARTY-NOTICES.txt", b"").decode("utf-8", "replace")
    if not notices:
        fail("no THIRD-PARTY-NOTICES.txt in the ZIP")
        return
    if not args.map:
        fail("no link map given")
    for map_path in args.map:
        found = linkmap.components(map_path)
        if not found:
            fail("%s names no library: not a link map?" % map_path)
        for name in sorted(found):
            # Named as a word of its own: "libgcc.a" does not count for "libgcc_eh.a".
            if not re.search(r"(?<![\w.+-])%s(?![\w.+-])" % re.escape(name), notices):
                fail("%s links %s, which THIRD-PARTY-NOTICES.txt does not name"
                     % (os.path.basename(map_path), name))


def check_readme(args, files):
    if "README.md" in files:
        fail("the ZIP ships the developer README.md")
    readme = files.get("README.txt", b"").decode("utf-8", "replace")
    if not readme:
        fail("no README.txt in the ZIP")
        return
    for exe in (args.exe_name + ".exe", args.exe_name + "c.exe"):
        if exe not in readme:
            fail("README.txt does not name %s" % exe)
    if "@" + "ORVAN_" in readme:
        fail("README.txt holds an unfilled placeholder")
    for failure in messages.unexplained(args.source_top, readme):
        fail(failure)
    for failure in readme_layout.failures(readme, args.exe_name, args.product_name):
        fail(failure)
    listed = {name.replace("\\", "/") for name in readme_layout.file_list_names(args.exe_name)}
    if listed != set(files):
        fail("README.txt lists the files %s, the ZIP holds %s" % (sorted(listed), sorted(files)))


def check_readme_windows(args, files):
    readme = files.get("README.txt", b"").decode("utf-8", "replace")
    if not readme:
        fail("no README.txt in the ZIP")
        return
    for failure in messages.posix_only_in_readme(args.source_top, readme):
        fail(failure)


def check_sbom(args, files):
    name = args.exe_name + ".spdx.json"
    if name not in files:
        fail("no %s in the ZIP" % name)
        return
    try:
        doc = json.loads(files[name].decode("utf-8"))
    except ValueError as e:
        fail("%s is no JSON: %s" % (name, e))
        return
    for key, want in (("spdxVersion", "SPDX-2.3"), ("dataLicense", "CC0-1.0"),
                      ("SPDXID", "SPDXRef-DOCUMENT")):
        if doc.get(key) != want:
            fail("%s is %r, not %r" % (key, doc.get(key), want))
    for key in ("name", "documentNamespace", "creationInfo", "packages", "relationships"):
        if not doc.get(key):
            fail("no %s" % key)
    if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ",
                        doc.get("creationInfo", {}).get("created", "")):
        fail("creationInfo.created is not a UTC time: %r" % doc.get("creationInfo"))
    ns = doc.get("documentNamespace", "")
    if "#" in ns or not re.match(r"^https?://", ns):
        fail("documentNamespace %r is no URI without a fragment" % ns)
    packages = {p.get("name"): p for p in doc.get("packages", [])}
    ids = {"SPDXRef-DOCUMENT"}
    for p in doc.get("packages", []):
        for key in ("SPDXID", "name", "versionInfo", "downloadLocation", "licenseConcluded",
                    "copyrightText"):
            if not p.get(key):
                fail("package %r has no %s" % (p.get("name"), key))
        if "@" in p.get("versionInfo", "@"):
            fail("package %r has an unfilled version" % p.get("name"))
        ids.add(p.get("SPDXID"))
    for want, version, licence in ((args.exe_name, args.launcher_version, "MIT"),
                                   ("libyaml", args.yaml_version, "MIT"),
                                   ("mingw-w64-runtime", args.mingw_version, "ZPL-2.1"),
                                   ("gcc-runtime", None, "GCC-exception-3.1"),
                                   ("gcc", None, "GPL-3.0")):
        p = packages.get(want)
        if p is None:
            fail("the bill of materials names no package %r" % want)
            continue
        if version and p.get("versionInfo") != version:
            fail("%s is given as version %r, the build used %r"
                 % (want, p.get("versionInfo"), version))
        if licence not in p.get("licenseConcluded", ""):
            fail("%s's licence is %r, not %s" % (want, p.get("licenseConcluded"), licence))
    for extracted in doc.get("hasExtractedLicensingInfos", []):
        ids_licence = extracted.get("licenseId", "")
        if not ids_licence.startswith("LicenseRef-") or not extracted.get("extractedText"):
            fail("extracted licence %r is incomplete" % extracted)
    defined_refs = {e.get("licenseId") for e in doc.get("hasExtractedLicensingInfos", [])}
    for item in doc.get("packages", []) + doc.get("files", []):
        for ref in re.findall(r"LicenseRef-[\w.-]+", item.get("licenseConcluded", "")):
            if ref not in defined_refs:
                fail("%s uses %s, which the document does not define" % (item.get("SPDXID"), ref))
    exes = {"./" + args.exe_name + ".exe", "./" + args.exe_name + "c.exe"}
    described = set()
    for f in doc.get("files", []):
        ids.add(f.get("SPDXID"))
        described.add(f.get("fileName"))
        data = files.get(f.get("fileName", "")[2:])
        if data is None:
            fail("the bill of materials names %r, which the ZIP does not hold" % f.get("fileName"))
            continue
        sums = {c.get("algorithm"): c.get("checksumValue") for c in f.get("checksums", [])}
        for algorithm, fn in (("SHA1", hashlib.sha1), ("SHA256", hashlib.sha256)):
            if sums.get(algorithm) != fn(data).hexdigest():
                fail("%s's %s is not that of the exe in the ZIP" % (f.get("fileName"), algorithm))
    if described != exes:
        fail("the bill of materials describes the files %s, not %s"
             % (sorted(described), sorted(exes)))
    for r in doc.get("relationships", []):
        for key in ("spdxElementId", "relatedSpdxElement"):
            if r.get(key) not in ids:
                fail("relationship %r names an undefined element" % r)
    if not any(r.get("relationshipType") == "DESCRIBES" for r in doc.get("relationships", [])):
        fail("no DESCRIBES relationship")


def check_reproducible_exes(args, files):
    if not args.built_exe:
        fail("no built exe given")
    for built in args.built_exe:
        name = os.path.basename(built)
        with open(built, "rb") as f:
            want = f.read()
        got = files.get(name)
        if got is None:
            fail("the ZIP holds no %s" % name)
        elif got != want:
            fail("%s in the ZIP differs from the build's exe" % name)


CHECKS = {"only-the-zip": check_only_the_zip, "licence": check_licence, "readme": check_readme,
          "readme-windows": check_readme_windows,
          "sbom": check_sbom, "reproducible-exes": check_reproducible_exes}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("check", choices=sorted(CHECKS))
    parser.add_argument("--package-dir", required=True)
    parser.add_argument("--exe-name", required=True)
    parser.add_argument("--map", action="append", default=[])
    parser.add_argument("--built-exe", action="append", default=[])
    parser.add_argument("--source-top")
    parser.add_argument("--product-name")
    parser.add_argument("--launcher-version")
    parser.add_argument("--yaml-version")
    parser.add_argument("--mingw-version")
    args = parser.parse_args()
    with the_zip(args.package_dir) as archive:
        files = members(archive)
    CHECKS[args.check](args, files)
    for failure in failures:
        print("FAIL: " + failure)
    print("%s: %s" % (args.check, "failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
