#!/usr/bin/python3
"""The Debian package as a user gets it: built with CPack from the build tree,
its control data and file list checked, unpacked with dpkg-deb -x into a
scratch folder (never installed), and each of its windowed programs started
from another folder on the simulated camera, under a private X server.

Each program takes the automatic update check at start from a local update
server (the built-in https address, resolved to 127.0.0.1 and trusted through
a private mount namespace's /etc/hosts and certificate folder): the question
box is answered Yes, the progress dialog must show the logo of the package's
"Movie1" file, only the entries newer than the package's "PRODUCT_VER" are
fetched (the viewers' built-in versions are older, so a program that missed
the file fetches more), and the verified package is handed to the installer,
which the sim backend records in place of running it.

Every wait lasts as long as the test's own time-out allows
(MORVU_TEST_TIMEOUT, in seconds, from the test's TIMEOUT property).

Usage: test_package.py BUILD_DIR SOURCE_URL SHOT_DIR(optional, may be "")
"""
import glob
import gzip
import hashlib
import http.server
import json
import os
import re
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

BUILD = os.path.abspath(sys.argv[1])
SOURCE_URL = sys.argv[2]
SHOT_DIR = sys.argv[3] if len(sys.argv) > 3 else ""

PROGRAMS = [
    # program, application name (title of its boxes and dialog), own version,
    # updater folder
    ("MorvuGravikTool", "Morvu Gravik Tool", "01.04.000", "MorvuGravikTool"),
    ("MorvuUSBViewer", "Morvu USB Viewer", "01.00.004", "MorvuGravikTool"),
    ("MorvuWiFiViewer", "Morvu WiFi Viewer", "01.00.003", "TRALVEXGravikTool"),
]
LOGO_ORANGE = "#E07A20"
# What the programs load at run time, which no linked library brings in:
# alsa-lib's plugins, which carry the viewers' sound to the sound server.
RUN_TIME_DEPENDS = ["libasound2-plugins"]
# Built with Debian's hardening flags (not so under the sanitizers).
HARDENED = os.environ.get("MORVU_PACKAGE_HARDENED") == "1"
TEST_TIMEOUT = float(os.environ.get("MORVU_TEST_TIMEOUT", "0")) or None
STARTED = time.monotonic()
failures = []


def remaining():
    """Seconds left of the test's own time-out (None: no time-out given)."""
    if TEST_TIMEOUT is None:
        return None
    return max(1.0, STARTED + TEST_TIMEOUT - time.monotonic())


def in_time():
    return TEST_TIMEOUT is None or time.monotonic() < STARTED + TEST_TIMEOUT


def check(condition, text):
    print(("ok   " if condition else "FAIL ") + text, flush=True)
    if not condition:
        failures.append(text)
    return condition


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, timeout=remaining(),
                          **kwargs).stdout


def in_private_mounts():
    """Re-runs this script in a mount namespace of its own whose mounts
    reach no other namespace; False when that cannot be had here."""
    if os.environ.get("MORVU_PACKAGE_PRIVATE_MOUNTS"):
        return True
    if not os.environ.get("MORVU_TEST_NS"):
        return False  # not inside the test's own namespaces: the machine's files stay untouched
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"], capture_output=True)
    if probe.returncode != 0:
        return False
    env = dict(os.environ, MORVU_PACKAGE_PRIVATE_MOUNTS="1")
    code = subprocess.run(["unshare", "--mount", "--propagation", "private", sys.executable] + sys.argv,
                          env=env).returncode
    sys.exit(code)


# ---------------------------------------------------------------------------
# The package.

def build_package(scratch):
    out = os.path.join(scratch, "pkg")
    run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out])
    debs = glob.glob(os.path.join(out, "*.deb"))
    check(len(debs) == 1, "cpack made one .deb: %s" % [os.path.basename(d) for d in debs])
    return debs[0]


