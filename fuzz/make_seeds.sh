#!/usr/bin/env bash
# Makes a small seed corpus for every fuzz target.
# Usage: fuzz/make_seeds.sh OUT BUILD
#   OUT    folder to fill: OUT/TARGET/ for each target (emptied first)
#   BUILD  the fuzz build folder: quillbark-zip and sfx.bin in BUILD/bin,
#          fuzz_rar_seeds in BUILD/fuzz
# Archives come from zip, 7zz, Python's zipfile and quillbark-zip; entries of
# every method (stored, deflate, deflate64, bzip2, lzma, xz, zstd, PPMd),
# ZipCrypto and AES, Zip64, split sets and a self-extractor. Each seed starts
# with its target's option bytes (see the comment at the top of each fuzz_*.cpp).
# A few of them are kept in fuzz/seeds/TARGET/ and added here as they are.
set -euo pipefail

out=${1:?usage: make_seeds.sh OUT BUILD}
build=$(cd "${2:?usage: make_seeds.sh OUT BUILD}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
tool=$build/bin/quillbark-zip
password=fuzz-password  # kPassword in fuzz_support.h

rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$out/.work
raw=$out/.raw
mkdir -p "$work/files/sub" "$raw"

# The files every archive holds: text that compresses, bytes that do not, an
# empty file, a folder and a link.
cd "$work/files"
python3 - <<'EOF'
import random
random.seed(7)
open("text.txt", "w").write("Quillbark seed text. " * 40 + "\n")
open("sub/noise.bin", "wb").write(bytes(random.getrandbits(8) for _ in range(600)))
open("empty", "wb").close()
EOF
ln -sf text.txt link
cd "$work"

quiet() { "$@" >/dev/null 2>&1 || { echo "make_seeds.sh: failed: $*" >&2; return 1; }; }

# Info-ZIP.
quiet zip -q -r -0 -y "$raw/zip-stored.zip" files
quiet zip -q -r -9 -y "$raw/zip-deflate.zip" files
quiet zip -q -r -P "$password" "$raw/zip-zipcrypto.zip" files
printf 'an archive comment' | quiet zip -q -r -z "$raw/zip-comment.zip" files
# A disk set: 64 KB is the smallest part zip -s writes, so it gets its own noise.
python3 -c 'import random; random.seed(9); open("big.bin","wb").write(bytes(random.getrandbits(8) for _ in range(90000)))'
quiet zip -q -0 -s 64k "$work/split.zip" big.bin files/text.txt

# 7-Zip: the methods and AES.
for method in Deflate Deflate64 BZip2 LZMA PPMd; do
  quiet 7zz a -tzip -mm=$method "$raw/7z-${method,,}.zip" files
done
quiet 7zz a -tzip -mm=Deflate -mem=AES256 -p"$password" "$raw/7z-aes256.zip" files
quiet 7zz a -tzip -mm=Deflate64 -mem=AES128 -p"$password" "$raw/7z-aes128-deflate64.zip" files
quiet 7zz a -tzip -mem=ZipCrypto -p"$password" "$raw/7z-zipcrypto.zip" files

# Python: Zip64 records, LZMA and bzip2, and entries that zipfile cannot
# compress itself (xz, zstd) written by hand.
python3 - "$raw" <<'EOF'
import lzma, shutil, struct, subprocess, sys, zipfile, zlib
raw = sys.argv[1]
data = open("files/text.txt", "rb").read()
with zipfile.ZipFile(f"{raw}/py-zip64.zip", "w", zipfile.ZIP_DEFLATED) as z:
    with z.open("big-header.txt", "w", force_zip64=True) as f:
        f.write(data)
    z.writestr("small.txt", b"small")
for name, method in (("py-lzma.zip", zipfile.ZIP_LZMA), ("py-bzip2.zip", zipfile.ZIP_BZIP2), ("py-stored.zip", zipfile.ZIP_STORED)):
    with zipfile.ZipFile(f"{raw}/{name}", "w", method) as z:
        z.writestr("a.txt", data)
        z.writestr("dir/", b"")
        z.writestr("dir/b.txt", b"second entry")

def handmade(path, entries):
    """A plain ZIP archive with entries already compressed: (name, method, packed, plain)."""
    body, central = b"", b""
    for name, method, packed, plain in entries:
        crc = zlib.crc32(plain)
        local = struct.pack("<IHHHHHIIIHH", 0x04034b50, 63, 0, method, 0, 0x5a21, crc, len(packed), len(plain), len(name), 0)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 63, 63, 0, method, 0, 0x5a21, crc, len(packed), len(plain),
                               len(name), 0, 0, 0, 0, 0, len(body)) + name
        body += local + name + packed
    end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, len(entries), len(entries), len(central), len(body), 0)
    open(path, "wb").write(body + central + end)

entries = [(b"xz.txt", 95, lzma.compress(data, format=lzma.FORMAT_XZ), data)]
if shutil.which("zstd"):
    packed = subprocess.run(["zstd", "-q", "-c", "-19"], input=data, capture_output=True, check=True).stdout
    entries.append((b"zstd.txt", 93, packed, data))
handmade(f"{raw}/hand-xz-zstd.zip", entries)
EOF

