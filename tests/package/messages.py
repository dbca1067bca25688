"""The texts the launcher can print, taken from its sources.

A message is built from string literals (and values put between them), so every narrow string
literal in the launcher's sources counts as a piece of a message, except those that are plainly
data: an #include, a wide literal (a name handed to the system), a literal that is compared with
something (a key, an extension, a name recognised), a literal in a list of such values, and the
pieces that are only spaces and punctuation. What is left must appear verbatim in the shipped
README.txt, or be named in not_messages.txt with the reason it is no message.

README.txt is read beside the Windows exes, so it must hold no message that only the POSIX
build prints: a piece is the POSIX build's alone when every place that has it is POSIX code (a
platform/*_posix.* file, or a function of a shared file whose name says Posix, such as
lookupPosixProgram), and the C library's error descriptions (strerror) are the POSIX build's
alone as long as only POSIX code calls strerror (the Windows build describes errors with the
system's own texts).
"""

import errno
import os
import re

SOURCE_SUFFIXES = (".cpp", ".h")


def _scan(text):
    """The source with comments and character literals blanked, and its string literals as
    (start, end, prefix, body, is_raw) in the returned text's positions."""
    out = []
    literals = []
    i, n = 0, len(text)
    length = 0

    def emit(piece):
        nonlocal length
        out.append(piece)
        length += len(piece)

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            emit(" " + "\n" * text.count("\n", i, n if j < 0 else j))
            i = n if j < 0 else j + 2
        elif c == '"':
            # The literal's prefix: L, u, U, u8 (typed) and R (raw) stand right before it.
            m = re.search(r"(?<![A-Za-z0-9_])(u8|[LuU])?(R)?$", text[max(0, i - 3):i])
            prefix = (m.group(1) or "") if m else ""
            raw = bool(m and m.group(2))
            if raw:
                d = re.match(r'"([^(\s]*)\(', text[i:])
                close = text.find(")" + d.group(1) + '"', i)
                j = n if close < 0 else close + len(d.group(1)) + 2
                body = text[i + len(d.group(0)):close]
            else:
                j = i + 1
                while j < n and text[j] != '"':
                    j += 2 if text[j] == "\\" else 1
                j += 1
                body = text[i + 1:j - 1]
            literals.append((length, length + (j - i), prefix, body, raw))
            emit(text[i:j])
            i = j
        elif c == "'" and not (i > 0 and text[i - 1].isalnum() and text[i - 1] not in "LuU8"):
            # A character literal ('"' among them) is no text: it is blanked. (A digit
            # separator, as in 1'000, is the quote after an alphanumeric.)
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            emit(" " * (j + 1 - i))
            i = j + 1
        else:
            emit(c)
            i += 1
    return "".join(out), literals


_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "0": "\0", "a": "\a",
            "b": "\b", "f": "\f", "v": "\v"}


def _unescape(body):
    """The literal's text: its escapes resolved to bytes, read as UTF-8 (a \\x escape is a byte)."""
    out, i = bytearray(), 0
    while i < len(body):
        if body[i] == "\\" and i + 1 < len(body):
            if body[i + 1] == "x":
                m = re.match(r"[0-9a-fA-F]{1,2}", body[i + 2:])
                out.append(int(m.group(0), 16))
                i += 2 + len(m.group(0))
                continue
            out += _ESCAPES.get(body[i + 1], body[i + 1]).encode("utf-8")
            i += 2
        else:
            out += body[i].encode("utf-8")
            i += 1
    return out.decode("utf-8", errors="backslashreplace")


def _is_data(code, start, end):
    before = code[:start].rstrip()
    after = code[end:].lstrip()
    line_start = code.rfind("\n", 0, start) + 1
    if code[line_start:start].lstrip().startswith("#"):
        return True  # #include, #error, #pragma
    if before.endswith(("==", "!=")) or after.startswith(("==", "!=")):
        return True
    if re.match(r"sv\s*(==|!=|\))", after) or re.match(r"sv\s*\|\|", after):
        return True
    if after.startswith("sv") and (before.endswith("==") or before.endswith("(")):
        return True
    # One of a list of values: {"a", "b"} or ({"a", "b"}).
    if (before.endswith(("{", ",")) and re.match(r'(sv)?\s*[,}]', after)
            and not re.search(r"\w\s*\($", before[-80:])):
        return True
    return False


def _is_only_punctuation(piece):
    return re.fullmatch(r"[\s\W]*", piece) is not None and not re.search(r"[A-Za-z0-9]", piece)


def _is_posix_source(path):
    return re.search(r"_posix\.(cpp|h)$", path) is not None


def _posix_function_bodies(code, literals):
    """The spans of the bodies of functions whose name says Posix, in a shared source."""
    blank = list(code)
    for start, end, _, _, _ in literals:
        blank[start:end] = " " * (end - start)
    blank = "".join(blank)
    spans = []
    for m in re.finditer(r"\b\w*Posix\w*\s*\([^;{}]*\)\s*(const\s*)?\{", blank):
        depth, i = 0, m.end() - 1
        while i < len(blank):
            depth += {"{": 1, "}": -1}.get(blank[i], 0)
            if depth == 0:
                break
            i += 1
        spans.append((m.end() - 1, i + 1))
    return spans


