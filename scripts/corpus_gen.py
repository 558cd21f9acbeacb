#!/usr/bin/env python3
"""Writes the benchmark corpus into OUTDIR; run through scripts/make_corpus.sh,
which checks every file written here against its recorded SHA-256.

    corpus_gen.py OUTDIR

Files (every byte follows from installed package files and fixed seeds; no
clock, no locale, no directory order and no system randomness goes in):

  fw.bin        16 MiB receiver flash image. Sector 0 holds a partition table
                (name, offset, length, CRC-32 of each partition, big-endian);
                then partitions of machine code and read-only tables taken from
                the sections of installed x86 and x86-64 programs (C, C++,
                Pascal and Rust compilers' output), a resource partition (menu
                strings with an offset table, bitmap fonts, a palette picture),
                a settings area of zeros holding channel records, each
                partition padded with 0xFF to a 64 KiB sector, and an erased
                (0xFF) tail.
  split-fw/     fw.bin cut into pieces of 32758 bytes, the largest block an HDF
                file holds: p000, p001, ...
  text.bin      8 MiB of English text: manual pages (roff source) and the
                build system's reference (reStructuredText).
  random.bin    16 MiB that no compressor can shrink: SHAKE-256 output of a
                fixed seed.
  hostile/      HDF files that a careless reader handles badly:
    bomb.hdf        10,000 compressed blocks of type 1 at consecutive memory
                    positions from 0, each a 12-byte payload that expands to
                    65,535 bytes (655,350,000 bytes in all);
    runs.hdf        3,000 plain blocks of type 1, 2 bytes each, every one at
                    memory position 0 with other contents, so 3,000 runs
                    that all start at one position;
    empty-10k.hdf   10,000 plain blocks of type 1 at 0x10000 with block
                    length 0;
    empty-100k.hdf  the same with 100,000 blocks.
    reach-back.hdf  100 compressed blocks of type 1, 32,758 bytes each, back
                    to back from 0; every block after the first is a chain of
                    7-byte matches 4,102 bytes back, so its first 4,102 bytes
                    come from the block before it (about 700 KB);
    reach-back-down.hdf  the same with its blocks in descending memory order;
    reach-back-plain.hdf  the memory of reach-back-down.hdf as plain blocks
                    in ascending order, as pack rebuilds it;
    reach-back-small.hdf  50 such blocks of 256 bytes, descending, each
                    after the first one match 2 bytes back (about 1.3 KB).
"""

import gzip
import hashlib
import os
import random
import struct
import subprocess
import sys
import zlib

MIB = 1 << 20
KIB = 1 << 10
IMAGE_SIZE = 16 * MIB
SECTOR = 64 * KIB
PIECE = 32758  # the largest block length of an HDF file
TEXT_SIZE = 8 * MIB
RANDOM_SIZE = 16 * MIB
ERASED_TAIL_MIN = 1 * MIB


# ---------- package files ----------

def package_files(package):
    """Paths of the regular files (not links) that an installed package owns,
    sorted, so the order never depends on the package database's order."""
    out = subprocess.run(["dpkg-query", "-L", package], check=True,
                         capture_output=True, text=True).stdout
    paths = [p for p in out.splitlines() if p.startswith("/")]
    return sorted(p for p in paths if os.path.isfile(p) and not os.path.islink(p))


def package_file(package, suffix):
    """The one file of `package` whose path ends in `suffix`."""
    found = [p for p in package_files(package) if p.endswith(suffix)]
    if len(found) != 1:
        sys.exit("corpus: package %s has %d files ending in %s (expected 1); "
                 "run: bash scripts/install-deps.sh build bench" % (package, len(found), suffix))
    return found[0]


