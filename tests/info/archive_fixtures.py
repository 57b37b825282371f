"""Archives made for msxdump-info's tests: ZIP sets through Python's zipfile, with the
faults of real and hostile archives worked into their bytes, and 7z archives written
here (the Copy coder), since no 7z writer can be relied on to be installed."""
import io
import struct
import zipfile
import zlib


def zip_bytes(members, compression=zipfile.ZIP_DEFLATED, zip64=()):
    """members: (name, data) pairs; a name in zip64 is written with zip64 extra fields."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression) as archive:
        for name, data in members:
            info = zipfile.ZipInfo(name)
            info.compress_type = compression
            with archive.open(info, "w", force_zip64=name in zip64) as member:
                member.write(data)
    return out.getvalue()


def patch_all(data, old, new):
    """Replaces bytes of equal length everywhere (a name in the local and central headers)."""
    assert len(old) == len(new) and old in data
    return data.replace(old, new)


def mark_encrypted(data):
    """Sets the encryption flag of every member, in its local and central headers."""
    data = bytearray(data)
    for signature, flag_at in ((b"PK\x03\x04", 6), (b"PK\x01\x02", 8)):
        at = data.find(signature)
        while at >= 0:
            data[at + flag_at] |= 1
            at = data.find(signature, at + 4)
    return bytes(data)


def lie_about_sizes(data, size):
    """Writes size as the uncompressed size of every member, in both headers."""
    data = bytearray(data)
    for signature, size_at in ((b"PK\x03\x04", 22), (b"PK\x01\x02", 24)):
        at = data.find(signature)
        while at >= 0:
            data[at + size_at:at + size_at + 4] = struct.pack("<I", size)
            at = data.find(signature, at + 4)
    return bytes(data)


def _number(value):
    """7z's variable-length NUMBER."""
    for extra in range(9):
        if extra == 8 or value < 1 << (7 * (extra + 1)):
            high = value >> (8 * extra) if extra < 8 else 0
            first = (0xFF << (8 - extra)) & 0xFF | high
            return bytes([first]) + (value & ((1 << (8 * extra)) - 1)).to_bytes(extra, "little")
    raise ValueError(value)


def seven_zip_bytes(members):
    """A 7z archive holding each (name, data) uncompressed, one folder each."""
    packed = b"".join(data for _, data in members)
    n = len(members)
    header = bytearray(b"\x01\x04")                      # Header, MainStreamsInfo
    header += b"\x06" + _number(0) + _number(n) + b"\x09"  # PackInfo: position, streams, sizes
    for _, data in members:
        header += _number(len(data))
    header += b"\x00"
    header += b"\x07\x0B" + _number(n) + b"\x00"            # UnPackInfo, Folder, none external
    header += b"\x01\x01\x00" * n                            # one coder each: Copy
    header += b"\x0C"
    for _, data in members:
        header += _number(len(data))
    header += b"\x00"                                        # end of UnPackInfo
    header += b"\x08\x0A\x01"                                # SubStreamsInfo: CRCs, all defined
    for _, data in members:
        header += struct.pack("<I", zlib.crc32(data))
    header += b"\x00\x00"                                    # end of SubStreamsInfo, of StreamsInfo
    names = b"".join(name.encode("utf-16-le") + b"\x00\x00" for name, _ in members)
    header += b"\x05" + _number(n) + b"\x11" + _number(len(names) + 1) + b"\x00" + names
    header += b"\x00\x00"                                    # end of FilesInfo, of Header
    next_header = struct.pack("<QQI", len(packed), len(header), zlib.crc32(bytes(header)))
    start = b"7z\xBC\xAF\x27\x1C\x00\x04" + struct.pack("<I", zlib.crc32(next_header)) + next_header
    return start + packed + bytes(header)