def check_package(deb):
    fields = {key: run(["dpkg-deb", "-f", deb, key]).strip() for key in ("Package", "Version", "Depends")}
    print("     %s %s" % (fields["Package"], fields["Version"]))
    print("     Depends: %s" % fields["Depends"])
    depends = fields["Depends"]
    # libyuv0 and libturbojpeg0: the USB viewer's picture path converts, decodes and scales with them.
    for library in ("libc6", "libqt5widgets5", "libqt5network5", "libavcodec59", "libstdc++6", "libyuv0",
                    "libturbojpeg0"):
        check(re.search(r"\b%s\b" % re.escape(library), depends) is not None,
              "the dependencies, taken from the linked libraries, name %s" % library)
    check("pemrol" not in depends, "pemrol is the package's own, no dependency")
    for package in RUN_TIME_DEPENDS:
        check(re.search(r"(^|, )%s($|[ ,])" % re.escape(package), depends) is not None,
              "the dependencies name %s, loaded at run time" % package)

    listing = run(["dpkg-deb", "-c", deb])
    names = set(re.findall(r"\./(\S+)", listing))
    expected = ["usr/bin/MorvuGravikTool", "usr/bin/MorvuUSBViewer", "usr/bin/MorvuWiFiViewer",
                "usr/libexec/morvu/Tarnex", "usr/lib/morvu/libpemrol.so.3", "usr/share/morvu/Movie1",
                "usr/share/morvu/setting.ini"]
    for program, _, _, _ in PROGRAMS:
        expected += ["usr/share/applications/%s.desktop" % program,
                     "usr/share/icons/hicolor/32x32/apps/%s.png" % program,
                     "usr/share/man/man1/%s.1.gz" % program]
    expected += ["usr/share/doc/morvu/copyright", "usr/share/doc/morvu/changelog.gz"]
    for name in expected:
        check(name in names, "the package holds /" + name)
    return fields["Version"]


def check_unpacked(deb, root, version, scratch):
    """What Debian asks of the files: no maintainer scripts (pemrol is in a
    private folder, no ldconfig), a machine-readable copyright file, the
    changelog and manual pages compressed without name or time, stripped
    and hardened binaries, and desktop entries a Japanese desktop can name and find."""
    control = os.path.join(scratch, "control")
    run(["dpkg-deb", "-e", deb, control])
    scripts = sorted(set(os.listdir(control)) & {"preinst", "postinst", "prerm", "postrm", "triggers"})
    check(not scripts, "no maintainer scripts: %s" % scripts)

    doc = os.path.join(root, "usr/share/doc/morvu")
    with open(os.path.join(doc, "copyright")) as copyright_file:
        text = copyright_file.read()
    check(text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
          and re.search(r"^Files: \*$", text, re.M) and re.search(r"^License: \S", text, re.M),
          "the copyright file is machine-readable, one paragraph for all files")
    compressed = [os.path.join(doc, "changelog.gz")] + [
        os.path.join(root, "usr/share/man/man1/%s.1.gz" % program) for program, _, _, _ in PROGRAMS]
    for path in compressed:
        with open(path, "rb") as raw:
            header = raw.read(10)
        # gzip -9n: no time stamp (bytes 4-7), no name (flag 8), best compression (2).
        check(header[:3] == b"\x1f\x8b\x08" and header[3] & 0x08 == 0 and header[4:8] == b"\0\0\0\0"
              and header[8] == 2, "%s is compressed with gzip -9n" % os.path.relpath(path, root))
    with gzip.open(compressed[0], "rt") as changelog:
        first = changelog.readline()
    check(first.startswith("morvu (%s) " % version), "the changelog begins with this release: %s" % first.strip())
    for program, _, _, _ in PROGRAMS:
        with gzip.open(os.path.join(root, "usr/share/man/man1/%s.1.gz" % program), "rt") as page:
            check(re.search(r"^\.TH %s 1 " % program.upper(), page.read(), re.M) is not None,
                  "the manual page of %s is in section 1" % program)

    elf = ["usr/bin/%s" % program for program, _, _, _ in PROGRAMS] + [
        "usr/libexec/morvu/Tarnex", "usr/lib/morvu/libpemrol.so.3"]
    for name in elf:
        sections = run(["readelf", "-S", "-W", os.path.join(root, name)])
        check(".symtab" not in sections and ".debug_info" not in sections, "/%s is stripped" % name)
        if HARDENED:
            headers = run(["readelf", "-h", "-l", "-d", "-W", os.path.join(root, name)])
            check(re.search(r"Type:\s+DYN", headers) is not None and "GNU_RELRO" in headers
                  and re.search(r"\(FLAGS_1\)\s+Flags:.*\bNOW\b", headers) is not None,
                  "/%s is position-independent with full RELRO (relro, bind now)" % name)

    for program, _, _, _ in PROGRAMS:
        with open(os.path.join(root, "usr/share/applications/%s.desktop" % program), encoding="utf-8") as entry:
            keys = set(re.findall(r"^([A-Za-z\[\]]+)=.+$", entry.read(), re.M))
        missing = {"Name[ja]", "Comment[ja]", "Keywords", "Keywords[ja]"} - keys
        check(not missing, "the desktop entry of %s has Keywords and Japanese texts (missing: %s)"
              % (program, sorted(missing)))


# ---------------------------------------------------------------------------
# The update server: the built-in address, answered on 127.0.0.1.