def elf_sections(path):
    """Name -> contents of every section of an ELF file that occupies bytes
    in the file (32- or 64-bit, either byte order)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF":
        sys.exit("corpus: %s is not an ELF file" % path)
    order = "<" if data[5] == 1 else ">"
    if data[4] == 1:
        (shoff,) = struct.unpack_from(order + "I", data, 0x20)
        shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", data, 0x2E)
        entry = order + "IIIIII"
    else:
        (shoff,) = struct.unpack_from(order + "Q", data, 0x28)
        shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", data, 0x3A)
        entry = order + "IIQQQQ"
    headers = [struct.unpack_from(entry, data, shoff + i * shentsize) for i in range(shnum)]
    names_at = headers[shstrndx][4]
    sections = {}
    for name_off, kind, _flags, _addr, offset, size in headers:
        start = names_at + name_off
        name = data[start:data.index(b"\0", start)].decode("ascii", "replace")
        if kind != 8:  # SHT_NOBITS (.bss) has no bytes in the file
            sections[name] = data[offset:offset + size]
    return sections


# ---------- text ----------

def man_pages(package):
    """The gunzipped roff source of every manual page of a package."""
    parts = []
    for path in package_files(package):
        if "/share/man/man" in path and path.endswith(".gz"):
            with gzip.open(path, "rb") as f:
                parts.append(f.read())
    return parts


def reference_pages():
    """The build system's reference pages (.rst), sorted by path."""
    parts = []
    for path in package_files("cmake-data"):
        if "/Help/" in path and path.endswith(".rst"):
            with open(path, "rb") as f:
                parts.append(f.read())
    return parts


def make_text(man, man_dev, rst):
    text = b"".join(man + rst + man_dev)
    if len(text) < TEXT_SIZE:
        sys.exit("corpus: the text sources hold only %d bytes" % len(text))
    return text[:TEXT_SIZE]


# ---------- fw.bin ----------

def pad_to_sector(data, fill=0xFF):
    return data + bytes([fill]) * (-len(data) % SECTOR)


def code_partition(parts):
    """Sections of programs, linked one after another as a firmware's code
    and tables are: parts is a list of (path, section, largest size)."""
    out = bytearray()
    for path, section, limit in parts:
        out += elf_sections(path)[section][:limit]
    return bytes(out)


def menu_strings(rst, rng, size):
    """A string resource: a count, a big-endian offset table and the strings,
    each ended by a zero byte, as menus and messages are stored."""
    lines = []
    seen = set()
    for page in rst:
        for line in page.split(b"\n"):
            line = line.strip()
            if 12 <= len(line) <= 72 and line not in seen and all(32 <= c < 127 for c in line):
                seen.add(line)
                lines.append(line)
    rng.shuffle(lines)
    strings = bytearray()
    offsets = []
    for line in lines:
        if len(strings) + len(line) + 1 + 4 * (len(offsets) + 2) > size:
            break
        offsets.append(len(strings))
        strings += line + b"\0"
    table = struct.pack(">I", len(offsets)) + b"".join(struct.pack(">I", o) for o in offsets)
    return table + bytes(strings)


