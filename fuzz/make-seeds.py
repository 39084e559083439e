#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target from the byte vectors its unit tests hold.

Usage: make-seeds.py MANIFEST OUTDIR

MANIFEST is the fuzz-targets.tsv that fuzz/CMakeLists.txt writes: one line per target
with its name, program, wrap mode, match expression and the test sources (separated by
"|"). From each source the script takes every C++ string literal (adjacent literals
joined, escapes decoded, raw literals included) and every bytes({...}) list of numbers
and character literals, and writes each vector, framed by the target's wrap mode, to
OUTDIR/<target>/seed-<hash>. Nothing is committed: the corpus follows the tests.

Wrap modes (how a vector becomes an input of the target):
  raw           the vector as it is
  devicepacket  a terminal reply: 76-byte header (code 0x01, length) and the vector as payload
  pelzo         the vector as a datagram, and as the payload of every packet type a terminal
                sends, each behind the one-byte sender choice of fuzz_pelzo_session
  pelzo-body    the vector behind the one-byte message choice of fuzz_pelzo_messages
  websocket     the vector as the payload of a masked client frame of each opcode, behind
                the bound choice of fuzz_websocket
  http-request  the vector as a request, and as the body of a POST and of a multipart POST,
                behind the choices of fuzz_http_request (both builds)
  http-connection  as http-request, and as frames after a WebSocket upgrade, behind the
                choice of fuzz_http_connection
  multipart     the vector behind the choice and boundary line of fuzz_multipart
  json          vectors that look like JSON texts
  murlo         the vector as a received stream, and as the body of a frame of every command,
                behind the piece-size choice of fuzz_murlo_frames
  tar           a ustar archive (GNU tar's layout, written by Python's tarfile) holding the
                vector as the member "index" and, with a valid trailer, as a container member
  container     the vector as a member, and with a valid container trailer behind it, behind
                the url length of fuzz_container_trailer
"""

import hashlib
import io
import os
import re
import struct
import sys
import tarfile

SIMPLE_ESCAPES = {
    "n": 10, "t": 9, "r": 13, "0": 0, "a": 7, "b": 8, "f": 12, "v": 11,
    "\\": 92, "'": 39, '"': 34, "?": 63,
}


def decode_escapes(body):
    """Decodes the inside of a narrow C++ literal into bytes (UTF-8 for the rest)."""
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("utf-8")
            i += 1
            continue
        i += 1
        e = body[i]
        if e == "x":
            j = i + 1
            while j < len(body) and body[j] in "0123456789abcdefABCDEF":
                j += 1
            out.append(int(body[i + 1:j], 16) & 0xFF)
            i = j
        elif e in "01234567":
            j = i
            while j < len(body) and j < i + 3 and body[j] in "01234567":
                j += 1
            out.append(int(body[i:j], 8) & 0xFF)
            i = j
        elif e == "u" or e == "U":
            n = 4 if e == "u" else 8
            out += chr(int(body[i + 1:i + 1 + n], 16)).encode("utf-8")
            i += 1 + n
        else:
            out.append(SIMPLE_ESCAPES.get(e, ord(e)))
            i += 1
    return bytes(out)


def strip_comments(text):
    """Blanks out comments, keeping literals (and positions) intact."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            if end < 0:
                out.append(c)
                i += 1
                continue
            end += len(m.group(1)) + 2
            out.append(text[i:end])
            i = end
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


LITERAL = re.compile(r'(?:\b(?:u8)?R"([^(\s]*)\((.*?)\)\1")|(?:(?<![\w\'])"((?:[^"\\\n]|\\.)*)")', re.S)
BETWEEN = re.compile(r"^\s*$")


