"""What the package checks read from a PE image: its machine and subsystem, the DLLs it imports,
its Authenticode certificate table, and its bytes with that table taken off again.

A signature (signtool's, osslsigncode's) changes an image in three places only: it appends the
certificate table (after padding the file to a multiple of 8 bytes), records the table's file
offset and size in the security directory (data directory 4), and rewrites the header's
checksum. without_signature() undoes the three, so that a signed exe can be compared with the
build's unsigned one byte for byte.
"""

import struct

IMAGE_DIRECTORY_ENTRY_IMPORT = 1
IMAGE_DIRECTORY_ENTRY_SECURITY = 4
WIN_CERT_TYPE_PKCS_SIGNED_DATA = 2


class NotPE(ValueError):
    pass


class Image:
    def __init__(self, data):
        self.data = bytes(data)
        if len(data) < 64 or data[:2] != b"MZ":
            raise NotPE("no MZ header (%d bytes)" % len(data))
        (self.pe,) = struct.unpack_from("<I", data, 60)
        if self.pe + 24 > len(data) or data[self.pe:self.pe + 4] != b"PE\0\0":
            raise NotPE("no PE header")
        coff = self.pe + 4
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data,
                                                                              coff)
        self.optional = coff + 20
        (magic,) = struct.unpack_from("<H", data, self.optional)
        if magic == 0x20B:
            directories, count_at = self.optional + 112, self.optional + 108
        elif magic == 0x10B:
            directories, count_at = self.optional + 96, self.optional + 92
        else:
            raise NotPE("optional header magic %#x" % magic)
        self.checksum_at = self.optional + 64
        (self.subsystem,) = struct.unpack_from("<H", data, self.optional + 68)
        (self.directory_count,) = struct.unpack_from("<I", data, count_at)
        self.directories_at = directories
        self.sections = []
        table = self.optional + optional_size
        for i in range(sections):
            name, vsize, va, rsize, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((va, max(vsize, rsize), raw))

    def directory(self, index):
        """(address, size) of data directory INDEX, (0, 0) when the image has none."""
        if index >= self.directory_count:
            return 0, 0
        return struct.unpack_from("<II", self.data, self.directories_at + 8 * index)

    def _offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return rva - va + raw
        raise NotPE("address %#x is in no section" % rva)

    def _c_string(self, offset):
        return self.data[offset:self.data.index(b"\0", offset)].decode("ascii", "replace")

    def imports(self):
        """The names of the DLLs the image imports, as written in it."""
        rva, _ = self.directory(IMAGE_DIRECTORY_ENTRY_IMPORT)
        names = []
        if not rva:
            return names
        at = self._offset(rva)
        while True:
            entry = struct.unpack_from("<IIIII", self.data, at)
            if not any(entry):
                return names
            names.append(self._c_string(self._offset(entry[3])))
            at += 20

    def signature_problem(self):
        """None when a certificate table of PKCS signed data is present, else why not."""
        offset, size = self.directory(IMAGE_DIRECTORY_ENTRY_SECURITY)
        if not offset or not size:
            return "the security directory is empty"
        if offset + size > len(self.data) or size < 8:
            return "the security directory names bytes outside the file"
        length, revision, kind = struct.unpack_from("<IHH", self.data, offset)
        if kind != WIN_CERT_TYPE_PKCS_SIGNED_DATA:
            return "the certificate is of type %d, not PKCS signed data" % kind
        if length < 9 or length > size or revision not in (0x100, 0x200):
            return "the certificate entry is malformed"
        return None


def checksum(data, checksum_at):
    """The PE header checksum of DATA: its 16-bit words summed with the carries folded in, the
    checksum field itself left out, plus the file's length."""
    total = 0
    padded = data + b"\0" * (len(data) % 2)
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
    for (word,) in struct.iter_unpack("<H", padded[checksum_at:checksum_at + 4]):
        total -= word
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def without_signature(data, unsigned_length=None):
    """DATA with its certificate table taken off, the security directory emptied and the checksum
    computed again; the padding before the table goes too when UNSIGNED_LENGTH, the length of the
    file before it was signed, says how much there was."""
    image = Image(data)
    offset, size = image.directory(IMAGE_DIRECTORY_ENTRY_SECURITY)
    if not offset:
        return bytes(data)
    if offset + size != len(data):
        raise NotPE("the certificate table is not at the end of the file")
    body = bytearray(data[:offset])
    if unsigned_length is not None and unsigned_length <= len(body) < unsigned_length + 8 and \
            not any(body[unsigned_length:]):
        del body[unsigned_length:]
    at = image.directories_at + 8 * IMAGE_DIRECTORY_ENTRY_SECURITY
    body[at:at + 8] = b"\0" * 8
    if struct.unpack_from("<I", data, image.checksum_at)[0]:
        struct.pack_into("<I", body, image.checksum_at, checksum(bytes(body), image.checksum_at))
    return bytes(body)
