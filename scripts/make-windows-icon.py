#!/usr/bin/env python3
"""Packs logo-16.png ... logo-256.png (written by `ui_tests --gtest_filter=Icons.*` into
$VELLMORA_SCREENSHOT_DIR) into resources/windows/vellmora.ico, PNG-compressed entries."""
import struct
import sys
from pathlib import Path

SIZES = [16, 24, 32, 48, 64, 128, 256]


def main(folder: str, target: str) -> None:
    images = [(s, (Path(folder) / f"logo-{s}.png").read_bytes()) for s in SIZES]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, png in images:
        side = 0 if size == 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    Path(target).write_bytes(header + entries + data)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