def string_vectors(text):
    """Every string literal, adjacent ones joined as the compiler does."""
    vectors = []
    pending = None
    last_end = None
    for m in LITERAL.finditer(text):
        if m.group(2) is not None:
            value = m.group(2).encode("utf-8")
        else:
            value = decode_escapes(m.group(3))
        if pending is not None and BETWEEN.match(text[last_end:m.start()]):
            pending += value
        else:
            if pending is not None:
                vectors.append(pending)
            pending = value
        last_end = m.end()
    if pending is not None:
        vectors.append(pending)
    return vectors


BYTES_LIST = re.compile(r"\bbytes\(\s*\{([^}]*)\}\s*\)")
CHAR = re.compile(r"'((?:[^'\\]|\\.)+)'")


def list_vectors(text):
    """Every bytes({...}) list of numbers and character literals."""
    vectors = []
    for m in BYTES_LIST.finditer(text):
        out = bytearray()
        ok = True
        for item in m.group(1).split(","):
            item = item.strip()
            if not item:
                continue
            c = CHAR.fullmatch(item)
            try:
                out.append((decode_escapes(c.group(1))[0] if c else int(item, 0)) & 0xFF)
            except (ValueError, IndexError):
                ok = False
                break
        if ok and out:
            vectors.append(bytes(out))
    return vectors


HEX = re.compile(rb"^(?:[0-9a-fA-F]{2}){2,}$")


def vectors_of(path):
    with open(path, encoding="utf-8") as f:
        text = strip_comments(f.read())
    vectors = string_vectors(text) + list_vectors(text)
    # Tests that write bytes as hexadecimal text: the bytes too.
    return vectors + [bytes.fromhex(v.decode()) for v in vectors if HEX.match(v)]


# --- wrap modes --------------------------------------------------------------------------


def devicepacket(v):
    v = v[:0xFFFF]
    header = b"\x76\x69\x01\x01\x00\x01" + struct.pack(">H", len(v)) + bytes(68)
    return [header + v]


def pelzo_header(ptype, payload, flags=0):
    n = min(len(payload), 0x7FFF)
    return bytes([ptype | flags, n >> 8, n & 0xFF]) + payload[:n]


def pelzo(v):
    # fuzz_pelzo_session reads datagrams as [sender][length, 2 bytes][bytes].
    def record(sender, datagram):
        return bytes([sender]) + struct.pack("<H", len(datagram)) + datagram

    out = [record(0, v)]
    for ptype, flags in ((4, 0), (4, 0x20), (8, 0), (11, 0), (15, 0), (16, 0)):
        for sender in (0, 1, 2):
            out.append(record(sender, pelzo_header(ptype, v, flags)))
    # A login round: challenge, then the verdict, from the capture terminal.
    out.append(record(0, pelzo_header(16, v)) + record(0, pelzo_header(15, v)))
    return out


def pelzo_body(v):
    return [bytes([k]) + v for k in range(4)]


def ws_frame(opcode, payload, fin=True):
    mask = b"\x11\x22\x33\x44"
    head = bytes([(0x80 if fin else 0) | opcode])
    n = len(payload)
    if n < 126:
        head += bytes([0x80 | n])
    elif n < 65536:
        head += bytes([0x80 | 126]) + struct.pack(">H", n)
    else:
        head += bytes([0x80 | 127]) + struct.pack(">Q", n)
    return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


def frames(v):
    out = [v]
    for opcode in (1, 2, 9, 10, 8):
        out.append(ws_frame(opcode, v))
    out.append(ws_frame(1, v, fin=False) + ws_frame(0, v))
    return out


def websocket(v):
    return [b"\x14" + f for f in frames(v)]


