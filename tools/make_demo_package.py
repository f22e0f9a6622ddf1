#!/usr/bin/env python3
"""Builds the stand-ins for the two build-time inputs:

  assets/KivanoSamsung.wgt         a small Tizen TV web app (tools/demo-app/), author-signed and
                                   distributor-signed in the layout the installer re-signs
  assets/vd_tizen_dev_public2.crt  a stand-in for the distributor certificate authority

The keys under tools/demo-keys/ were made for this purpose only. They are demo keys, not secrets
of the product: anyone may read them, and nothing they sign is trusted by a real TV. They are
created on the first run and then reused, so the output is the same byte for byte on every run.

With --full-size it writes only KivanoSamsung.wgt: the same demo app grown to the real package's
size and shape (51 entries, about 2.4 MB: large scripts and a large style sheet that compress
well, pictures that do not, fonts), signed the same way. Benchmarks and the end-to-end install
use it; the build makes it, so it never enters the repository. Filler is drawn from SHAKE-256,
so it too is the same byte for byte on every run.

Usage: tools/make_demo_package.py [--full-size] [--out-dir DIR]   (default: assets/)
Needs python3-cryptography (Debian package).
"""

import argparse
import base64
import datetime
import hashlib
import pathlib
import struct
import zipfile
import zlib

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.x509.oid import NameOID

ROOT = pathlib.Path(__file__).resolve().parent.parent
APP_DIR = ROOT / "tools" / "demo-app"
KEY_DIR = ROOT / "tools" / "demo-keys"
FONT_DIR = ROOT / "assets" / "poster"

DSIG_NS = "http://www.w3.org/2000/09/xmldsig#"
EXC_C14N = "http://www.w3.org/2001/10/xml-exc-c14n#"
C14N11 = "http://www.w3.org/2006/12/xml-c14n11"
RSA_SHA512 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512"
SHA512 = "http://www.w3.org/2001/04/xmlenc#sha512"
PROPS_NS = "http://www.w3.org/2009/xmldsig-properties"
WIDGETS_DIGSIG = "http://www.w3.org/ns/widgets-digsig"


def utc(*fields):
    return datetime.datetime(*fields, tzinfo=datetime.timezone.utc)


# --- keys and certificates -----------------------------------------------------------------


def demo_key(name, bits):
    path = KEY_DIR / (name + ".key")
    if path.exists():
        return serialization.load_pem_private_key(path.read_bytes(), password=None)
    key = rsa.generate_private_key(public_exponent=65537, key_size=bits)
    KEY_DIR.mkdir(parents=True, exist_ok=True)
    path.write_bytes(key.private_bytes(serialization.Encoding.PEM,
                                       serialization.PrivateFormat.PKCS8,
                                       serialization.NoEncryption()))
    return key


def samsung_like_name(common_name):
    return x509.Name([
        x509.NameAttribute(NameOID.COUNTRY_NAME, "KR"),
        x509.NameAttribute(NameOID.STATE_OR_PROVINCE_NAME, "South Korea"),
        x509.NameAttribute(NameOID.LOCALITY_NAME, "Suwon"),
        x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Samsung Electronics Co., Ltd."),
        x509.NameAttribute(NameOID.ORGANIZATIONAL_UNIT_NAME, "VD"),
        x509.NameAttribute(NameOID.COMMON_NAME, common_name),
    ])


def plain_name(common_name):
    return x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Kivano demo"),
                      x509.NameAttribute(NameOID.COMMON_NAME, common_name)])


def serial_for(label):
    # 16 bytes, fixed per certificate, first bit clear so the INTEGER stays positive.
    return int.from_bytes(hashlib.sha256(label.encode()).digest()[:16], "big") >> 1


def certificate(subject, subject_key, issuer, issuer_key, label, not_before, not_after,
                digest, is_ca, extensions=()):
    builder = (x509.CertificateBuilder()
               .subject_name(subject)
               .issuer_name(issuer)
               .public_key(subject_key.public_key())
               .serial_number(serial_for(label))
               .not_valid_before(not_before)
               .not_valid_after(not_after)
               .add_extension(x509.BasicConstraints(ca=is_ca, path_length=None), critical=False))
    for extension in extensions:
        builder = builder.add_extension(extension, critical=False)
    return builder.sign(issuer_key, digest)