def bitmap_font(rng, width, height):
    """A bitmap font of 256 glyphs, one bit per pixel, rows padded to whole
    bytes: strokes built from a few row patterns, blank above and below, as
    drawn glyphs are."""
    row_bytes = (width + 7) // 8
    out = bytearray()
    for _ in range(256):
        patterns = [rng.getrandbits(width) for _ in range(3)]
        top = rng.randrange(1, height // 4)
        bottom = height - rng.randrange(1, height // 4)
        for row in range(height):
            bits = 0
            if top <= row < bottom:
                bits = patterns[(row * 3) // height]
                if rng.random() < 0.15:
                    bits = patterns[rng.randrange(3)]
            out += bits.to_bytes(row_bytes, "big")
    return bytes(out)


def palette_picture(rng, width, height):
    """An 8-bit palette picture: a 256-entry RGB palette of smooth ramps, then
    the pixels: a banded background with filled circles and boxes on it."""
    palette = bytearray()
    for i in range(256):
        palette += bytes(((i * 3) & 0xFF, (i * 5 // 4) & 0xFF, 255 - i))
    pixels = bytearray(width * height)
    for y in range(height):
        shade = 16 + (y * 48) // height
        pixels[y * width:(y + 1) * width] = bytes([shade]) * width
    for _ in range(40):
        colour = rng.randrange(64, 256)
        cx, cy = rng.randrange(width), rng.randrange(height)
        r = rng.randrange(6, 40)
        if rng.random() < 0.5:
            for y in range(max(0, cy - r), min(height, cy + r)):
                dy = y - cy
                half = int((r * r - dy * dy) ** 0.5)
                x0, x1 = max(0, cx - half), min(width, cx + half)
                if x1 > x0:
                    pixels[y * width + x0:y * width + x1] = bytes([colour]) * (x1 - x0)
        else:
            x0, x1 = max(0, cx - r), min(width, cx + 2 * r)
            for y in range(max(0, cy - r // 2), min(height, cy + r // 2)):
                pixels[y * width + x0:y * width + x1] = bytes([colour]) * (x1 - x0)
    return struct.pack(">HH", width, height) + bytes(palette) + bytes(pixels)


def channel_table(rng, words, size):
    """The settings area: zeros, with 1,000 channel records of 64 bytes at its
    start (frequency, symbol rate, polarisation, service and stream ids,
    name), as a receiver keeps them in flash."""
    out = bytearray(size)
    for i in range(1000):
        name = b" ".join(rng.choice(words) for _ in range(rng.randrange(1, 4)))[:27]
        record = struct.pack(">IHBBHHHH", 10700000 + rng.randrange(2050) * 1000,
                             rng.choice((22000, 27500, 29900, 30000)), rng.randrange(2),
                             rng.randrange(1, 9), 100 + i, 0x100 + rng.randrange(0x1F00),
                             0x100 + rng.randrange(0x1F00), rng.randrange(1 << 16))
        record += name.ljust(28, b"\0")
        record = record.ljust(64, b"\0")
        out[i * 64:(i + 1) * 64] = record
    return bytes(out)


def make_fw(man, rst):
    rng = random.Random(20261213)
    valgrind32 = package_file("valgrind", "/memcheck-x86-linux")
    valgrind64 = package_file("valgrind", "/memcheck-amd64-linux")
    cmake = package_file("cmake", "/usr/bin/cmake")
    gdb = package_file("gdb", "/usr/bin/gdb")
    hyperfine = package_file("hyperfine", "/usr/bin/hyperfine")
    pascal = package_file("fp-compiler-3.2.2", "/ppcx64")
    tcl = package_file("libtcl8.6", "/libtcl8.6.so")
    regina = package_file("libregina3", "/libregina.so.3.6")

    words = sorted({w for page in man[:400] for w in page.split()
                    if w.isalpha() and 3 <= len(w) <= 10 and w[:1].isupper()})
    resources = bytearray()
    resources += menu_strings(rst, rng, 384 * KIB)
    resources += bitmap_font(rng, 8, 16)
    resources += bitmap_font(rng, 12, 24)
    resources += palette_picture(rng, 480, 270)

    partitions = [
        ("boot", code_partition([(valgrind32, ".text", 384 * KIB),
                                 (valgrind32, ".rodata", 96 * KIB)])),
        ("kernel", code_partition([(valgrind64, ".text", 1536 * KIB),
                                   (valgrind64, ".rodata", 320 * KIB),
                                   (valgrind64, ".data", 16 * KIB)])),
        ("app", code_partition([(cmake, ".text", 3072 * KIB),
                                (cmake, ".rodata", 256 * KIB),
                                (cmake, ".data.rel.ro", 48 * KIB)])),
        ("menu", code_partition([(gdb, ".text", 2048 * KIB),
                                 (gdb, ".rodata", 512 * KIB),
                                 (gdb, ".data.rel.ro", 256 * KIB)])),
        ("net", code_partition([(hyperfine, ".text", 768 * KIB),
                                (hyperfine, ".rodata", 96 * KIB)])),
        ("script", code_partition([(tcl, ".text", 1024 * KIB), (tcl, ".rodata", 128 * KIB),
                                   (regina, ".text", 288 * KIB), (regina, ".rodata", 80 * KIB)])),
        ("epg", code_partition([(pascal, ".text", 1280 * KIB),
                                (pascal, ".data", 768 * KIB)])),
        ("resource", bytes(resources)),
        ("settings", channel_table(rng, words, 256 * KIB)),
    ]

    body = bytearray()
    table = []
    offset = SECTOR  # sector 0 holds the partition table
    for name, data in partitions:
        table.append((name, offset, len(data), zlib.crc32(data)))
        padded = pad_to_sector(data)
        body += padded
        offset += len(padded)
    header = bytearray(b"RCVR-FLASH\0\0")
    header += struct.pack(">IIH", IMAGE_SIZE, SECTOR, len(table))
    for name, off, length, crc in table:
        header += name.encode().ljust(12, b"\0") + struct.pack(">III", off, length, crc)
    header += struct.pack(">I", zlib.crc32(header))
    image = pad_to_sector(bytes(header)) + bytes(body)
    if len(image) > IMAGE_SIZE - ERASED_TAIL_MIN:
        sys.exit("corpus: the partitions fill %d bytes, more than the image allows" % len(image))
    return image + b"\xff" * (IMAGE_SIZE - len(image))


# ---------- hostile HDF files ----------

def crc16_table():
    table = []
    for i in range(256):
        c = i
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
        table.append(c)
    return table


CRC16_TABLE = crc16_table()


def crc16_arc(data):
    crc = 0
    for b in data:
        crc = CRC16_TABLE[(crc ^ b) & 0xFF] ^ (crc >> 8)
    return crc


def hdf_block(flag, block_type, block_length, position, payload):
    """One block: next offset, checksum over everything after it, flag, type,
    block length, memory position, stored payload."""
    body = struct.pack(">BBHI", flag, block_type, block_length, position) + payload
    return struct.pack(">HH", 10 + len(payload), crc16_arc(body)) + body


def hdf_file(blocks):
    """A file of model type 3 (header length 18) with the default system ids
    around the given blocks; the number-of-blocks field keeps 16 bits."""
    data = b"".join(blocks)
    fields = struct.pack(">HHHHHHI", 3, len(blocks) & 0xFFFF, 0x0000, 0x0000,
                         0xFFFF, 0xFFFF, len(data))
    return struct.pack(">HH", 18, crc16_arc(fields)) + fields + data


def bit_stream(fields, size):
    """Packs (value, width) fields most significant bit first, then pads with
    zero bits to `size` bytes."""
    value, width = 0, 0
    for v, w in fields:
        value = (value << w) | v
        width += w
    value <<= -width % 8
    return value.to_bytes((width + 7) // 8, "big").ljust(size, b"\0")


def bomb_payload():
    """A 12-byte compressed payload for 65,535 bytes: one block header whose
    three tables are each a single symbol sent with a count of 0 (so every
    symbol decodes without consuming bits): 65,535 symbols, length-code
    symbol 0, literal 0x5A, distance class 0."""
    return bit_stream([(65535, 16),          # symbol count
                       (0, 5), (0, 5),       # length codes: k = 0, symbol 0
                       (0, 9), (0x5A, 9),    # literals: k = 0, symbol 0x5A
                       (0, 4), (0, 4)],      # distances: k = 0, class 0
                      12)


def reach_back_literal(i):
    return (i * 131 + (i >> 7)) & 0xFF


def reach_back_blocks(count, length, match_length, distance, descending):
    """Compressed blocks whose streams reach back across blocks, as
    Tarnpack's encoder never writes them: the first block is `length`
    literals (a full code table: symbols 0 and 1 in 8 bits, the others in 9,
    code = symbol + 2); every later block is one chain of matches of
    `match_length` bytes, each `distance` bytes back, with tables of one
    symbol each, so a match costs only its distance's extra bits and the
    block's first `distance` bytes come from the block before it. Blocks lie
    back to back from 0 in memory, in file order or in the reverse."""
    out = []
    for k in range(count):
        position = (count - 1 - k if descending else k) * length
        if k == 0:
            fields = [(length, 16),
                      (12, 5), (0, 3), (0, 3), (0, 3), (3, 2),          # length codes 0-5
                      (0, 3), (0, 3), (0, 3), (0, 3), (1, 3), (1, 3),   # 6-9, then 10, 11
                      (510, 9), (0, 1), (0, 1)] + [(1, 1)] * 508 + \
                     [(14, 4), (3, 3), (3, 3)] + [(4, 3)] * 12          # distance lengths
            for i in range(length):
                v = reach_back_literal(i)
                fields.append((v, 8) if v < 2 else (v + 2, 9))
        else:
            value = distance - 1
            cls = value.bit_length()
            matches = (length + match_length - 1) // match_length
            fields = [(matches, 16), (0, 5), (0, 5), (0, 9), (256 + match_length - 3, 9),
                      (0, 4), (cls, 4)]
            if cls >= 2:
                fields += [(value - (1 << (cls - 1)), cls - 1)] * matches
        width = sum(w for _, w in fields)
        out.append(hdf_block(0x80, 1, length, position, bit_stream(fields, (width + 7) // 8)))
    return out


def reach_back_plain(count, length, distance, descending):
    """The memory of reach_back_blocks as plain blocks in ascending memory
    order: what pack makes of the file's unpacked runs."""
    # Each call of the decoder writes from window index 0: a match at a
    # block's start reads the index `distance` before it, which holds what
    # the block before left there.
    window = bytearray(8192)
    stream = bytearray()
    for k in range(count):
        out = bytearray(length)
        for i in range(length):
            if k == 0:
                out[i] = reach_back_literal(i)
            elif i >= distance:
                out[i] = out[i - distance]
            else:
                out[i] = window[i + 8192 - distance]
        for q in range(max(0, length - 8192), length):
            window[q % 8192] = out[q]
        stream += out
    order = range(count - 1, -1, -1) if descending else range(count)
    return [hdf_block(0x00, 1, length, j * length, bytes(stream[k * length:(k + 1) * length]))
            for j, k in enumerate(order)]


def make_hostile():
    payload = bomb_payload()
    bomb = hdf_file([hdf_block(0x80, 1, 65535, i * 65535, payload) for i in range(10000)])
    runs = hdf_file([hdf_block(0x00, 1, 2, 0, struct.pack(">H", i)) for i in range(3000)])
    empty = hdf_block(0x00, 1, 0, 0x10000, b"")
    return {
        "bomb.hdf": bomb,
        "runs.hdf": runs,
        "empty-10k.hdf": hdf_file([empty] * 10000),
        "empty-100k.hdf": hdf_file([empty] * 100000),
        "reach-back.hdf": hdf_file(reach_back_blocks(100, 32758, 7, 4102, False)),
        "reach-back-down.hdf": hdf_file(reach_back_blocks(100, 32758, 7, 4102, True)),
        "reach-back-plain.hdf": hdf_file(reach_back_plain(100, 32758, 4102, True)),
        "reach-back-small.hdf": hdf_file(reach_back_blocks(50, 256, 256, 2, True)),
    }


# ---------- main ----------

def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: corpus_gen.py OUTDIR")
    out = sys.argv[1]
    man = man_pages("manpages")
    man_dev = man_pages("manpages-dev")
    rst = reference_pages()

    fw = make_fw(man + man_dev, rst)
    write(os.path.join(out, "fw.bin"), fw)
    pieces = os.path.join(out, "split-fw")
    os.makedirs(pieces, exist_ok=True)
    for old in os.listdir(pieces):
        os.remove(os.path.join(pieces, old))
    for i in range(0, len(fw), PIECE):
        write(os.path.join(pieces, "p%03d" % (i // PIECE)), fw[i:i + PIECE])

    write(os.path.join(out, "text.bin"), make_text(man, man_dev, rst))
    write(os.path.join(out, "random.bin"),
          hashlib.shake_256(b"Tarnpack benchmark corpus: random.bin").digest(RANDOM_SIZE))

    hostile = os.path.join(out, "hostile")
    os.makedirs(hostile, exist_ok=True)
    for name, data in make_hostile().items():
        write(os.path.join(hostile, name), data)


if __name__ == "__main__":
    main()
