"""What Explorer, Task Manager and the program loader read from zelvane.exe
itself, from the file's own PE headers and resource tree: a program of
the GUI subsystem (no console window from Explorer); a version resource
whose numbers and texts are the version debian/changelog names (given
here by CMake or package.sh); an application manifest that asks for the
UTF-8 code page and per-monitor DPI awareness and names Windows 7, 8,
8.1 and 10/11; and an icon at 16, 32 and 48 pixels.
    pe_resources.py --exe zelvane.exe --version 1.0.0
Run by CTest as windows_resources and by scripts/windows/package.sh on the
stripped copy that goes into the ZIP."""

import argparse
import struct
import sys
import xml.etree.ElementTree as ElementTree

IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD
# Microsoft's identifiers of each Windows in a manifest's supportedOS.
SUPPORTED_OS = {
    "Windows 7": "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "Windows 8": "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "Windows 8.1": "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "Windows 10 and 11": "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}
WINDOWS_SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
WINDOWS_SETTINGS_2019 = "{http://schemas.microsoft.com/SMI/2019/WindowsSettings}"


class Fault(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Fault(message)


class PeFile:
    def __init__(self, data):
        self.data = data
        check(data[:2] == b"MZ", "not an executable: no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        check(data[pe:pe + 4] == b"PE\0\0", "no PE signature")
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        check(struct.unpack_from("<H", data, optional)[0] == 0x20B, "not a 64-bit (PE32+) image")
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        # The resource table is the third data directory; they begin at 112.
        self.resource_rva = struct.unpack_from("<I", data, optional + 112 + 2 * 8)[0]
        self.sections = []
        for i in range(sections):
            at = optional + optional_size + 40 * i
            size, rva, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((rva, max(size, raw_size), raw))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise Fault("the address %#x lies in no section" % rva)

    def resources(self):
        """{type id: {name id: data}}, the first language of each."""
        check(self.resource_rva != 0, "the file has no resources")
        base = self.offset(self.resource_rva)

        def entries(at):
            named, ids = struct.unpack_from("<12xHH", self.data, base + at)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)
                yield name, target

        found = {}
        for kind, kind_dir in entries(0):
            for name, name_dir in entries(kind_dir & 0x7FFFFFFF):
                _, leaf = next(entries(name_dir & 0x7FFFFFFF))
                rva, size = struct.unpack_from("<II", self.data, base + leaf)
                start = self.offset(rva)
                found.setdefault(kind, {})[name] = self.data[start:start + size]
        return found


def version_nodes(data, at=0):
    """The VS_VERSIONINFO tree as (key, value bytes, children, is text)."""
    length, value_length, is_text = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    pos = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if is_text else value_length
    value = data[pos:pos + value_bytes]
    pos = (pos + value_bytes + 3) & ~3
    children = []
    while pos < end:
        child, pos = version_nodes(data, pos)
        children.append(child)
        pos = (pos + 3) & ~3
    return (key, value, children, is_text), end


def version_strings(node):
    key, value, children, is_text = node
    texts = {}
    for child in children:
        if child[0] == "StringFileInfo":
            for table in child[2]:
                for entry in table[2]:
                    texts[entry[0]] = entry[1].decode("utf-16-le").rstrip("\0")
    return texts


def check_version(resources, version):
    check(RT_VERSION in resources, "no version resource")
    root, _ = version_nodes(next(iter(resources[RT_VERSION].values())))
    check(root[0] == "VS_VERSION_INFO", "the version resource is %r" % root[0])
    fixed = struct.unpack_from("<IIIIII", root[1])
    check(fixed[0] == VS_FIXEDFILEINFO_SIGNATURE, "the version's fixed block has no signature")
    numbers = [int(n) for n in version.split(".")] + [0, 0, 0]
    want = ((numbers[0] << 16) | numbers[1], (numbers[2] << 16) | numbers[3])
    check((fixed[2], fixed[3]) == want and (fixed[4], fixed[5]) == want,
          "the fixed file and product versions are %r, not %s" % (fixed[2:], version))
    texts = version_strings(root)
    for key, value in (("ProductName", "Zelvane"), ("FileVersion", version), ("ProductVersion", version),
                       ("OriginalFilename", "zelvane.exe")):
        check(texts.get(key) == value, "the version's %s is %r, not %r" % (key, texts.get(key), value))
    check(texts.get("FileDescription"), "the version has no FileDescription: %r" % texts)


def check_manifest(resources):
    check(RT_MANIFEST in resources and 1 in resources[RT_MANIFEST], "no application manifest (RT_MANIFEST 1)")
    root = ElementTree.fromstring(resources[RT_MANIFEST][1])
    code_pages = [e.text for e in root.iter(WINDOWS_SETTINGS_2019 + "activeCodePage")]
    check(code_pages == ["UTF-8"], "the manifest's activeCodePage is %r" % code_pages)
    awareness = [e.text for e in root.iter(WINDOWS_SETTINGS_2016 + "dpiAwareness")]
    check(len(awareness) == 1 and awareness[0].split(",")[0].strip() == "PerMonitorV2",
          "the manifest's dpiAwareness is %r" % awareness)
    named = {e.get("Id") for e in root.iter("{urn:schemas-microsoft-com:compatibility.v1}supportedOS")}
    missing = [name for name, guid in SUPPORTED_OS.items() if guid not in named]
    check(not missing, "the manifest does not name %s" % ", ".join(missing))


def check_icon(resources):
    check(RT_GROUP_ICON in resources, "no icon")
    group = next(iter(resources[RT_GROUP_ICON].values()))
    count = struct.unpack_from("<H", group, 4)[0]
    sizes = set()
    for i in range(count):
        width, _, _, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        check(icon_id in resources.get(RT_ICON, {}), "the icon's image %d is missing" % icon_id)
        sizes.add((width or 256, bits))
    check({(16, 32), (32, 32), (48, 32)} <= sizes, "the icon's images are %r" % sorted(sizes))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--version", required=True, help="the version debian/changelog names")
    args = parser.parse_args()
    with open(args.exe, "rb") as f:
        pe = PeFile(f.read())
    try:
        check(pe.subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI,
              "the subsystem is %d, not the GUI's: Explorer would open a console" % pe.subsystem)
        resources = pe.resources()
        check_version(resources, args.version)
        check_manifest(resources)
        check_icon(resources)
    except Fault as fault:
        print("%s: %s" % (args.exe, fault), file=sys.stderr)
        sys.exit(1)
    print("%s: GUI subsystem, version %s, manifest and icon as they should be" % (args.exe, args.version))


if __name__ == "__main__":
    main()