def http(v):
    out = [v]
    body = v
    out.append(b"POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
    mp = (b"--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a\"\r\n\r\n" + body +
          b"\r\n--b--\r\n")
    out.append(b"POST /up HTTP/1.1\r\nHost: h\r\nContent-Type: multipart/form-data; boundary=b\r\n"
               b"Content-Length: %d\r\n\r\n" % len(mp) + mp)
    return out


def http_request(v):
    # Manager's build read whole, then the SDK's in pieces of 8 bytes.
    return [p + r for r in http(v) for p in (b"\x00\x40", b"\x87\x40")]


UPGRADE = b"GET /ws HTTP/1.1\r\nHost: h\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n\r\n"


def http_connection(v):
    out = [p + r for r in http(v) for p in (b"\x3f", b"\xc7")]
    if len(v) < 256:
        out += [b"\x3f" + UPGRADE + f for f in frames(v)]
    return out


def multipart(v):
    # fuzz_multipart reads the boundary up to the first line end, then the body.
    bodies = [b"b\n" + v]
    m = re.search(rb"boundary=([^\r\n;\"]+)", v)
    if m:
        bodies.append(m.group(1) + b"\n" + v)
        i = v.find(b"\r\n\r\n")
        if i >= 0:
            bodies.append(m.group(1) + b"\n" + v[i + 4:])
    return [p + b for b in bodies for p in (b"\x3f", b"\x83")]


def json(v):
    s = v.strip()
    return [v] if s[:1] in (b"{", b"[") else []


MURLO_COMMANDS = (101, 1001, 1002, 1003, 1004, 2001, 2002, 3001, 3002, 3003, 3005, 3006)


def murlo(v):
    frames = [struct.pack("<III", len(v), c, 1) + v for c in MURLO_COMMANDS]
    return [b"\xff" + v] + [b"\x07" + f for f in frames] + [b"\x00" + b"".join(frames[:4])]


def with_trailer(v):
    # runner = v, payload = v, and a trailer of the oldest version taken.
    return v + v + b"\x00\x00\x00\x00" + struct.pack("<II", len(v), len(v)) + b"\x02\x04\x05\x05"


def tar(v):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.USTAR_FORMAT) as archive:
        for name, data in (("index", v), ("kub-container-x", with_trailer(v)), ("plain.bin", v)):
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mtime = 0
            archive.addfile(info, io.BytesIO(data))
    return [out.getvalue()]


def container(v):
    return [b"\x20" + v, b"\x20" + with_trailer(v)]


WRAPS = {
    "raw": lambda v: [v],
    "devicepacket": devicepacket,
    "pelzo": pelzo,
    "pelzo-body": pelzo_body,
    "websocket": websocket,
    "http-request": http_request,
    "http-connection": http_connection,
    "multipart": multipart,
    "json": json,
    "murlo": murlo,
    "tar": tar,
    "container": container,
}


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    manifest, outdir = sys.argv[1], sys.argv[2]
    total = 0
    with open(manifest, encoding="utf-8") as f:
        lines = [l.rstrip("\n").split("\t") for l in f if l.strip()]
    for name, _program, wrap, match, sources in lines:
        if wrap not in WRAPS:
            sys.exit("make-seeds: %s: unknown wrap mode %s" % (name, wrap))
        pattern = re.compile(match.encode("utf-8"), re.S) if match else None
        target_dir = os.path.join(outdir, name)
        os.makedirs(target_dir, exist_ok=True)
        for old in os.listdir(target_dir):
            os.remove(os.path.join(target_dir, old))
        seen = set()
        for source in filter(None, sources.split("|")):
            for vector in vectors_of(source):
                if pattern and not pattern.search(vector):
                    continue
                for seed in WRAPS[wrap](vector):
                    digest = hashlib.sha1(seed).hexdigest()
                    if digest in seen:
                        continue
                    seen.add(digest)
                    with open(os.path.join(target_dir, "seed-" + digest[:16]), "wb") as out:
                        out.write(seed)
        if not seen:
            sys.exit("make-seeds: %s: no seed found in %s" % (name, sources))
        print("make-seeds: %-24s %5d seeds" % (name, len(seen)))
        total += len(seen)
    print("make-seeds: %d seeds in %s" % (total, outdir))


if __name__ == "__main__":
    main()
