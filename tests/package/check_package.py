#!/usr/bin/env python3
"""Checks of the Windows ZIP as a vendor ships it, one check per run.

usage: check_package.py CHECK --package-dir DIR --exe-name NAME [options]

CHECK is one of:
  only-the-zip       DIR holds the ZIP and nothing else (no _CPack_Packages beside it)
  licence            LICENSE and THIRD-PARTY-NOTICES.txt are in the ZIP; the notices (and the
                     licence table of --doc) name every library and runtime object in the link
                     maps (--map, one per exe) and no other, every DLL the exes import and no
                     other, the versions the build used and the Debian packages it linked from,
                     and libyaml's licence as its License file (--yaml-license) gives it
  readme             README.txt is the one for installer authors (not the developer README.md),
                     holds every message the launcher's sources can print (--source-top), keeps
                     its layout for the brand (--product-name) and lists the files the ZIP holds
  readme-windows     README.txt holds no message that only the POSIX build prints (--source-top)
  sbom               the SPDX 2.3 bill of materials is complete and consistent: SPDX 2.3's rules
                     that its schema cannot express (section 7.8.1: a package whose files are
                     not analysed contains none; 7.9: the verification code of one that has
                     them), a supplier and a package URL for every package, the branding's
                     names and versions (--product-name, --product-version, --company-name),
                     the versions and Debian packages the build used (--yaml-version,
                     --mingw-version, --map), libyaml's copyright lines as its License file
                     gives them (--yaml-license), and the checksums of the files in the ZIP
  sbom-schema        the bill of materials is valid by the SPDX 2.3 JSON schema (--spdx-schema);
                     exits 77 (skipped) when the schema file is not there
  reproducible-exes  the exes in the ZIP are the build's own (--built-exe, one per exe): byte
                     for byte without a signing command; with one (--signed), each carries an
                     Authenticode signature and is the build's exe once that is taken off
"""

import argparse
import hashlib
import json
import os
import re
import subprocess
import sys
import urllib.parse
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import linkmap  # noqa: E402
import messages  # noqa: E402
import pe  # noqa: E402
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


# A library or runtime object named in a text: libstdc++.a, crt2.o, liborvan_yaml.a.
_LIBRARY_NAME = re.compile(r"(?<![\w.+-])([A-Za-z0-9_+-]+(?:\.[A-Za-z0-9_+-]+)*\.(?:a|o))(?![\w+-])")
_DLL_NAME = re.compile(r"(?<![\w.-])([A-Za-z0-9_-]+\.dll)(?![\w-])", re.IGNORECASE)


def debian_owner(path):
    """(package, version) of the Debian package that installed PATH, or None."""
    if not os.path.isabs(path) or not os.path.exists(path):
        return None
    try:
        owner = subprocess.run(["dpkg-query", "-S", os.path.realpath(path)], check=True,
                               capture_output=True, text=True).stdout
        name = re.match(r"([^:, ]+)", owner).group(1)
        version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name], check=True,
                                 capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError, AttributeError):
        return None
    return name, version


def linked(args):
    """({library or object name: path}, {Debian package: version}) of both exes' link maps."""
    paths = {}
    for map_path in args.map:
        found = linkmap.components(map_path, paths)
        if not found:
            fail("%s names no library: not a link map?" % map_path)
    packages = {}
    for name, path in sorted(paths.items()):
        owner = debian_owner(path)
        if owner:
            packages[owner[0]] = owner[1]
    return paths, packages


def licence_lines(path):
    """The lines of libyaml's License file, read as UTF-8."""
    with open(path, encoding="utf-8") as f:
        return [line.rstrip() for line in f.read().strip().splitlines()]


def check_named_both_ways(text, what, linked_names):
    named = set(_LIBRARY_NAME.findall(text))
    for name in sorted(set(linked_names) - named):
        fail("the exes link %s, which %s does not name" % (name, what))
    for name in sorted(named - set(linked_names)):
        fail("%s names %s, which neither exe links" % (what, name))


