"""Checks the application manifest inside Windows executables: resource 1 of type 24
(RT_MANIFEST), read from the PE file's resource directory as Windows' loader finds it.
It must ask for the user's own rights (asInvoker, which also keeps a 32-bit program
out of UAC file virtualization), name Windows 7, 8, 8.1 and 10/11 as supported, and say
whether the program takes long paths.

Usage: check_manifest.py EXE:LONG_PATHS...   (LONG_PATHS: true or false)
"""

import struct
import sys
import xml.etree.ElementTree as ElementTree

RT_MANIFEST = 24
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


def manifest_of(data):
    """The bytes of resource RT_MANIFEST/1 (any language), or None."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE header")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    resource_rva, resource_size = struct.unpack_from("<II", data, directories + 2 * 8)
    if resource_size == 0:
        return None
    section_table = optional + optional_size
    spans = []
    for i in range(sections):
        virtual_size, virtual_address, raw_size, raw_offset = struct.unpack_from(
            "<IIII", data, section_table + 40 * i + 8)
        spans.append((virtual_address, max(virtual_size, raw_size), raw_offset))

    def offset(rva):
        for start, size, raw in spans:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} lies in no section")

    root = offset(resource_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<12xHH", data, root + directory)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, root + directory + 16 + 8 * i)
            yield name, target

    def child(directory, wanted):
        for name, target in entries(directory):
            if not name & 0x80000000 and name == wanted:
                return target
        return None

    by_type = child(0, RT_MANIFEST)
    if by_type is None or not by_type & 0x80000000:
        return None
    by_name = child(by_type & 0x7FFFFFFF, 1)
    if by_name is None or not by_name & 0x80000000:
        return None
    languages = list(entries(by_name & 0x7FFFFFFF))
    if not languages or languages[0][1] & 0x80000000:
        return None
    data_rva, size = struct.unpack_from("<II", data, root + languages[0][1])
    start = offset(data_rva)
    return data[start:start + size]


def check(exe, long_paths):
    with open(exe, "rb") as f:
        text = manifest_of(f.read())
    if text is None:
        return [f"{exe}: no application manifest (resource RT_MANIFEST 1)"]
    problems = []
    root = ElementTree.fromstring(text)
    if root.tag != ASM_V1 + "assembly":
        problems.append(f"{exe}: the manifest's root is {root.tag}, not an assembly")
    levels = [(e.get("level"), e.get("uiAccess")) for e in root.iter(ASM_V3 + "requestedExecutionLevel")]
    if levels != [("asInvoker", "false")]:
        problems.append(f"{exe}: execution level {levels}, not asInvoker without UI access")
    named = {e.get("Id", "").lower() for e in root.iter(COMPATIBILITY + "supportedOS")}
    missing = [name for guid, name in SUPPORTED_OS.items() if guid not in named]
    if missing:
        problems.append(f"{exe}: supportedOS lacks {', '.join(missing)}")
    aware = [(e.text or "").strip().lower() for e in root.iter(SETTINGS_2016 + "longPathAware")]
    if aware != [long_paths]:
        problems.append(f"{exe}: longPathAware is {aware}, expected {long_paths}")
    print(f"{exe}: manifest asInvoker, {len(named)} supported systems, longPathAware {aware}")
    return problems


def main():
    arguments = [a.rsplit(":", 1) for a in sys.argv[1:]]
    if not arguments or any(len(a) != 2 or a[1] not in ("true", "false") for a in arguments):
        raise SystemExit(__doc__)
    problems = [p for exe, long_paths in arguments for p in check(exe, long_paths)]
    if problems:
        raise SystemExit("\n".join(problems))


if __name__ == "__main__":
    main()
