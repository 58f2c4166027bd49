#!/usr/bin/env python3
"""Writes the files of the side-by-side benchmark (bench/peers.sh) into a folder, each
from a fixed seed, so that every run and every machine opens the same bytes.

Usage: peers_files.py FOLDER [--big]
  ascii.txt   100,000,000 bytes: 1,956,885 lines of code-like words, about 51 bytes a
              line, 1 % of them 200 to 1000 characters; "needle" in varied case
  utf8.txt    100,000,000 bytes of lines that mix Cyrillic, CJK and Latin words
  mixed.txt   100,000,000 bytes of ASCII lines ending in CR LF or LF at random
  small.txt   1,024 bytes of code lines
  utf16.txt   50,000,002 bytes: the start of utf8.txt in UTF-16 LE with a byte-order mark
  line20.txt  20,000,000 bytes: one line of code-like ASCII words, no line break
  many/f01.txt ... many/f50.txt   50 small files
  many2000/f0001.txt ... many2000/f2000.txt   2,000 small files (the first 1,000 are
              the 1,000-file work)
  big.txt     (with --big) ascii.txt ten times over: 1,000,000,000 bytes
A file already there with the right size is kept."""
import os
import random
import sys

SIZE = 100_000_000
ASCII_LINES = 1_956_885
LONG_SHARE = 0.01
UTF16_SIZE = 50_000_002
LINE_SIZE = 20_000_000


def ascii_words(rng):
    stems = ["get", "set", "parse", "buffer", "index", "count", "value", "line", "text",
             "node", "next", "prev", "size", "data", "read", "write", "open", "close",
             "item", "list", "map", "key", "result", "error", "state", "offset", "cursor",
             "range", "token", "stream", "width", "limit", "update", "render", "match"]
    other = ["=", "+=", "==", "!=", "(", ")", "{", "}", ";", "->", "::", ",", "return",
             "if", "for", "while", "const", "auto", "int", "0", "1", "42", "0x1F", "&&"]
    words = []
    for _ in range(4000):
        a, b = rng.choice(stems), rng.choice(stems)
        style = rng.randrange(3)
        words.append(a + b.capitalize() if style == 0 else a + "_" + b if style == 1 else a)
    words += other * 60
    return [w.encode() for w in words]


def utf8_words(rng):
    cyrillic = ["привет", "строка", "значение", "файл", "редактор", "поиск", "текст",
                "окно", "память", "ключ", "игла", "список", "данные", "Москва", "ЗАПИСЬ"]
    cjk = ["文本", "编辑器", "文件", "搜索", "行", "内存", "日本語", "テキスト", "検索",
           "ファイル", "한국어", "편집기"]
    latin = ["alpha", "beta", "gamma", "value", "buffer", "needle", "Straße", "café",
             "naïve", "count", "line"]
    return [w.encode() for w in cyrillic * 4 + cjk * 3 + latin * 3]


def pool_of(rng, words, length=4_000_000):
    """A long run of words with the offsets where each word starts."""
    out, starts, size = [], [], 0
    while size < length:
        w = rng.choice(words)
        starts.append(size)
        out.append(w)
        size += len(w) + 1
    return b" ".join(out) + b" ", starts


def cut(pool, start, length):
    """length bytes of the pool from start, never ending inside a UTF-8 character."""
    end = min(start + length, len(pool) - 1)
    while end > start and (pool[end] & 0xC0) == 0x80:
        end -= 1
    return pool[start:end]


def needle(rng):
    return "".join(c.upper() if rng.random() < 0.3 else c for c in "needle").encode()


def lengths_to(rng, count, total):
    """count line lengths, 1 % of them 200..1000, the rest short, adding up to total."""
    lengths = [rng.randint(200, 1000) if rng.random() < LONG_SHARE else rng.randint(16, 72)
               for _ in range(count)]
    diff = total - sum(lengths)
    step = 1 if diff > 0 else -1
    i = 0
    while diff != 0:
        if 16 < lengths[i] < 72:
            lengths[i] += step
            diff -= step
        i = (i + 1) % count
    return lengths


def write_lines(path, rng, words, line_count, ending_of):
    pool, starts = pool_of(rng, words)
    endings = [ending_of(rng) for _ in range(line_count)]
    lengths = lengths_to(rng, line_count, SIZE - sum(len(e) for e in endings))
    with open(path + ".part", "wb") as f:
        for length, ending in zip(lengths, endings):
            indent = b" " * min(rng.randrange(0, 13, 4), length)
            body = indent + cut(pool, rng.choice(starts), length - len(indent))
            if rng.random() < 0.005 and len(body) >= len(indent) + 6:
                body = indent + needle(rng) + body[len(indent) + 6:]
            # the pool ends lines at characters, so pad to the planned length
            f.write(body + b"x" * (length - len(body)) + ending)
    os.replace(path + ".part", path)


