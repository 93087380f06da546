# Prints, as one JSON array, links made from tricky pieces together with what Python's own URL
# parsing says about them: whether each is the open link of client "com.vexlo.corvia" on
# "halcyra.app", and the handoff code it carries (null for none). Decoding is strict: a "%" that
# does not start an escape, or bytes that are not UTF-8, make a value undecodable.
import json
import random
import re
from urllib.parse import unquote, urlsplit

WEB_HOST = "halcyra.app"
CLIENT_ID = "com.vexlo.corvia"
BAD_ESCAPE = re.compile(r"%(?![0-9A-Fa-f]{2})")


def strict(text):
    if BAD_ESCAPE.search(text):
        return None
    try:
        return unquote(text, errors="strict")
    except UnicodeDecodeError:
        return None


def pieces(item):
    # Split at the first "=", empty pieces dropped, as the link's own rule reads items.
    item = item.lstrip("=")
    name, sep, value = item.partition("=")
    return [name, value] if sep and value else [name]


def is_own(url):
    try:
        parts = urlsplit(url)
        host = parts.hostname
    except ValueError:
        return False
    if parts.scheme != "https" or host != WEB_HOST:
        return False
    path = strict(parts.path)
    return path in ("/open/" + CLIENT_ID, "/open/" + CLIENT_ID + "/")


def code(url):
    try:
        parts = urlsplit(url)
    except ValueError:
        return None
    found = None
    if "#" in url:
        for item in [i for i in parts.fragment.split("&") if i]:
            split = pieces(item)
            if len(split) == 2 and split[0] == "code":
                found = strict(split[1])
                if found is not None:
                    break
    if found is None and "?" in url.split("#", 1)[0]:
        for item in parts.query.split("&"):
            name, sep, value = item.partition("=")
            if strict(name) != "code":
                continue
            found = strict(value) if sep else None
            break
    return found or None


SCHEMES = ["https://", "HTTPS://", "hTTps://", "http://", "com.vexlo.corvia://", "ftp://", "https:", "https:///"]
HOSTS = ["halcyra.app", "HALCYRA.APP", "Halcyra.app", "halcyra.app:443", "ada:pw@halcyra.app:8443",
         "halcyra.app@evil.example", "evil.example@halcyra.app", "xhalcyra.app", "halcyra.app.", "halcyra.ap", ""]
PATHS = ["/open/com.vexlo.corvia", "/open/com.vexlo.corvia/", "/open/com.vexlo.corvia//", "/Open/com.vexlo.corvia",
         "/open/COM.vexlo.corvia", "/open%2Fcom.vexlo.corvia", "/open%2fcom.vexlo.corvia/", "/open/com%2Evexlo.corvia",
         "/open/com.vexlo.corvia%2F", "/open/com.vexlo.corvia%zz", "/open/com.vexlo.corvia%C3", "/open/", "",
         "/open/com.vexlo.corvia.app", "/%6Fpen/com.vexlo.corvia", "/open/com.vexlo.corvia%20"]
ITEMS = ["code=abc", "code=", "code", "=code=x", "==code=y", "code==z", "code=%zz", "code=%4", "code=%C3%A9",
         "code=%C3", "code=a+b", "code=%2B", "Code=up", "%63ode=enc", "code=%e2%82%ac", "x=1", "code=a%26b",
         "", "code=\u00e9", "code=\U0001F600", "code=%F0%9F%98%80", "code=%ED%A0%80", "code=%C0%AF", "code=a=b",
         "code=%00"]


def items(rng):
    return "&".join(rng.choice(ITEMS) for _ in range(rng.randint(0, 3)))


def links():
    rng = random.Random(61)
    made = []
    for _ in range(600):
        url = rng.choice(SCHEMES) + rng.choice(HOSTS) + rng.choice(PATHS)
        if rng.random() < 0.6:
            url += "?" + items(rng)
        if rng.random() < 0.6:
            url += "#" + items(rng)
        made.append(url)
    return made


print(json.dumps([[url, is_own(url), code(url)] for url in links()], ensure_ascii=False, indent=0))
