"""A second opinion on signed feeds, written apart from the C++ verifier with Python's
cryptography package. Reads lines "<feed file>\t<public key Base64>" on standard input and
answers one line each: "valid <SHA-256 of the signed part>" or "invalid"."""
import base64
import binascii
import hashlib
import sys

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey

MARKER = b"<!-- corvia-update-sign:\n"
FIELD = "ed25519-sig:"


def strict_base64(text):
    try:
        return base64.b64decode(text.encode("ascii"), validate=True)
    except (binascii.Error, UnicodeEncodeError):
        return None


def signed_part(feed, key_text):
    at = feed.rfind(MARKER)
    if at < 0:
        return None
    key = strict_base64(key_text)
    if key is None:
        return None
    try:
        public_key = Ed25519PublicKey.from_public_bytes(key)
    except ValueError:
        return None
    signed, trailer = feed[:at], feed[at + len(MARKER):]
    try:
        text = trailer.decode("utf-8")
    except UnicodeDecodeError:
        return None
    line = next((l for l in text.split("\n") if l and l.startswith(FIELD)), None)
    if line is None:
        return None
    signature = strict_base64(line[len(FIELD):].strip(" \t"))
    if signature is None:
        return None
    try:
        public_key.verify(signature, signed)
    except InvalidSignature:
        return None
    return signed


for request in sys.stdin.read().splitlines():
    path, key_text = request.split("\t", 1)
    with open(path, "rb") as feed_file:
        part = signed_part(feed_file.read(), key_text)
    print("invalid" if part is None else "valid " + hashlib.sha256(part).hexdigest(), flush=True)