# Quillbark's own writer, AES and ZipCrypto, and a self-extractor behind the
# same 4096-byte stand-in for the stub that fuzz_sfx_payload puts in front.
quiet "$tool" a -q -r "$raw/qb-deflate.zip" files
quiet "$tool" a -q -r -p "$password" "$raw/qb-aes.zip" files
quiet "$tool" a -q -r -l 0 -p "$password" --zipcrypto "$raw/qb-zipcrypto.zip" files
python3 -c '
import sys
stub = bytearray((i * 31) & 0xff for i in range(4096))
stub[:8] = b"\x7fELF\x02\x01\x01\x00"
open(sys.argv[1], "wb").write(stub)' "$work/stand-in"
quiet "$tool" sfx -q "$raw/qb-deflate.zip" "$work/plain.sfx" --stub "$work/stand-in" \
  --caption Seed --message "Seed message" --folder '%t/seed'
quiet "$tool" sfx -q "$raw/qb-aes.zip" "$work/password.sfx" --stub "$work/stand-in" --password "$password"
quiet "$tool" sfx -q "$raw/py-stored.zip" "$raw/qb-sfx.zip" --stub "$work/stand-in"

# The seeds, each with its target's option bytes.
python3 - "$out" "$raw" "$work" "$root/tests/fixtures/rar" <<'EOF'
import glob, os, struct, sys, zipfile
out, raw, work, rar_fixtures = sys.argv[1:]
archives = {os.path.basename(p)[:-4]: open(p, "rb").read() for p in sorted(glob.glob(f"{raw}/*.zip"))}

def seed(target, name, data):
    os.makedirs(f"{out}/{target}", exist_ok=True)
    open(f"{out}/{target}/{name}", "wb").write(data)

def split_seed(layout, parts):
    """fuzz_list's layout byte, the sizes of all parts but the last, the parts."""
    head = bytes([layout | (8 if len(parts) == 3 else 0)])
    return head + b"".join(struct.pack("<I", len(p)) for p in parts[:-1]) + b"".join(parts)

for name, data in archives.items():
    seed("list", name, b"\x00" + data)
    seed("extract", name, b"\x01" + data)
    seed("repair", name, data)
    seed("remove", name, b"\x01" + data)
# A few more option values and damaged copies where they matter.
seed("extract", "zip-deflate-flat-nopassword", b"\x02" + archives["zip-deflate"])
seed("remove", "zip-stored-first", b"\x00" + archives["zip-stored"])
seed("repair", "zip-deflate-truncated", archives["zip-deflate"][: len(archives["zip-deflate"]) * 2 // 3])
seed("repair", "7z-bzip2-no-end", archives["7z-bzip2"][:-22])

# Split sets: the disk set zip -s wrote, and byte splits cut from archives.
disks = [open(p, "rb").read() for p in sorted(glob.glob(f"{work}/split.z[0-9][0-9]"))] + [open(f"{work}/split.zip", "rb").read()]
if 2 <= len(disks) <= 3:
    seed("list", "disk-set", split_seed(1, disks))
whole = archives["zip-deflate"]
seed("list", "byte-split-2", split_seed(2, [whole[:700], whole[700:]]))
seed("list", "byte-split-3", split_seed(2, [whole[:300], whole[300:900], whole[900:]]))

# The raw Deflate64 stream of each entry 7-Zip compressed with it.
with zipfile.ZipFile(f"{raw}/7z-deflate64.zip") as z:
    for i, info in enumerate(z.infolist()):
        data = archives["7z-deflate64"]
        name_len, extra_len = struct.unpack("<HH", data[info.header_offset + 26: info.header_offset + 30])
        start = info.header_offset + 30 + name_len + extra_len
        stream = data[start: start + info.compress_size]
        if stream:
            for options in (0x00, 0x3f, 0x12):
                seed("deflate64", f"entry{i}-{options:02x}", bytes([options]) + stream)

# What WriteArchiveAs put behind the stand-in stub.
for name in ("plain", "password"):
    seed("sfx_payload", name, open(f"{work}/{name}.sfx", "rb").read()[4096:])

# RAR fixtures: single archives, and the multi-volume set as four volumes.
for path in sorted(glob.glob(f"{rar_fixtures}/*.rar")):
    base = os.path.basename(path)
    if ".part" in base:
        continue
    seed("unrar", base[:-4], b"\x60" + open(path, "rb").read())
volumes = [open(p, "rb").read() for p in sorted(glob.glob(f"{rar_fixtures}/*.part0[1-4].rar"))]
if len(volumes) == 4:
    seed("unrar", "multiarchive", bytes([0x60 | (3 << 2)]) + b"".join(struct.pack("<I", len(v)) for v in volumes[:-1]) + b"".join(volumes))
EOF
"$build/fuzz/fuzz_rar_seeds" "$out/unrar"
# The small seeds kept in the repository (the normal tests replay them too).
for kept in "$here"/seeds/*/; do
  cp "$kept"* "$out/$(basename "$kept")/"
done

rm -rf "$work" "$raw"
for target in "$out"/*/; do
  printf '%-12s %3d seeds %8d bytes\n' "$(basename "$target")" "$(ls "$target" | wc -l)" "$(cat "$target"/* | wc -c)"
done