class UpdateServer:
    def __init__(self, scratch, url, package_bytes):
        parts = urllib.parse.urlsplit(url)
        self.host = parts.hostname
        self.scheme = parts.scheme
        self.port = parts.port or (443 if parts.scheme == "https" else 80)
        self.base = parts.path  # ends in "/"
        self.package = package_bytes
        self.requests = []
        self.scratch = scratch
        folder = self.base + "viduzuzorarovaze/"
        self.routes = {
            folder + "update_tool.xml": self.description,
            folder + "morvu_1.4.1_amd64.deb": self.send_package,
            folder + "notes.txt": lambda handler: self.send(handler, b"notes"),
        }

    def description(self, handler):
        package_md5 = hashlib.md5(self.package).hexdigest()
        notes_md5 = hashlib.md5(b"notes").hexdigest()
        xml = ('<update>\n <tool>\n'
               '  <file version="01.04.001" hash="%s">morvu_1.4.1_amd64.deb</file>\n'
               '  <file version="01.02.000" hash="%s">notes.txt</file>\n'
               ' </tool>\n</update>\n') % (package_md5, notes_md5)
        self.send(handler, xml.encode())

    def send(self, handler, body):
        handler.send_response(200)
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        handler.wfile.write(body)

    def send_package(self, handler):
        # Slowly, so that the progress dialog stays up a while.
        handler.send_response(200)
        handler.send_header("Content-Length", str(len(self.package)))
        handler.end_headers()
        step = len(self.package) // 10 + 1
        for at in range(0, len(self.package), step):
            handler.wfile.write(self.package[at:at + step])
            handler.wfile.flush()
            time.sleep(0.3)

    def start(self):
        server_ref = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server_ref.requests.append(self.path)
                route = server_ref.routes.get(self.path)
                if route:
                    route(self)
                else:
                    self.send_error(404)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", self.port), Handler)
        if self.scheme == "https":
            self.make_trusted_certificate()
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(self.cert, self.key)
            self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        # The name resolves to this server in this namespace only.
        hosts = os.path.join(self.scratch, "hosts")
        with open(hosts, "w") as out:
            out.write("127.0.0.1 localhost\n127.0.0.1 %s\n" % self.host)
        run(["mount", "--bind", hosts, "/etc/hosts"])

    def make_trusted_certificate(self):
        self.cert = os.path.join(self.scratch, "server.pem")
        self.key = os.path.join(self.scratch, "server.key")
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
             "/CN=" + self.host, "-addext", "subjectAltName=DNS:" + self.host,
             "-keyout", self.key, "-out", self.cert])
        # The only certificate the programs trust in this namespace.
        certs = os.path.join(self.scratch, "certs")
        os.mkdir(certs)
        digest = run(["openssl", "x509", "-hash", "-noout", "-in", self.cert]).strip()
        shutil.copy(self.cert, os.path.join(certs, digest + ".0"))
        run(["mount", "--bind", certs, "/etc/ssl/certs"])

    def stop(self):
        self.httpd.shutdown()


# ---------------------------------------------------------------------------
# X and the programs.

class XServer:
    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                                         "-nolisten", "tcp"], pass_fds=[write],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def windows(self, pid, name_regex):
        try:
            result = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name",
                                     name_regex], capture_output=True, text=True, timeout=remaining(),
                                    env=dict(os.environ, DISPLAY=self.display))
        except subprocess.TimeoutExpired:
            return []  # asked again on the next round
        return result.stdout.split()

    def wait_window(self, pid, name_regex):
        while in_time():
            found = self.windows(pid, name_regex)
            if found:
                return found[0]
            time.sleep(0.1)
        return None

    def press_return(self, window):
        env = dict(os.environ, DISPLAY=self.display)
        subprocess.run(["xdotool", "windowfocus", window], env=env, timeout=remaining())
        subprocess.run(["xdotool", "key", "Return"], env=env, timeout=remaining())

    def shot(self, path, window="root"):
        subprocess.run(["import", "-window", window, path], env=dict(os.environ, DISPLAY=self.display),
                       timeout=remaining(), check=True)

    def stop(self):
        self.process.kill()
        self.process.wait(remaining())


def orange_pixels(png):
    # The logo's orange lettering, counted in the picture.
    out = run(["convert", png, "-fuzz", "10%", "-fill", "black", "+opaque", LOGO_ORANGE, "-fill", "white",
               "-opaque", LOGO_ORANGE, "-format", "%[fx:mean*w*h]", "info:"])
    return int(float(out))


