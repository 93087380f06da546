#!/usr/bin/env bash
# Remakes the signed-feed fixtures from feed.xml with OpenSSL's command line alone, so the
# tests judge our verifier against signatures it did not make. Run it in this folder; the
# keys are made once and kept (delete them to start afresh).
set -euo pipefail
cd "$(dirname "$0")"

[ -f signing-key.pem ] || openssl genpkey -algorithm ed25519 -out signing-key.pem
[ -f other-key.pem ] || openssl genpkey -algorithm ed25519 -out other-key.pem
# The raw 32-byte public key is the tail of its DER SubjectPublicKeyInfo.
for key in signing-key other-key; do
  openssl pkey -in $key.pem -pubout -outform DER | tail -c 32 | base64 -w0 > $key.pub
done

signature() { # file -> Base64 signature of its bytes
  openssl pkeyutl -sign -inkey signing-key.pem -rawin -in "$1" | base64 -w0
}
marker='<!-- corvia-update-sign:'

# valid: the feed and one comment.
{ cat feed.xml; printf '%s\ned25519-sig: %s\n-->\n' "$marker" "$(signature feed.xml)"; } > signed-valid.xml

# One byte of the signed part changed after signing (build 240 -> 241).
sed '0,/<corvia:build>240</s//<corvia:build>241</' signed-valid.xml > signed-byte-changed.xml

# Signed again: the second comment signs the feed with the first comment, which it covers.
{ cat signed-valid.xml; printf '%s\ned25519-sig: %s\n-->\n' "$marker" "$(signature signed-valid.xml)"; } \
  > signed-twice.xml
# The first comment is right but the last one repeats it, so the last (which counts) is wrong.
{ cat signed-valid.xml; printf '%s\ned25519-sig: %s\n-->\n' "$marker" "$(signature feed.xml)"; } \
  > signed-twice-last-wrong.xml

# The comment's lines after the marker end in CR LF.
{ cat feed.xml; printf '%s\ned25519-sig: %s\r\n-->\r\n' "$marker" "$(signature feed.xml)"; } > signed-crlf.xml

# Spaces and tabs around the signature value.
{ cat feed.xml; printf '%s\n\ned25519-sig:  \t%s \t \n-->\n' "$marker" "$(signature feed.xml)"; } \
  > signed-blanks.xml

# A comment with the marker but no signature line.
{ cat feed.xml; printf '%s\nsignature: %s\n-->\n' "$marker" "$(signature feed.xml)"; } > signed-no-field.xml

# Cut inside the signature value; the comment is closed so the file stays well-formed.
{ cat feed.xml; printf '%s\ned25519-sig: %s\n-->\n' "$marker" "$(signature feed.xml | cut -c1-40)"; } \
  > signed-truncated.xml

# The marker in the wrong case is no marker.
{ cat feed.xml; printf '<!-- CORVIA-update-sign:\ned25519-sig: %s\n-->\n' "$(signature feed.xml)"; } \
  > signed-no-marker.xml