def _pieces_and_platform(path):
    """(line number, text, POSIX code alone) for every message piece of one source file."""
    with open(path, encoding="utf-8") as f:
        code, literals = _scan(f.read())
    posix_file = _is_posix_source(path)
    posix_bodies = [] if posix_file else _posix_function_bodies(code, literals)
    out = []
    for start, end, prefix, body, raw in literals:
        if prefix in ("L", "u", "U") or _is_data(code, start, end):
            continue
        posix = posix_file or any(a <= start < b for a, b in posix_bodies)
        text = body if raw else _unescape(body)
        for piece in text.split("\n"):
            piece = piece.strip()
            if piece and not _is_only_punctuation(piece):
                out.append((code.count("\n", 0, start) + 1, piece, posix))
    return out


def pieces_in_file(path):
    """The message pieces of one source file, as (line number, text) pairs."""
    return [(line, piece) for line, piece, _ in _pieces_and_platform(path)]


def source_files(top):
    installers = os.path.join(top, "installers")
    for root, _, files in os.walk(installers):
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(root, name)


def message_pieces(top):
    """Every message piece in the launcher's sources: {text: [where, ...]}."""
    pieces = {}
    for path in source_files(top):
        for line, piece in pieces_in_file(path):
            pieces.setdefault(piece, []).append("%s:%d" % (os.path.relpath(path, top), line))
    return pieces


def _calls_strerror(path):
    with open(path, encoding="utf-8") as f:
        code, _ = _scan(f.read())
    return re.search(r"\bstrerror\s*\(", code) is not None


def posix_only_messages(top):
    """What only the POSIX build can print: {text: [where, ...]}, from its message pieces and,
    when only POSIX code calls strerror, the C library's error descriptions."""
    posix, shared = {}, set()
    strerror_callers = []
    for path in source_files(top):
        rel = os.path.relpath(path, top)
        for line, piece, is_posix in _pieces_and_platform(path):
            if is_posix:
                posix.setdefault(piece, []).append("%s:%d" % (rel, line))
            else:
                shared.add(piece)
        if _calls_strerror(path):
            strerror_callers.append(rel)
    only = {piece: where for piece, where in posix.items() if piece not in shared}
    if strerror_callers and all(_is_posix_source(p) for p in strerror_callers):
        for code, name in sorted(errno.errorcode.items()):
            text = os.strerror(code)
            if text not in shared:
                only.setdefault(text, []).append("strerror(%s)" % name)
    return only


def read_exclusions(path):
    """not_messages.txt: one literal a line, then " # " and why it is no message."""
    out = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            text, sep, reason = line.partition("  # ")
            if not sep or not reason.strip():
                raise ValueError("not_messages.txt: no reason given for %r" % line)
            out[text.strip()] = reason.strip()
    return out


def _not_messages():
    return read_exclusions(
        os.path.join(os.path.dirname(os.path.abspath(__file__)), "not_messages.txt"))


def _shown(piece):
    return piece.encode("unicode_escape").decode("ascii")


def unexplained(top, readme):
    """What README's text lacks: a list of failure lines, empty when every piece is in it. The
    POSIX build's own pieces are not asked for (see posix_only_in_readme)."""
    pieces = message_pieces(top)
    if not pieces:
        return ["no message found in %s/installers: the scan is broken" % top]
    not_messages = _not_messages()
    posix_only = posix_only_messages(top)
    shown = {piece: _shown(piece) for piece in pieces}
    failures = []
    for piece, where in sorted(pieces.items()):
        if piece not in readme and shown[piece] not in not_messages and piece not in posix_only:
            failures.append("%s: %r is printed by the launcher but not in README.txt"
                            % (where[0], piece))
    for listed in sorted(not_messages):
        if listed not in shown.values():
            failures.append("not_messages.txt lists %r, which is no longer in the sources"
                            % listed)
    return failures


def posix_only_in_readme(top, readme):
    """The POSIX build's own messages that README.txt, read beside the Windows exes, holds: a
    list of failure lines, empty when it holds none."""
    not_messages = _not_messages()
    posix_only = {text: where for text, where in posix_only_messages(top).items()
                  if _shown(text) not in not_messages}
    from_sources = [t for t, where in posix_only.items() if not where[0].startswith("strerror(")]
    from_strerror = [t for t, where in posix_only.items() if where[0].startswith("strerror(")]
    if not from_sources or not from_strerror:
        return ["found %d POSIX-only message pieces and %d strerror texts in %s/installers: "
                "the scan is broken" % (len(from_sources), len(from_strerror), top)]
    return ["%s: %r is printed only by the POSIX build, yet README.txt (for the Windows exe) "
            "holds it" % (where[0], text)
            for text, where in sorted(posix_only.items()) if text in readme]


def posix_only_unexplained(top, readme_md):
    """The POSIX build's own message pieces that README.md, which the native build installs,
    lacks: a list of failure lines, empty when it explains them all."""
    not_messages = _not_messages()
    out = []
    for text, where in sorted(posix_only_messages(top).items()):
        if where[0].startswith("strerror(") or _shown(text) in not_messages:
            continue
        if text not in readme_md:
            out.append("%s: %r is printed by the POSIX build but not in README.md"
                       % (where[0], text))
    return out
