#!/usr/bin/python3
"""Checks the headers and resources of the Windows deliverables.

    tests/windows/check_pe.py DIST_FOLDER

DIST_FOLDER holds Lowkraft.exe and Lowkraft.vst3/Contents/x86_64-win/Lowkraft.vst3. Both files must
be 64-bit GUI binaries that import only DLLs that ship with Windows, and carry the same version
block, two icon groups of the maker's mark and a manifest; the module exports exactly the three
VST3 entry points. Prints one line per check and "N passed, N failed".
"""
import os
import struct
import sys

import pefile

FILE_VERSION = (0, 9, 1, 0)
PRODUCT_VERSION = (0, 0, 0, 0)
VERSION_STRINGS = {
    "CompanyName": "Quillfen Audio",
    "FileDescription": "Lowkraft",
    "FileVersion": "0.9.1",
    "ProductName": "Lowkraft",
    "ProductVersion": "0.9.1",
}
MODULE_EXPORTS = {"GetPluginFactory", "InitDll", "ExitDll"}
ICON_SIZES = [16, 32, 48, 256]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
BITMAPINFOHEADER_SIZE = 40

# DLLs that are part of Windows itself; anything else (the C++ runtime, libgcc, winpthread,
# zlib, libpng ...) would have to be shipped and must be linked statically instead.
SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "d2d1.dll", "dwrite.dll",
    "dxgi.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll",
    "oleaut32.dll", "opengl32.dll", "rpcrt4.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "version.dll", "winhttp.dll", "wininet.dll", "winmm.dll",
    "ws2_32.dll", "wsock32.dll", "dwmapi.dll", "uxtheme.dll",
}

RT_ICON = pefile.RESOURCE_TYPE["RT_ICON"]
RT_GROUP_ICON = pefile.RESOURCE_TYPE["RT_GROUP_ICON"]
RT_MANIFEST = pefile.RESOURCE_TYPE["RT_MANIFEST"]
SUBSYSTEM_WINDOWS_GUI = pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"]
MACHINE_AMD64 = pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, passed, what, detail=""):
        print(("ok   " if passed else "FAIL ") + what + (": " + str(detail) if detail != "" else ""))
        if passed:
            self.passed += 1
        else:
            self.failed += 1
        return passed


def resources_of_type(pe, resource_type):
    """{resource id or name: data} for one resource type (first language of each)."""
    found = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if type_entry.id != resource_type:
            continue
        for entry in type_entry.directory.entries:
            key = str(entry.name) if entry.name is not None else entry.id
            language = entry.directory.entries[0]
            rva, size = language.data.struct.OffsetToData, language.data.struct.Size
            found[key] = pe.get_data(rva, size)
    return found


def version_words(ms, ls):
    return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def check_version(checks, pe, label):
    if not checks.check(hasattr(pe, "VS_FIXEDFILEINFO"), label + ": version block"):
        return
    fixed = pe.VS_FIXEDFILEINFO[0]
    file_version = version_words(fixed.FileVersionMS, fixed.FileVersionLS)
    product_version = version_words(fixed.ProductVersionMS, fixed.ProductVersionLS)
    checks.check(file_version == FILE_VERSION, label + ": file version", file_version)
    checks.check(product_version == PRODUCT_VERSION, label + ": product version", product_version)
    checks.check(fixed.FileFlags == 0, label + ": no version flags", fixed.FileFlags)

    strings = {}
    for info in getattr(pe, "FileInfo", [[]])[0]:
        for table in getattr(info, "StringTable", []):
            for key, value in table.entries.items():
                strings[key.decode()] = value.decode()
    checks.check(strings == VERSION_STRINGS, label + ": version strings", strings)


def check_icons(checks, pe, label):
    groups = resources_of_type(pe, RT_GROUP_ICON)
    icons = resources_of_type(pe, RT_ICON)
    checks.check(len(groups) == 2, label + ": two icon groups", sorted(groups))
    for name, group in sorted(groups.items(), key=lambda item: str(item[0])):
        _, kind, count = struct.unpack_from("<HHH", group, 0)
        entries = []
        for i in range(count):
            width, height, _, _, _, bit_count, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            size = width or 256
            image = icons.get(icon_id, b"")
            if size == 256:
                kind_ok = image.startswith(PNG_SIGNATURE)
            else:
                header_size, bitmap_width, bitmap_height, _, bitmap_bits = struct.unpack_from("<IiiHH", image, 0)
                kind_ok = (header_size == BITMAPINFOHEADER_SIZE and bitmap_width == size
                           and bitmap_height == 2 * size and bitmap_bits == 32)
            entries.append((size, (height or 256) == size and bit_count == 32 and kind_ok))
        checks.check(kind == 1 and sorted(size for size, _ in entries) == ICON_SIZES and all(ok for _, ok in entries),
                     label + ": icon group " + str(name) + " has 16, 32, 48 (32-bit bitmaps) and 256 (PNG)", entries)


def check_manifest(checks, pe, label, manifest_id):
    manifests = resources_of_type(pe, RT_MANIFEST)
    checks.check(list(manifests) == [manifest_id], label + ": one manifest, resource " + str(manifest_id), list(manifests))
    text = manifests.get(manifest_id, b"").decode("utf-8", "replace")
    checks.check('level="asInvoker"' in text, label + ": manifest runs as the invoking user")
    checks.check('name="Microsoft.Windows.Common-Controls"' in text and 'version="6.0.0.0"' in text,
                 label + ": manifest asks for common controls version 6")


def check_binary(checks, path, label, is_module):
    if not checks.check(os.path.isfile(path), label + ": exists", path):
        return
    pe = pefile.PE(path)
    checks.check(pe.FILE_HEADER.Machine == MACHINE_AMD64, label + ": x64 code")
    checks.check(pe.is_dll() == is_module, label + (": is a DLL" if is_module else ": is a program"))
    checks.check(pe.OPTIONAL_HEADER.Subsystem == SUBSYSTEM_WINDOWS_GUI, label + ": GUI subsystem",
                 pe.OPTIONAL_HEADER.Subsystem)

    imported = sorted(entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []))
    foreign = [name for name in imported if name not in SYSTEM_DLLS and not name.startswith("api-ms-win-")]
    checks.check(imported and not foreign, label + ": imports only system DLLs",
                 ", ".join(foreign) if foreign else ", ".join(imported))

    exported = set()
    if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        exported = {symbol.name.decode() for symbol in pe.DIRECTORY_ENTRY_EXPORT.symbols if symbol.name}
    if is_module:
        checks.check(exported == MODULE_EXPORTS, label + ": exports exactly the VST3 entry points", sorted(exported))
    else:
        checks.check(not exported, label + ": exports nothing", sorted(exported))

    check_version(checks, pe, label)
    check_icons(checks, pe, label)
    check_manifest(checks, pe, label, 2 if is_module else 1)


def main():
    dist = sys.argv[1] if len(sys.argv) > 1 else "dist/windows"
    checks = Checks()
    check_binary(checks, os.path.join(dist, "Lowkraft.vst3", "Contents", "x86_64-win", "Lowkraft.vst3"),
                 "Lowkraft.vst3", True)
    check_binary(checks, os.path.join(dist, "Lowkraft.exe"), "Lowkraft.exe", False)
    print(f"{checks.passed} passed, {checks.failed} failed")
    return 0 if checks.failed == 0 and checks.passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