def doc_licence_table(path):
    """The section of docs/windows-release.md on licences and notices."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"^## Licences and notices\n(.*?)(?=^## )", text, re.M | re.S)
    if not m:
        fail("%s has no section \"Licences and notices\"" % path)
        return ""
    return m.group(1)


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
    paths, packages = linked(args)
    check_named_both_ways(notices, "THIRD-PARTY-NOTICES.txt", paths)
    if args.doc:
        check_named_both_ways(doc_licence_table(args.doc), "the licence table of %s" % args.doc,
                              paths)

    # The DLLs: those the exes import, as the notices name them.
    imported = set()
    for exe in (args.exe_name + ".exe", args.exe_name + "c.exe"):
        if exe not in files:
            fail("the ZIP holds no %s" % exe)
            continue
        imported |= {name.lower() for name in pe.Image(files[exe]).imports()}
    named = {name.lower() for name in _DLL_NAME.findall(notices)}
    for name in sorted(imported - named):
        fail("the exes import %s, which THIRD-PARTY-NOTICES.txt does not name" % name)
    for name in sorted(named - imported):
        fail("THIRD-PARTY-NOTICES.txt names %s, which neither exe imports" % name)

    # The versions the build used, and the Debian packages the linked files came from.
    for text in ("libyaml %s" % args.yaml_version, "mingw-w64 runtime %s" % args.mingw_version):
        if text not in notices:
            fail("THIRD-PARTY-NOTICES.txt does not say \"%s\", the version the build used" % text)
    for name, version in sorted(packages.items()):
        if not re.search(r"\b%s %s(?![\w.+~-])" % (re.escape(name), re.escape(version)), notices):
            fail("the exes link files of the Debian package %s %s, which THIRD-PARTY-NOTICES.txt "
                 "does not name with that version" % (name, version))

    # libyaml's copyright and permission notice, as its own License file gives it.
    if args.yaml_license:
        body = [line.strip() for line in notices.splitlines()]
        want = [line.strip() for line in licence_lines(args.yaml_license)]
        at = next((i for i in range(len(body)) if body[i:i + len(want)] == want), None)
        if at is None:
            fail("THIRD-PARTY-NOTICES.txt does not hold libyaml's License file (%s) line for line"
                 % args.yaml_license)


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


def load_sbom(args, files):
    name = args.exe_name + ".spdx.json"
    if name not in files:
        fail("no %s in the ZIP" % name)
        return None
    try:
        return json.loads(files[name].decode("utf-8"))
    except ValueError as e:
        fail("%s is no JSON in UTF-8: %s" % (name, e))
        return None


def check_sbom_schema(args, files):
    if not args.spdx_schema or not os.path.isfile(args.spdx_schema):
        print("SKIP: no SPDX 2.3 JSON schema at %r (set ORVAN_TEST_SPDX_SCHEMA to the schema "
              "as the SPDX project publishes it, schemas/spdx-schema.json of its tag v2.3)"
              % args.spdx_schema)
        raise SystemExit(77)
    import jsonschema  # Debian's python3-jsonschema (scripts/setup installs it)
    with open(args.spdx_schema, encoding="utf-8") as f:
        schema = json.load(f)
    doc = load_sbom(args, files)
    if doc is None:
        return
    validator = jsonschema.Draft7Validator(schema, format_checker=jsonschema.FormatChecker())
    for error in sorted(validator.iter_errors(doc), key=lambda e: list(e.absolute_path)):
        fail("not valid by the SPDX 2.3 schema at %s: %s"
             % ("/".join(str(p) for p in error.absolute_path) or "the top", error.message))


_PURL = re.compile(r"^pkg:([a-z][a-z0-9.+-]*)/(?:([^/@?#]+)/)?([^/@?#]+)@([^/?#]+)(?:\?([^#]*))?$")


def purls(package):
    return [r.get("referenceLocator", "") for r in package.get("externalRefs", [])
            if r.get("referenceType") == "purl"]


def unquote(text):
    return urllib.parse.unquote(text)


def check_sbom(args, files):
    doc = load_sbom(args, files)
    if doc is None:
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
    if "#" in ns or not re.match(r"^https?://[^\s]+$", ns):
        fail("documentNamespace %r is no URI without a fragment" % ns)
    packages = {p.get("SPDXID"): p for p in doc.get("packages", [])}
    by_name = {p.get("name"): p for p in doc.get("packages", [])}
    file_ids = {f.get("SPDXID"): f for f in doc.get("files", [])}
    ids = {"SPDXRef-DOCUMENT"} | set(packages) | set(file_ids)
    relationships = doc.get("relationships", [])

    # Every package: the minimum elements, a supplier and a package URL.
    for p in doc.get("packages", []):
        for key in ("SPDXID", "name", "versionInfo", "downloadLocation", "licenseConcluded",
                    "copyrightText"):
            if not p.get(key):
                fail("package %r has no %s" % (p.get("name"), key))
        if "@" in p.get("versionInfo", "@") or "@" in p.get("name", "@"):
            fail("package %r has an unfilled name or version" % p.get("name"))
        supplier = p.get("supplier", "")
        if not re.match(r"^(Organization|Person): \S", supplier) and supplier != "NOASSERTION":
            fail("package %r has no supplier: %r" % (p.get("name"), supplier))
        found = purls(p)
        if not found:
            fail("package %r has no package URL (purl)" % p.get("name"))
        for purl in found:
            m = _PURL.match(purl)
            if not m:
                fail("package %r: %r is no package URL" % (p.get("name"), purl))
            elif m.group(1) == "deb" and (m.group(2) != "debian" or
                                          "arch=" not in (m.group(5) or "")):
                fail("package %r: %r names no Debian package with its architecture"
                     % (p.get("name"), purl))

    # SPDX 2.3 section 7.8.1: a package whose files are not analysed contains no files; one
    # whose files are (filesAnalyzed true, or left out) has the verification code over them.
    contains = {}
    for r in relationships:
        for key in ("spdxElementId", "relatedSpdxElement"):
            if r.get(key) not in ids:
                fail("relationship %r names an undefined element" % r)
        if r.get("relationshipType") == "CONTAINS" and r.get("relatedSpdxElement") in file_ids:
            contains.setdefault(r.get("spdxElementId"), set()).add(r.get("relatedSpdxElement"))
        if r.get("relationshipType") == "CONTAINED_BY" and r.get("spdxElementId") in file_ids:
            contains.setdefault(r.get("relatedSpdxElement"), set()).add(r.get("spdxElementId"))
    for pid, p in packages.items():
        held = contains.get(pid, set()) | set(p.get("hasFiles", []))
        if p.get("filesAnalyzed", True) is False:
            if held:
                fail("package %s has \"filesAnalyzed\": false but contains the files %s, which "
                     "SPDX 2.3 section 7.8.1 forbids" % (pid, sorted(held)))
            if "packageVerificationCode" in p:
                fail("package %s has \"filesAnalyzed\": false and a verification code" % pid)
            continue
        code = p.get("packageVerificationCode", {})
        if not held or not code.get("packageVerificationCodeValue"):
            fail("package %s has its files analysed but %s" % (
                pid, "no verification code" if held else "contains no file"))
            continue
        excluded = set(code.get("packageVerificationCodeExcludedFiles", []))
        sha1s = sorted(c.get("checksumValue", "") for fid in held
                       if file_ids.get(fid, {}).get("fileName") not in excluded
                       for c in file_ids.get(fid, {}).get("checksums", [])
                       if c.get("algorithm") == "SHA1")
        want = hashlib.sha1("".join(sha1s).encode("ascii")).hexdigest()
        if code.get("packageVerificationCodeValue") != want:
            fail("package %s's verification code is %r, not %r (SPDX 2.3 section 7.9)"
                 % (pid, code.get("packageVerificationCodeValue"), want))
        if set(p.get("hasFiles", [])) and set(p.get("hasFiles", [])) != contains.get(pid, set()):
            fail("package %s's hasFiles and CONTAINS relationships name different files" % pid)

    # The package that ships carries the branding: the product's name and version, supplied by
    # the vendor; the launcher's sources their own version.
    described = [r.get("relatedSpdxElement") for r in relationships
                 if r.get("relationshipType") == "DESCRIBES"]
    if len(described) != 1:
        fail("the document describes %s, not one package" % described)
    product = packages.get(described[0]) if described else None
    if product:
        for key, want in (("name", args.product_name), ("versionInfo", args.product_version),
                          ("supplier", "Organization: %s" % args.company_name)):
            if want is not None and product.get(key) != want:
                fail("the shipped package's %s is %r, not %r as branded"
                     % (key, product.get(key), want))
        product_purls = [_PURL.match(u) for u in purls(product)]
        if not any(m and unquote(m.group(3)) == args.exe_name and
                   unquote(m.group(4)) == args.product_version for m in product_purls):
            fail("the shipped package's package URL %s does not name %s at %s"
                 % (purls(product), args.exe_name, args.product_version))
        shipped = {"./" + n for n in files if n != args.exe_name + ".spdx.json"}
        listed = {file_ids[f].get("fileName") for f in contains.get(product.get("SPDXID"), set())}
        if listed != shipped:
            fail("the shipped package contains %s, the ZIP holds %s"
                 % (sorted(listed), sorted(shipped)))

    for want, version, licence in (("orvan-launcher", args.launcher_version, "MIT"),
                                   ("libyaml", args.yaml_version, "MIT"),
                                   ("mingw-w64-runtime", args.mingw_version, "ZPL-2.1"),
                                   ("gcc-runtime", None, "GCC-exception-3.1"),
                                   ("gcc", None, "GPL-3.0")):
        p = by_name.get(want)
        if p is None:
            fail("the bill of materials names no package %r" % want)
            continue
        if version and p.get("versionInfo") != version:
            fail("%s is given as version %r, the build used %r"
                 % (want, p.get("versionInfo"), version))
        if licence not in p.get("licenseConcluded", ""):
            fail("%s's licence is %r, not %s" % (want, p.get("licenseConcluded"), licence))

    # The Debian packages the exes' libraries came from, at the versions installed.
    if args.map:
        _, linked_packages = linked(args)
        named = {}
        for p in doc.get("packages", []):
            for purl in purls(p):
                m = _PURL.match(purl)
                if m and m.group(1) == "deb":
                    named[unquote(m.group(3))] = unquote(m.group(4))
        for name, version in sorted(linked_packages.items()):
            if named.get(name) != version:
                fail("the exes link files of the Debian package %s %s; the bill of materials "
                     "gives %r" % (name, version, named.get(name)))

    # libyaml's holders, as its License file writes them.
    if args.yaml_license and "libyaml" in by_name:
        want = "\n".join(line for line in licence_lines(args.yaml_license)
                         if line.startswith("Copyright "))
        if by_name["libyaml"].get("copyrightText") != want:
            fail("libyaml's copyrightText is %r; its License file says %r"
                 % (by_name["libyaml"].get("copyrightText"), want))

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
    described_files = set()
    for f in doc.get("files", []):
        described_files.add(f.get("fileName"))
        data = files.get(f.get("fileName", "")[2:])
        if data is None:
            fail("the bill of materials names %r, which the ZIP does not hold" % f.get("fileName"))
            continue
        sums = {c.get("algorithm"): c.get("checksumValue") for c in f.get("checksums", [])}
        for algorithm, fn in (("SHA1", hashlib.sha1), ("SHA256", hashlib.sha256)):
            if sums.get(algorithm) != fn(data).hexdigest():
                fail("%s's %s is not that of the file in the ZIP" % (f.get("fileName"), algorithm))
    if not exes <= described_files:
        fail("the bill of materials describes the files %s, without %s"
             % (sorted(described_files), sorted(exes - described_files)))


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
            continue
        try:
            problem = pe.Image(got).signature_problem()
        except pe.NotPE as e:
            fail("%s in the ZIP is no PE image: %s" % (name, e))
            continue
        if not args.signed:
            if problem is None:
                fail("%s in the ZIP is signed, but the build has no signing command" % name)
            elif got != want:
                fail("%s in the ZIP differs from the build's exe" % name)
            continue
        if problem is not None:
            fail("%s in the ZIP carries no signature (%s)" % (name, problem))
            continue
        try:
            unsigned = pe.without_signature(got, len(want))
        except pe.NotPE as e:
            fail("%s in the ZIP: %s" % (name, e))
            continue
        if unsigned != want:
            fail("%s in the ZIP, its signature taken off, differs from the build's exe" % name)
        else:
            print("%s: the build's %d bytes and a signature of %d" % (name, len(want),
                                                                      len(got) - len(want)))


CHECKS = {"only-the-zip": check_only_the_zip, "licence": check_licence, "readme": check_readme,
          "readme-windows": check_readme_windows,
          "sbom": check_sbom, "sbom-schema": check_sbom_schema,
          "reproducible-exes": check_reproducible_exes}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("check", choices=sorted(CHECKS))
    parser.add_argument("--package-dir", required=True)
    parser.add_argument("--exe-name", required=True)
    parser.add_argument("--map", action="append", default=[])
    parser.add_argument("--doc")
    parser.add_argument("--built-exe", action="append", default=[])
    parser.add_argument("--signed", action="store_true")
    parser.add_argument("--source-top")
    parser.add_argument("--launcher-version")
    parser.add_argument("--product-name")
    parser.add_argument("--product-version")
    parser.add_argument("--company-name")
    parser.add_argument("--yaml-version")
    parser.add_argument("--yaml-license")
    parser.add_argument("--mingw-version")
    parser.add_argument("--spdx-schema")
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