def make_certificates():
    root_key = demo_key("standin-root", 4096)
    ca_key = demo_key("standin-ca", 4096)
    distributor_key = demo_key("demo-distributor", 2048)
    author_ca_key = demo_key("demo-author-ca", 2048)
    author_key = demo_key("demo-author", 2048)

    root_name = samsung_like_name("VD DEVELOPER Public Root Class (Kivano stand-in)")
    root = certificate(root_name, root_key, root_name, root_key, "standin-root",
                       utc(2025, 6, 17, 10, 0, 0), utc(2035, 6, 16, 21, 0, 0),
                       hashes.SHA512(), True)
    ca_name = samsung_like_name("VD DEVELOPER Public CA Class (Kivano stand-in)")
    ca = certificate(ca_name, ca_key, root_name, root_key, "standin-ca",
                     utc(2025, 6, 17, 10, 20, 12), utc(2029, 6, 16, 21, 0, 0),
                     hashes.SHA512(), True)
    distributor_name = x509.Name([
        x509.NameAttribute(NameOID.COMMON_NAME, "TizenSDK"),
        x509.NameAttribute(NameOID.EMAIL_ADDRESS, "demo@kivano.example"),
    ])
    san = x509.SubjectAlternativeName([
        x509.UniformResourceIdentifier("URN:tizen:packageid="),
        x509.UniformResourceIdentifier("URN:tizen:deviceid=DEMO0DEVICE0DUID"),
    ])
    distributor = certificate(distributor_name, distributor_key, ca_name, ca_key,
                              "demo-distributor", utc(2026, 1, 1), utc(2027, 1, 1),
                              hashes.SHA256(), False, [san])
    author_ca_name = plain_name("Kivano demo Author CA (stand-in)")
    author_ca = certificate(author_ca_name, author_ca_key, author_ca_name, author_ca_key,
                            "demo-author-ca", utc(2025, 1, 1), utc(2035, 1, 1),
                            hashes.SHA512(), True)
    author = certificate(plain_name("Kivano demo author"), author_key, author_ca_name,
                         author_ca_key, "demo-author", utc(2025, 1, 1), utc(2035, 1, 1),
                         hashes.SHA512(), False)
    return {
        "root": root, "ca": ca, "author-ca": author_ca,
        "distributor": (distributor_key, [distributor, ca]),
        "author": (author_key, [author, author_ca]),
    }


def pem(cert):
    return cert.public_bytes(serialization.Encoding.PEM)


# --- package files ---------------------------------------------------------------------------


def png(width, height, pixel):
    """A truecolour PNG drawn by pixel(x, y) -> (r, g, b)."""
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))
                    for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def icon():
    # 512 x 423, the TV launcher's icon size: a light ring on a dark field.
    def pixel(x, y):
        d = ((x - 256) ** 2 + (y - 211) ** 2) ** 0.5
        return (244, 196, 48) if 120 <= d <= 160 else (16, 21, 31)
    return png(512, 423, pixel)


def app_files():
    files = {str(p.relative_to(APP_DIR)): p.read_bytes()
             for p in APP_DIR.rglob("*") if p.is_file()}
    files["assets/icon.png"] = icon()
    return files


# --- the full-size package -------------------------------------------------------------------


def noise(label, size):
    """Deterministic bytes that deflate cannot shrink."""
    return hashlib.shake_256(label.encode()).digest(size)


class Words:
    """A deterministic stream of choices, for filler text that compresses like real code."""

    def __init__(self, label):
        self.bytes = noise(label, 1 << 20)
        self.at = 0

    def pick(self, choices):
        if self.at + 2 > len(self.bytes):
            self.bytes = hashlib.shake_256(self.bytes[-32:]).digest(1 << 20)
            self.at = 0
        value = self.bytes[self.at] << 8 | self.bytes[self.at + 1]
        self.at += 2
        return choices[value % len(choices)]

    def number(self, limit):
        return self.pick(range(limit))


NAMES = ("subtitle", "line", "frame", "caption", "player", "remote", "focus", "stage", "socket",
         "session", "queue", "render", "layout", "timer", "buffer", "speaker", "colour", "scroll",
         "history", "overlay", "status", "channel", "network", "retry", "word", "translate")