def write_utf8(path, rng):
    """Lines of mixed scripts until SIZE bytes, the last one cut to fit."""
    pool, starts = pool_of(rng, utf8_words(rng))
    size = 0
    with open(path + ".part", "wb") as f:
        while size < SIZE:
            length = rng.randint(200, 1000) if rng.random() < LONG_SHARE else rng.randint(16, 90)
            line = cut(pool, rng.choice(starts), min(length, SIZE - size - 1)) + b"\n"
            line = line if size + len(line) <= SIZE else b"\n"
            f.write(line)
            size += len(line)
    os.replace(path + ".part", path)


def write_utf16(path, utf8_path):
    """The first 25,000,000 UTF-16 units of the UTF-8 file, behind a byte-order mark."""
    with open(utf8_path, "rb") as f:
        text = f.read().decode("utf-8", errors="ignore")
    units = text.encode("utf-16-le")[:UTF16_SIZE - 2]
    if len(units) >= 2 and 0xD8 <= units[-1] <= 0xDB:  # no lone high surrogate at the end
        units = units[:-2] + b"\n\x00"
    with open(path + ".part", "wb") as f:
        f.write(b"\xff\xfe" + units)
    os.replace(path + ".part", path)


def write_line(path, rng):
    """Code-like ASCII words separated by blanks, LINE_SIZE bytes, no line break."""
    pool, starts = pool_of(rng, ascii_words(rng))
    parts = []
    size = 0
    while size < LINE_SIZE:
        piece = cut(pool, rng.choice(starts), min(rng.randint(16, 90), LINE_SIZE - size)) + b" "
        piece = piece[:LINE_SIZE - size]
        parts.append(piece)
        size += len(piece)
    with open(path + ".part", "wb") as f:
        f.write(b"".join(parts).replace(b"\n", b" "))
    os.replace(path + ".part", path)


def ready(path, size):
    return os.path.exists(path) and os.path.getsize(path) == size


def main():
    folder = sys.argv[1]
    big = "--big" in sys.argv[2:]
    os.makedirs(os.path.join(folder, "many"), exist_ok=True)
    ascii_path = os.path.join(folder, "ascii.txt")
    if not ready(ascii_path, SIZE):
        rng = random.Random(1)
        write_lines(ascii_path, rng, ascii_words(rng), ASCII_LINES, lambda r: b"\n")
    mixed_path = os.path.join(folder, "mixed.txt")
    if not ready(mixed_path, SIZE):
        rng = random.Random(2)
        # fewer lines than the ASCII file: its CRs take their room
        write_lines(mixed_path, rng, ascii_words(rng), ASCII_LINES * 50 // 51,
                    lambda r: b"\r\n" if r.random() < 0.5 else b"\n")
    utf8_path = os.path.join(folder, "utf8.txt")
    if not ready(utf8_path, SIZE):
        write_utf8(utf8_path, random.Random(3))
    utf16_path = os.path.join(folder, "utf16.txt")
    if not ready(utf16_path, UTF16_SIZE):
        write_utf16(utf16_path, utf8_path)
    line_path = os.path.join(folder, "line20.txt")
    if not ready(line_path, LINE_SIZE):
        write_line(line_path, random.Random(5))
    small = os.path.join(folder, "small.txt")
    if not ready(small, 1024):
        rng = random.Random(4)
        text = b"".join(b"    value_" + str(i).encode() + b" = count(" + str(rng.randrange(999)).encode() + b");\n"
                        for i in range(60))
        with open(small, "wb") as f:
            f.write(text[:1023] + b"\n")
    for i in range(1, 51):
        with open(os.path.join(folder, "many", "f%02d.txt" % i), "wb") as f:
            f.write(b"file %02d\nsecond line\n" % i)
    os.makedirs(os.path.join(folder, "many2000"), exist_ok=True)
    for i in range(1, 2001):
        name = os.path.join(folder, "many2000", "f%04d.txt" % i)
        if not os.path.exists(name):
            with open(name, "wb") as f:
                f.write(b"file %04d\nsecond line\n" % i)
    big_path = os.path.join(folder, "big.txt")
    if big and not ready(big_path, SIZE * 10):
        with open(ascii_path, "rb") as src:
            data = src.read()
        with open(big_path + ".part", "wb") as f:
            for _ in range(10):
                f.write(data)
        os.replace(big_path + ".part", big_path)


if __name__ == "__main__":
    main()