def start_camera(scratch):
    camsim = os.path.join(BUILD, "bin", "morvu-camsim")
    camera = subprocess.Popen([camsim, "--usb"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    while in_time():
        if glob.glob(os.path.join(os.environ["MORVU_SIM_DIR"], "*.usb")):
            return camera
        time.sleep(0.1)
    raise RuntimeError("the simulated camera did not plug in")


def take_update(x, root, elsewhere, program, app_name, own_version, updater_folder, server, shots):
    print("---- %s, started from %s" % (program, elsewhere), flush=True)
    env = dict(os.environ, DISPLAY=x.display, QT_QPA_PLATFORM="xcb", MORVU_PLATFORM="sim", QT_FONT_DPI="96")
    env.pop("XAUTHORITY", None)
    server.requests.clear()
    log_path = os.path.join(os.environ["MORVU_SIM_DIR"], "installer.log")
    if os.path.exists(log_path):
        os.remove(log_path)
    executable = os.path.join(root, "usr", "bin", program)
    process = subprocess.Popen([executable], cwd=elsewhere, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        # The main window's title carries the program's version.
        title = "^%s   Ver\\.%s$" % (re.escape(app_name), re.escape(own_version))
        check(x.wait_window(process.pid, title) is not None,
              "%s shows its main window \"%s   Ver.%s\"" % (program, app_name, own_version))
        box = x.wait_window(process.pid, "^%s$" % re.escape(app_name))
        if not check(box is not None, "%s asks before it downloads the newer package" % program):
            return
        # Yes is the question's default button.
        dialog = None
        while in_time() and dialog is None:
            x.press_return(box)
            time.sleep(0.5)
            found = [w for w in x.windows(process.pid, "^%s$" % re.escape(app_name)) if w != box]
            if found:
                dialog = found[0]
        if not check(dialog is not None, "%s shows the update progress dialog" % program):
            return
        time.sleep(0.8)
        picture = os.path.join(shots, "%s-progress.png" % program)
        x.shot(picture, dialog)
        x.shot(os.path.join(shots, "%s-screen.png" % program))
        orange = orange_pixels(picture)
        check(orange >= 300, "the progress dialog shows the logo of the package's \"Movie1\" (%d logo pixels)"
              % orange)

        try:
            process.wait(remaining())
        except subprocess.TimeoutExpired:
            check(False, "%s ends after the hand-off" % program)
            return
        folder = "TRALVEX/%s/" % updater_folder
        check(server.requests[-1].endswith("/morvu_1.4.1_amd64.deb") and
              not any(r.endswith("/notes.txt") for r in server.requests),
              "only the entry newer than the package's PRODUCT_VER is fetched: %s"
              % [r.rsplit("/", 1)[-1] for r in server.requests])
        recorded = []
        if os.path.exists(log_path):
            with open(log_path) as log:
                recorded = [json.loads(line) for line in log if line.strip()]
        print("     hand-off recorded: %s" % recorded)
        check(len(recorded) == 1 and recorded[0][-4:-1] == ["install", "--yes", "--no-remove"]
              and recorded[0][-1].endswith(folder + "morvu_1.4.1_amd64.deb")
              and os.path.basename(recorded[0][-5]) == "apt-get",
              "%s hands the verified package to apt-get install (recorded by the sim backend)" % program)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait(remaining())


def main():
    if not shutil.which("cpack") or not shutil.which("dpkg-deb"):
        print("SKIP: cpack or dpkg-deb missing")
        return 0
    private = in_private_mounts()
    scratch = tempfile.mkdtemp(prefix="morvu-package.", dir=os.environ.get("MORVU_TEST_ROOT"))
    try:
        deb = build_package(scratch)
        version = check_package(deb)
        root = os.path.join(scratch, "root")
        run(["dpkg-deb", "-x", deb, root])
        with open(os.path.join(root, "usr/share/morvu/setting.ini")) as ini:
            product_ver = re.search(r"PRODUCT_VER=(\S+)", ini.read()).group(1)
        check([int(p) for p in product_ver.split(".")] == [int(p) for p in version.split(".")],
              "the package's PRODUCT_VER %s is its version %s" % (product_ver, version))
        check_unpacked(deb, root, version, scratch)
        if not private:
            print("SKIP: the programs' update check needs a private mount namespace (the test's own /etc/hosts "
                  "and certificates); not available here")
            return 1 if failures else 0

        elsewhere = os.path.join(scratch, "elsewhere")
        os.mkdir(elsewhere)
        shots = SHOT_DIR or os.path.join(scratch, "shots")
        os.makedirs(shots, exist_ok=True)
        server = UpdateServer(scratch, SOURCE_URL, os.urandom(200 * 1024))
        server.start()
        camera = start_camera(scratch)
        x = XServer()
        try:
            for program, app_name, own_version, updater_folder in PROGRAMS:
                take_update(x, root, elsewhere, program, app_name, own_version, updater_folder, server, shots)
        finally:
            x.stop()
            camera.kill()
            camera.wait(remaining())
            server.stop()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