VERBS = ("update", "render", "push", "pop", "measure", "apply", "resolve", "attach", "detach",
         "schedule", "format", "split", "merge", "observe", "notify", "restore")


def filler_script(label, size):
    """Plain JavaScript of about `size` bytes: many small functions over a small vocabulary."""
    w = Words(label)
    out = ["// %s: generated filler for the full-size demo package\n'use strict';\n" % label]
    total = len(out[0])
    while total < size:
        name = "%s%s%d" % (w.pick(VERBS), w.pick(NAMES).title(), w.number(400))
        a, b = w.pick(NAMES), w.pick(NAMES)
        body = ("function %s(%s, %sOptions) {\n"
                "  const %sList = %s.items.filter((item) => item.%s > %d);\n"
                "  if (!%sOptions || %sList.length === 0) {\n"
                "    return { %s: null, %s: %d };\n"
                "  }\n"
                "  return %sList.map((item, index) => ({ ...item, %s: index * %d, "
                "label: \"%s-%s\" }));\n"
                "}\n\n" % (name, a, b, a, a, w.pick(NAMES), w.number(1000), b, a, a, b,
                            w.number(100), a, w.pick(NAMES), w.number(64), w.pick(NAMES),
                            w.pick(NAMES)))
        out.append(body)
        total += len(body)
    return "".join(out).encode()


def filler_style(label, size):
    w = Words(label)
    out = []
    total = 0
    while total < size:
        rule = (".%s-%s-%d {\n  margin: %dpx %dpx;\n  color: #%06x;\n  font-size: %dpx;\n"
                "  transition: opacity %dms ease-in-out;\n}\n\n"
                % (w.pick(NAMES), w.pick(NAMES), w.number(300), w.number(48), w.number(48),
                   w.number(1 << 16) * 255, 12 + w.number(60), 50 * w.number(20)))
        out.append(rule)
        total += len(rule)
    return "".join(out).encode()


def noise_png(label, width, height):
    """A PNG of noise: its pixel data is stored, not compressed, so the file stays its size."""
    rows = b"".join(b"\x00" + noise("%s/%d" % (label, y), width * 3) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 0)) + chunk(b"IEND", b""))


def full_size_files():
    """The demo app grown to the real package's shape: 49 files before the two signatures."""
    files = app_files()
    files["css/style.css"] += filler_style("css/style.css", 300_000)
    for i, size in enumerate((420_000, 310_000, 260_000, 210_000, 160_000, 120_000, 90_000,
                              60_000, 40_000, 25_000, 15_000, 8_000)):
        path = "js/module%02d.js" % (i + 1)
        files[path] = filler_script(path, size)
    files["assets/wordmark.png"] = noise_png("assets/wordmark.png", 300, 100)
    files["assets/wordmark-light.png"] = noise_png("assets/wordmark-light.png", 300, 100)
    files["assets/qr.png"] = noise_png("assets/qr.png", 160, 160)
    files["assets/README.txt"] = (
        b"Kivano demo: a stand-in for the real app package, grown to its size and shape.\n")
    fonts = sorted(p for p in FONT_DIR.iterdir() if p.suffix == ".ttf")
    for font in fonts:
        files["assets/fonts/" + font.name] = font.read_bytes()
        files["assets/fonts/subtitle/" + font.name] = font.read_bytes()
    files["assets/fonts/OFL.txt"] = (FONT_DIR / "OFL.txt").read_bytes()
    files["assets/poster/kivano-mark.svg"] = (FONT_DIR / "kivano-mark.svg").read_bytes()
    for i in range(18):
        path = "assets/poster/picture%02d.png" % (i + 1)
        files[path] = noise_png(path, 112, 100 + 20 * i)
    return files


# --- widget signatures -----------------------------------------------------------------------


def b64(data):
    return base64.b64encode(data).decode()


def wrap76(text):
    return "\n".join(text[i:i + 76] for i in range(0, len(text), 76))


def properties_object(target, role):
    return ('<Object Id="prop"><SignatureProperties xmlns:dsp="%s">'
            '<SignatureProperty Id="profile" Target="#%s">'
            '<dsp:Profile URI="%s#profile"></dsp:Profile></SignatureProperty>'
            '<SignatureProperty Id="role" Target="#%s">'
            '<dsp:Role URI="%s#role-%s"></dsp:Role></SignatureProperty>'
            '<SignatureProperty Id="identifier" Target="#%s">'
            '<dsp:Identifier></dsp:Identifier></SignatureProperty>'
            '</SignatureProperties></Object>'
            % (PROPS_NS, target, WIDGETS_DIGSIG, target, WIDGETS_DIGSIG, role, target))


def reference(uri, digest, transforms=""):
    return ('<Reference URI="%s">\n%s<DigestMethod Algorithm="%s"></DigestMethod>\n'
            '<DigestValue>%s</DigestValue>\n</Reference>\n' % (uri, transforms, SHA512, wrap76(b64(digest))))


def signature_file(signature_id, role, files, key, chain):
    """One widget signature over `files` (path -> bytes) in the layout the installer edits."""
    prop = properties_object(signature_id, role)
    # Canonical XML 1.1 of the object: the inherited default namespace appears on its start tag.
    canonical_prop = prop.replace('<Object Id="prop">',
                                  '<Object xmlns="%s" Id="prop">' % DSIG_NS, 1)
    references = "".join(reference(path.replace("/", "%2F"), hashlib.sha512(files[path]).digest())
                         for path in sorted(files, key=lambda p: p.encode()))
    references += reference("#prop", hashlib.sha512(canonical_prop.encode()).digest(),
                            '<Transforms>\n<Transform Algorithm="%s"></Transform>\n'
                            '</Transforms>\n' % C14N11)
    signed_info = ('<SignedInfo>\n'
                   '<CanonicalizationMethod Algorithm="%s"></CanonicalizationMethod>\n'
                   '<SignatureMethod Algorithm="%s"></SignatureMethod>\n%s</SignedInfo>'
                   % (EXC_C14N, RSA_SHA512, references))
    # Exclusive canonicalization of the block only adds the namespace it inherits.
    canonical = signed_info.replace("<SignedInfo>", '<SignedInfo xmlns="%s">' % DSIG_NS, 1)
    value = key.sign(canonical.encode(), padding.PKCS1v15(), hashes.SHA512())
    certificates = "".join(
        "<X509Certificate>\n%s\n</X509Certificate>\n"
        % wrap76(b64(c.public_bytes(serialization.Encoding.DER))) for c in chain)
    return ('<Signature xmlns="%s" Id="%s">\n%s\n<SignatureValue>\n%s\n</SignatureValue>\n'
            '<KeyInfo>\n<X509Data>\n%s</X509Data>\n</KeyInfo>\n%s\n</Signature>'
            % (DSIG_NS, signature_id, signed_info, wrap76(b64(value)), certificates, prop)).encode()


def write_package(path, files):
    with zipfile.ZipFile(path, "w") as archive:
        for name in sorted(files, key=lambda p: p.encode()):
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0
            info.external_attr = 0
            archive.writestr(info, files[name], compresslevel=9)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out-dir", type=pathlib.Path, default=ROOT / "assets")
    parser.add_argument("--full-size", action="store_true",
                        help="write only KivanoSamsung.wgt, at the real package's size and shape")
    args = parser.parse_args()
    out_dir = args.out_dir

    certs = make_certificates()
    files = full_size_files() if args.full_size else app_files()
    author_key, author_chain = certs["author"]
    files["author-signature.xml"] = signature_file("AuthorSignature", "author", dict(files),
                                                   author_key, author_chain)
    distributor_key, distributor_chain = certs["distributor"]
    files["signature1.xml"] = signature_file("DistributorSignature", "distributor", dict(files),
                                             distributor_key, distributor_chain)

    out_dir.mkdir(parents=True, exist_ok=True)
    write_package(out_dir / "KivanoSamsung.wgt", files)
    if args.full_size:
        return
    (out_dir / "vd_tizen_dev_public2.crt").write_bytes(pem(certs["ca"]))
    # Trust anchors for checking the package's chains (xmlsec1 --trusted-pem); not embedded.
    if out_dir.resolve() == (ROOT / "assets").resolve():
        (KEY_DIR / "standin-root.crt").write_bytes(pem(certs["root"]))
        (KEY_DIR / "standin-ca.crt").write_bytes(pem(certs["ca"]))
        (KEY_DIR / "demo-author-ca.crt").write_bytes(pem(certs["author-ca"]))


if __name__ == "__main__":
    main()
