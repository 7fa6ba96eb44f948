#!/usr/bin/env python3
"""Qornet side by side with dillo and links2 (graphics mode) in one run.

Figures, each for each browser with the ratio Qornet/other:
  idle     CPU and wake-ups in a window of 10 s with a small page shown and nothing loading
  startup  time from the exec to the first yellow pixels of a local page on the screen
  settle   CPU used until the page settles, for os.html of the Python documentation and for a
           generated page of the same shape; and the page's own part of it: that figure minus
           the browser's figure for a tiny page, measured in the same run
  memory   anonymous and private memory with os.html and with contents.html shown

Everything runs under a display of its own (Xvfb with an access cookie), with settings and
homes in a temporary directory; pages that need HTTP come from a server on 127.0.0.1. Every
process started is found again by a marker in its environment (dillo leaves daemons behind)
and ended by its id, also when the run fails or is interrupted.

Only the Python standard library and Debian packages are used. Missing packages are installed
with apt-get when run as root; otherwise the apt-get line is printed and the run stops.
"""

import argparse
import http.server
import os
import secrets
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

CLK_TCK = os.sysconf("SC_CLK_TCK")
SCREEN_W, SCREEN_H = 1024, 768
WIN_W, WIN_H = 1000, 740
PYDOC = "/usr/share/doc/python3/html"

# Program -> Debian package that brings it.
TOOLS = {
    "Xvfb": "xvfb",
    "dillo": "dillo",
    "links2": "links2",
}
FILES = {
    PYDOC + "/library/os.html": "python3-doc",
    PYDOC + "/contents.html": "python3-doc",
}


def log(*parts):
    print(*parts, flush=True)


# --- Packages -----------------------------------------------------------------------------------

def ensure_packages(need_browsers):
    missing = set()
    for prog, pkg in TOOLS.items():
        if pkg in ("dillo", "links2") and pkg not in need_browsers:
            continue
        if shutil.which(prog) is None:
            missing.add(pkg)
    for path, pkg in FILES.items():
        if not os.path.exists(path):
            missing.add(pkg)
    if not missing:
        return
    pkgs = sorted(missing)
    line = "apt-get install -y --no-install-recommends " + " ".join(pkgs)
    if os.geteuid() != 0:
        log("Missing Debian packages. Run as root:\n  apt-get update && " + line)
        sys.exit(2)
    log("Installing " + " ".join(pkgs) + " ...")
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    # Other jobs on the machine may hold the package lock for a while.
    lock = ["-o", "DPkg::Lock::Timeout=300"]
    cmd = ["apt-get"] + lock + line.split()[1:]
    if subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL).returncode != 0:
        subprocess.run(["apt-get"] + lock + ["update"], env=env, stdout=subprocess.DEVNULL)
        if subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL).returncode != 0:
            log("apt-get failed: " + line)
            sys.exit(2)


# --- Processes ----------------------------------------------------------------------------------

def read_file(path, mode="r"):
    try:
        with open(path, mode) as f:
            return f.read()
    except OSError:
        return None


def loadavg():
    return " ".join((read_file("/proc/loadavg") or "? ? ?").split()[:3])


def stat_fields(pid):
    """Fields of /proc/PID/stat behind the command name (index 0 is the state)."""
    text = read_file(f"/proc/{pid}/stat")
    if not text:
        return None
    return text[text.rfind(")") + 2:].split()


def cpu_ticks(pid, children=True):
    """utime+stime (and the waited-for children's) of a process, all its threads, in ticks."""
    f = stat_fields(pid)
    if not f or f[0] == "Z":
        return None
    t = int(f[11]) + int(f[12])
    if children:
        t += int(f[13]) + int(f[14])
    return t


def task_counters(pid):
    """{tid: (on-CPU ns, voluntary+involuntary context switches)} of every thread of pid."""
    out = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for tid in tids:
        sched = read_file(f"/proc/{pid}/task/{tid}/schedstat")
        status = read_file(f"/proc/{pid}/task/{tid}/status")
        if sched is None or status is None:
            continue
        switches = 0
        for line in status.splitlines():
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                switches += int(line.split()[1])
        out[(pid, tid)] = (int(sched.split()[0]), switches)
    return out


class Unavailable(Exception):
    """A figure that cannot be had from a browser: it crashed, never painted or never settled."""


class Launch:
    """A browser process and everything it starts, found by a marker in the environment."""

    def __init__(self, cmd, env, logpath):
        self.marker = "QORBENCH_RUN=" + secrets.token_hex(8)
        key, value = self.marker.split("=")
        env = dict(env, **{key: value})
        self.logfile = open(logpath, "ab")
        self.t0 = time.monotonic()
        try:
            self.proc = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL,
                                         stdout=self.logfile, stderr=subprocess.STDOUT,
                                         start_new_session=True)
        except OSError as e:
            self.logfile.close()
            raise Unavailable(f"cannot start: {e}")
        self.pids = {self.proc.pid}
        self.last_scan = 0.0

    def alive(self):
        return self.proc.poll() is None

    def exit_note(self):
        rc = self.proc.poll()
        if rc is None:
            return ""
        return f"exited ({'signal ' + str(-rc) if rc < 0 else 'code ' + str(rc)})"

    def scan(self, force=False):
        """Refreshes the set of live processes that carry the marker (at most twice a second)."""
        now = time.monotonic()
        if not force and now - self.last_scan < 0.5:
            return self.pids
        self.last_scan = now
        mark = self.marker.encode() + b"\0"
        found = set()
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            env = read_file(f"/proc/{name}/environ", "rb")
            if env and (env.startswith(mark) or b"\0" + mark in env):
                f = stat_fields(name)
                if f and f[0] != "Z":
                    found.add(int(name))
        # Right after the fork the child still has this script's environment.
        if self.proc.poll() is None:
            found.add(self.proc.pid)
        self.pids = found
        return found

    def cpu_ticks(self):
        total = 0
        for pid in self.scan():
            t = cpu_ticks(pid)
            if t is not None:
                total += t
        return total

    def counters(self):
        out = {}
        for pid in self.scan(force=True):
            out.update(task_counters(pid))
        return out

    def memory_kib(self):
        """(Anonymous, Private_Clean+Private_Dirty) summed over the processes, in KiB."""
        anon = priv = 0
        for pid in self.scan(force=True):
            text = read_file(f"/proc/{pid}/smaps_rollup")
            if not text:
                continue
            for line in text.splitlines():
                parts = line.split()
                if len(parts) < 2:
                    continue
                if parts[0] == "Anonymous:":
                    anon += int(parts[1])
                elif parts[0] in ("Private_Clean:", "Private_Dirty:"):
                    priv += int(parts[1])
        return anon, priv

    def kill_for_cpu(self):
        """Kills the browser's own process at once (no exit handling that would cost CPU) and
        gives the CPU seconds of all its threads, the exited ones too, to the microsecond (its
        resource usage as reaped), plus those of the other marked processes (helpers), whose
        figures have the clock tick's resolution; and the part of it spent in the kernel (page
        faults, mappings, system calls), the helpers' left out. None when it had already gone."""
        others = 0
        for pid in self.scan(force=True):
            if pid != self.proc.pid:
                t = cpu_ticks(pid)
                others += t or 0
        if self.proc.poll() is not None:
            return None
        try:
            os.kill(self.proc.pid, signal.SIGKILL)
            _, _, usage = os.wait4(self.proc.pid, 0)
        except OSError:
            return None
        # The Popen object learns of the reaped child at its next poll (no child: code 0).
        self.proc.poll()
        return usage.ru_utime + usage.ru_stime + others / CLK_TCK, usage.ru_stime

    def stop(self):
        """Ends the process, its group and every marked process by id; reaps the direct child."""
        for sig in (signal.SIGTERM, signal.SIGKILL):
            pids = set(self.scan(force=True))
            if self.proc.poll() is None:
                pids.add(self.proc.pid)
            if not pids:
                break
            for pid in pids:
                try:
                    os.kill(pid, sig)
                except OSError:
                    pass
            deadline = time.monotonic() + 2.0
            while time.monotonic() < deadline:
                if self.proc.poll() is not None and not self.scan(force=True):
                    break
                time.sleep(0.05)
        try:
            self.proc.wait(timeout=2)
        except subprocess.TimeoutExpired:
            log(f"  (process {self.proc.pid} did not end)")
        self.logfile.close()


# --- The display --------------------------------------------------------------------------------

def xauth_entry(family, address, number, cookie):
    def field(b):
        return struct.pack(">H", len(b)) + b
    return (struct.pack(">H", family) + field(address) + field(number.encode()) +
            field(b"MIT-MAGIC-COOKIE-1") + field(cookie))


class Display:
    """An Xvfb server on a free display number, reachable only with its cookie."""

    def __init__(self, tmp):
        self.cookie = secrets.token_bytes(16)
        self.authfile = os.path.join(tmp, "Xauthority")
        self.proc = None
        errlog = open(os.path.join(tmp, "xvfb.log"), "ab")
        for number in range(40, 200):
            if os.path.exists(f"/tmp/.X{number}-lock") or \
               os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            host = socket.gethostname().encode()
            with open(os.open(self.authfile, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600),
                      "wb") as f:
                f.write(xauth_entry(256, host, str(number), self.cookie))
                f.write(xauth_entry(65535, b"", str(number), self.cookie))
            proc = subprocess.Popen(
                ["Xvfb", f":{number}", "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24", "-nolisten",
                 "tcp", "-br", "-noreset", "-auth", self.authfile],
                stdin=subprocess.DEVNULL, stdout=errlog, stderr=errlog, start_new_session=True)
            sock = f"/tmp/.X11-unix/X{number}"
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and proc.poll() is None:
                if os.path.exists(sock):
                    try:
                        self.number = number
                        self.proc = proc
                        self.x = XClient(sock, self.cookie)
                        return
                    except OSError:
                        pass
                time.sleep(0.05)
            self.proc = None
            stop_process(proc)
        raise RuntimeError("no Xvfb display could be started (see xvfb.log)")

    def close(self):
        if self.proc:
            try:
                self.x.close()
            except Exception:
                pass
            stop_process(self.proc)
            self.proc = None


def stop_process(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=3)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=3)


class XClient:
    """Just enough of the X protocol to read the root window's pixels (GetImage), far cheaper
    than an xwd process per look (which also takes a slow path once windows of several visuals
    are on the screen)."""

    def __init__(self, path, cookie):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(5)
        self.sock.connect(path)
        name = b"MIT-MAGIC-COOKIE-1"
        req = struct.pack("<BxHHHHxx", 0x6C, 11, 0, len(name), len(cookie))
        req += name + b"\0" * (-len(name) % 4) + cookie + b"\0" * (-len(cookie) % 4)
        self.sock.sendall(req)
        head = self._recv(8)
        body = self._recv(struct.unpack_from("<H", head, 6)[0] * 4)
        if head[0] != 1:
            raise OSError("X server refused: " + body[:head[1]].decode(errors="replace"))
        vendor_len = struct.unpack_from("<H", body, 16)[0]
        nformats = body[21]
        self.lsb_first = body[22] == 0
        at = 32 + vendor_len + (-vendor_len % 4)
        bpp_of_depth = {}
        for i in range(nformats):
            depth, bpp = body[at + 8 * i], body[at + 8 * i + 1]
            bpp_of_depth[depth] = bpp
        at += 8 * nformats
        self.root = struct.unpack_from("<I", body, at)[0]
        self.width, self.height = struct.unpack_from("<HH", body, at + 20)
        root_visual = struct.unpack_from("<I", body, at + 32)[0]
        self.depth = body[at + 38]
        ndepths = body[at + 39]
        self.bpp = bpp_of_depth.get(self.depth)
        at += 40
        self.masks = None
        for _ in range(ndepths):
            nvis = struct.unpack_from("<H", body, at + 2)[0]
            at += 8
            for _ in range(nvis):
                vid, _cls = struct.unpack_from("<IB", body, at)
                if vid == root_visual:
                    self.masks = struct.unpack_from("<III", body, at + 8)
                at += 24
        if self.bpp != 32 or not self.masks or \
                any(m not in (0xFF, 0xFF00, 0xFF0000, 0xFF000000) for m in self.masks):
            raise OSError(f"unsupported root format: depth {self.depth}, {self.bpp} bpp")
        # Where each of red, green and blue sits in a pixel's four bytes.
        self.channel_bytes = []
        for m in self.masks:
            shift = (m & -m).bit_length() - 1
            self.channel_bytes.append(shift // 8 if self.lsb_first else 3 - shift // 8)

    def _recv(self, n):
        buf = bytearray(n)
        view = memoryview(buf)
        got = 0
        while got < n:
            k = self.sock.recv_into(view[got:])
            if k == 0:
                raise OSError("X connection closed")
            got += k
        return buf

    def _image(self, w, h):
        """The pixels of the screen's top left w x h, four bytes each (GetImage, ZPixmap)."""
        self.sock.sendall(struct.pack("<BBHIhhHHI", 73, 2, 5, self.root, 0, 0, w, h,
                                      0xFFFFFFFF))
        head = self._recv(32)
        if head[0] != 1:
            raise OSError(f"GetImage failed (X error {head[1]})")
        return bytes(self._recv(struct.unpack_from("<I", head, 4)[0] * 4))

    def count_pixels(self, rgb, width, height):
        """Number of pixels of the colour (r, g, b) in the screen's top left width x height."""
        data = self._image(min(width, self.width), min(height, self.height))
        # One 0/1 byte per pixel and channel, and-ed as big integers: a few milliseconds for
        # a screenful, where a loop over the pixels in Python would take far longer than a
        # look may cost.
        hits = -1
        for value, offset in zip(rgb, self.channel_bytes):
            table = bytearray(256)
            table[value] = 1
            hits &= int.from_bytes(data[offset::4].translate(table), "little")
        return hits.bit_count()

    def save_png(self, path):
        """Writes the whole screen to a PNG file (for checking what a figure measured)."""
        w, h = self.width, self.height
        data = self._image(w, h)
        rgb = bytearray(w * h * 3)
        for i, offset in enumerate(self.channel_bytes):
            rgb[i::3] = data[offset::4]
        raw = b"".join(b"\0" + rgb[y * w * 3:(y + 1) * w * 3] for y in range(h))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body +
                    struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" +
                    chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(bytes(raw), 3)) + chunk(b"IEND", b""))

    def close(self):
        self.sock.close()


# --- Pages --------------------------------------------------------------------------------------

YELLOW = (0xFF, 0xFF, 0x00)
YELLOW_MIN_PIXELS = 400
# The first lines of the yellow page lie in this part of the window, whatever the browser's
# bars; looking at less of the screen keeps a look cheap.
LOOK_W, LOOK_H = WIN_W, 300


def yellow_page():
    lines = "\n".join(
        f'<H1><FONT SIZE=7 COLOR="#FFFF00">GELB {i} MMMM WWWW HHHH</FONT></H1>' for i in range(4))
    return ('<HTML><HEAD><TITLE>Gelb</TITLE></HEAD>\n'
            '<BODY BGCOLOR="#000000" TEXT="#FFFF00">\n' + lines + '\n</BODY></HTML>\n')


TINY_PAGE = "<HTML><HEAD><TITLE>Klein</TITLE></HEAD><BODY><P>Ein wenig Text.</BODY></HTML>\n"


def generated_page(size=700 * 1024):
    """Definition lists, links and code phrases, in the shape of a library reference page."""
    words = ("file descriptor process environment path directory return value argument "
             "raise error call system platform availability mode flags buffer").split()
    parts = ['<HTML><HEAD><TITLE>os - generated</TITLE></HEAD><BODY>\n<H1>Generated</H1>\n']
    n = 0
    total = len(parts[0])
    while total < size:
        text = " ".join(words[(n * 7 + k) % len(words)] for k in range(40))
        item = (f'<DL>\n<DT><CODE>os.function_{n}</CODE>(<I>path</I>, <I>mode</I>=0o777)'
                f'<A HREF="#os.function_{n}" NAME="os.function_{n}">&para;</A>\n'
                f'<DD><P>{text} <A HREF="#os.function_{max(0, n - 3)}"><CODE>function_'
                f'{max(0, n - 3)}()</CODE></A> and <CODE>O_RDONLY | O_CLOEXEC</CODE>, '
                f'see <A HREF="stat.html#stat.S_IFMT">stat.S_IFMT</A>. {text}</P>\n'
                f'<P>Raises an <A HREF="exceptions.html#OSError"><CODE>OSError</CODE></A> '
                f'with <CODE>errno</CODE> set. <EM>New in version 3.{n % 12}.</EM></P>\n</DL>\n')
        parts.append(item)
        total += len(item)
        n += 1
    parts.append("</BODY></HTML>\n")
    return "".join(parts)


class PageServer:
    """Serves the generated pages (/pages/) and the Python documentation (/pydoc/) over
    HTTP/1.0 on 127.0.0.1 with a free port."""

    def __init__(self, root, pages):
        self.pages = pages
        os.symlink(PYDOC, os.path.join(root, "pydoc"))

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *a, **k):
                super().__init__(*a, directory=root, **k)

            def log_message(self, *a):
                pass
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url_of(self, path):
        """The HTTP URL of a served file, or None."""
        for base, prefix in ((self.pages, "pages"), (PYDOC, "pydoc")):
            if path.startswith(base + "/"):
                return f"http://127.0.0.1:{self.port}/{prefix}/{path[len(base) + 1:]}"
        return None

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join(timeout=5)


# --- Browsers -----------------------------------------------------------------------------------

class Browser:
    def __init__(self, name, tmp, base_env):
        self.name = name
        self.home = os.path.join(tmp, "home-" + name)
        os.makedirs(self.home, mode=0o700)
        for sub in (".config", ".cache", ".local/share", "run", "tmp"):
            os.makedirs(os.path.join(self.home, sub), mode=0o700, exist_ok=True)
        self.env = dict(base_env, HOME=self.home,
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                        XDG_DATA_HOME=os.path.join(self.home, ".local/share"),
                        XDG_RUNTIME_DIR=os.path.join(self.home, "run"),
                        TMP=os.path.join(self.home, "tmp"),
                        TMPDIR=os.path.join(self.home, "tmp"))
        self.logpath = os.path.join(tmp, name + ".log")

    def launch(self, target):
        self.prepare()
        return Launch(self.command(target), self.env, self.logpath)

    def prepare(self):
        pass


class Qornet(Browser):
    def __init__(self, tmp, base_env, binary):
        super().__init__("Qornet", tmp, base_env)
        self.binary = binary
        self.qhome = os.path.join(self.home, "qornet")
        os.makedirs(self.qhome, mode=0o700)
        self.env["QORNET_HOME"] = self.qhome

    # The document and picture caches the program keeps in its settings directory.
    CACHE_FILES = ("qorcadoc.qor", "qorcaimg.qor")

    def prepare(self):
        # Written before each start: the program stores its window rectangle when it closes.
        with open(os.path.join(self.qhome, "qornet.INI"), "w") as f:
            f.write(f"[Settings]\r\nMainWndRect=0 0 {WIN_W} {WIN_H}\r\nDefy=1\r\n")
        # Every run starts with empty caches: the document cache is read whole at start-up, and
        # one left by the runs before would hold the pages measured earlier (os.html and the
        # generated page, 1.4 MB), making a figure depend on the order of the runs.
        for name in self.CACHE_FILES:
            try:
                os.remove(os.path.join(self.qhome, name))
            except FileNotFoundError:
                pass

    def command(self, target):
        url = target if "://" in target else "file://" + target
        return [self.binary, url]


class Dillo(Browser):
    # dillo reads local files through a helper daemon that listens on one port of this range
    # per helper; daemons that other dillo runs on the machine left behind can take all of it.
    DPID_PORTS = range(5020, 5071)
    DPID_PORTS_NEEDED = 12

    def __init__(self, tmp, base_env, server):
        super().__init__("dillo", tmp, base_env)
        os.makedirs(os.path.join(self.home, ".dillo"), mode=0o700)
        self.server = server
        self.note = ""

    @classmethod
    def free_dpid_ports(cls):
        free = 0
        for port in cls.DPID_PORTS:
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
                try:
                    s.bind(("127.0.0.1", port))
                    free += 1
                except OSError:
                    pass
        return free

    def command(self, target):
        if "://" not in target and self.free_dpid_ports() < self.DPID_PORTS_NEEDED:
            url = self.server.url_of(target)
            if url:
                self.note = ("dillo got local pages over HTTP: its file helper daemon found "
                             f"no free port in {self.DPID_PORTS.start}-"
                             f"{self.DPID_PORTS.stop - 1} (taken by other processes)")
                target = url
        return ["dillo", "-g", f"{WIN_W}x{WIN_H}+0+0", target]


class Links(Browser):
    def __init__(self, tmp, base_env):
        super().__init__("links2", tmp, base_env)
        # An existing directory keeps links from opening its first-use welcome dialog.
        os.makedirs(os.path.join(self.home, ".links2"), mode=0o700)

    def command(self, target):
        return ["links2", "-g", "-mode", f"{WIN_W}x{WIN_H}", target]


# --- Measurements -------------------------------------------------------------------------------

# A browser counts as settled once it used less than this in a second (--settled-ms): a little
# above nothing, so that a program with a busy idle loop still settles when its page is done.
SETTLED_MS_PER_S = 30


def wait_settled(run, quiet_s, timeout_s, step=0.1):
    """Samples the CPU time until it has grown by less than SETTLED_MS_PER_S a second over
    quiet_s; returns (CPU seconds at the start of the quiet stretch, wall seconds to it)."""
    history = []
    deadline = run.t0 + timeout_s
    while True:
        if not run.alive():
            raise Unavailable(run.exit_note())
        now = time.monotonic()
        ticks = run.cpu_ticks()
        history.append((now, ticks))
        # The latest sample at least quiet_s old is the start of the stretch looked at.
        start = None
        for t, v in reversed(history):
            if now - t >= quiet_s:
                start = (t, v)
                break
        grown_ms = (ticks - start[1]) * 1000 / CLK_TCK if start else None
        if grown_ms is not None and grown_ms < SETTLED_MS_PER_S * quiet_s:
            return start[1] / CLK_TCK, start[0] - run.t0
        if now > deadline:
            raise Unavailable(f"not settled in {timeout_s:.0f} s ({ticks / CLK_TCK:.2f} s CPU)")
        time.sleep(step)


def wait_painted(run, display, timeout_s, poll_s, costs):
    """Seconds from the exec to the first look at the screen showing the yellow text."""
    deadline = run.t0 + timeout_s
    while True:
        if not run.alive():
            raise Unavailable(run.exit_note())
        a = time.monotonic()
        n = display.x.count_pixels(YELLOW, LOOK_W, LOOK_H)
        b = time.monotonic()
        costs.append(b - a)
        if n >= YELLOW_MIN_PIXELS:
            # The image was taken somewhere within the look; take its middle.
            return (a + b) / 2 - run.t0
        if b > deadline:
            raise Unavailable(f"no yellow text in {timeout_s:.0f} s")
        time.sleep(max(0.0, poll_s - (time.monotonic() - a)))


def clear_screen_check(display):
    n = display.x.count_pixels(YELLOW, LOOK_W, LOOK_H)
    if n >= YELLOW_MIN_PIXELS:
        raise RuntimeError(f"{n} yellow pixels on the screen before a start")


def check_window_painted(display):
    """A program that never opened or painted its window leaves the black screen black."""
    black = display.x.count_pixels((0, 0, 0), WIN_W, WIN_H)
    if black > 0.98 * WIN_W * WIN_H:
        raise Unavailable("nothing painted in the window")


def run_guarded(browser, target, body):
    """Starts the browser on target, gives the run to body, always stops it."""
    run = browser.launch(target)
    try:
        return body(run)
    finally:
        run.stop()


def median_of(runs):
    return f"median of {runs} runs" if runs != 1 else "1 run"


def median_or_none(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


# --- Output -------------------------------------------------------------------------------------

class Table:
    def __init__(self, browsers):
        self.names = [b.name for b in browsers]
        self.others = self.names[1:] if self.names and self.names[0] == "Qornet" else []

    def header(self, title):
        log("")
        log(title)
        cols = "".join(f"{n:>12}" for n in self.names)
        ratios = "".join(f"{'Q/' + n:>12}" for n in self.others)
        log(f"  {'':34}{cols}{ratios}")

    def row(self, label, values, fmt="{:.1f}", notes=None):
        cells = ""
        for n in self.names:
            v = values.get(n)
            cells += f"{fmt.format(v) if v is not None else 'n/a':>12}"
        ratios = ""
        q = values.get("Qornet")
        for n in self.others:
            v = values.get(n)
            if q is None or v is None:
                r = "n/a"
            elif v == 0:
                r = "inf" if q > 0 else "1.00"
            else:
                r = f"{q / v:.2f}"
            ratios += f"{r:>12}"
        log(f"  {label:34}{cells}{ratios}")
        for n, note in (notes or {}).items():
            if note:
                log(f"  {'':34}{n}: {note}")


# --- Figures ------------------------------------------------------------------------------------

def figure_idle(ctx):
    runs, window = ctx.args.idle_runs, ctx.args.idle_seconds
    url = (f"http://127.0.0.1:{ctx.server.port}/pages/yellow.html" if ctx.args.idle_page == "http"
           else os.path.join(ctx.pages, "yellow.html"))
    cpu, sched, wake, xcpu, notes = {}, {}, {}, {}, {}
    for b in ctx.browsers:
        res = []
        note = ""
        for _ in range(runs):
            def body(run):
                wait_painted(run, ctx.display, ctx.args.timeout, 0.05, [])
                wait_settled(run, 1.0, ctx.args.timeout)
                time.sleep(1.0)
                xa = cpu_ticks(ctx.display.proc.pid, children=False)
                ca = run.cpu_ticks()
                ka = run.counters()
                time.sleep(window)
                if not run.alive():
                    raise Unavailable(run.exit_note())
                cb = run.cpu_ticks()
                kb = run.counters()
                xb = cpu_ticks(ctx.display.proc.pid, children=False)
                ctx.shot(b, "idle")
                ns = sum(v[0] - ka.get(k, (0, 0))[0] for k, v in kb.items())
                sw = sum(v[1] - ka.get(k, (0, 0))[1] for k, v in kb.items())
                return ((cb - ca) * 1000 / CLK_TCK, ns / 1e6, sw / window,
                        (xb - xa) * 1000 / CLK_TCK)
            try:
                res.append(run_guarded(b, url, body))
            except Unavailable as e:
                note = str(e)
                break
        if res:
            cpu[b.name] = median_or_none([r[0] for r in res])
            sched[b.name] = median_or_none([r[1] for r in res])
            wake[b.name] = median_or_none([r[2] for r in res])
            xcpu[b.name] = median_or_none([r[3] for r in res])
        notes[b.name] = note
    t = ctx.table
    source = "over HTTP" if ctx.args.idle_page == "http" else "a file"
    t.header(f"1. Idle, small page shown ({source}), {window:.0f} s window "
             f"({median_of(runs)}; target for Qornet < 5 ms CPU)")
    t.row(f"CPU utime+stime ms / {window:.0f} s", cpu, notes=notes)
    t.row(f"on-CPU ms / {window:.0f} s (schedstat)", sched, "{:.2f}")
    t.row("wake-ups / s (context switches)", wake)
    t.row(f"X server CPU ms / {window:.0f} s", xcpu)


def figure_startup(ctx):
    runs = ctx.args.startup_runs
    poll_s = ctx.args.poll_ms / 1000
    path = os.path.join(ctx.pages, "yellow.html")
    times, notes, costs = {}, {}, []
    for b in ctx.browsers:
        res = []
        note = ""
        for _ in range(runs):
            clear_screen_check(ctx.display)
            try:
                res.append(run_guarded(
                    b, path, lambda run: wait_painted(run, ctx.display, ctx.args.timeout,
                                                      poll_s, costs)) * 1000)
            except Unavailable as e:
                note = str(e)
                break
            # The next start begins on an empty screen.
            time.sleep(0.2)
        times[b.name] = median_or_none(res)
        if res:
            note = (note + "; " if note else "") + "runs: " + " ".join(f"{v:.0f}" for v in res)
        notes[b.name] = note
    cost = statistics.median(costs) * 1000 if costs else 0
    ctx.table.header(f"2. Start-up to the first painted page, yellow text ({median_of(runs)}; "
                     f"screen looked at every {ctx.args.poll_ms} ms, a look costs {cost:.1f} ms)")
    ctx.table.row("exec to yellow pixels ms", times, "{:.0f}", notes)


def settle_once(ctx, b, label, target):
    """One run to settle: (CPU ms, wall s, anonymous MiB, private MiB, kernel CPU ms or None).
    The CPU is taken when the browser is killed right after it settled: to the microsecond,
    where the figure at the start of the quiet stretch has the clock tick's 10 ms; the quiet
    second adds less than the settled threshold."""
    def body(run):
        cpu, wall = wait_settled(run, 1.0, ctx.args.timeout)
        check_window_painted(ctx.display)
        anon, priv = run.memory_kib()
        ctx.shot(b, label)
        exact = run.kill_for_cpu()
        system = None
        if exact is not None:
            cpu, system = exact
        return (cpu * 1000, wall, anon / 1024, priv / 1024,
                system * 1000 if system is not None else None)
    return run_guarded(b, target, body)


class SettleRuns:
    """The runs of one browser on one page: their medians and the note listing them."""

    def __init__(self):
        self.res = []
        self.note = ""
        self.unavailable = False

    def add(self, ctx, b, label, target):
        if self.unavailable:
            return
        try:
            self.res.append(settle_once(ctx, b, label, target))
        except Unavailable as e:
            self.note = str(e)
            self.unavailable = True

    def result(self):
        out = [median_or_none([r[i] for r in self.res]) for i in range(5)]
        note = self.note
        if self.res:
            note = (note + "; " if note else "") + "CPU runs: " + " ".join(
                f"{r[0]:.0f}" for r in self.res)
        return out, note


def settle_interleaved(ctx, pages, runs):
    """Every page with every browser, round by round: each round runs each browser once on each
    page, so that a change of the machine's speed during the run (other jobs, frequency, cache)
    falls on every browser and on every page alike instead of on whichever came last."""
    runs_of = {(label, b.name): SettleRuns() for label, _ in pages for b in ctx.browsers}
    for _ in range(runs):
        for label, target in pages:
            for b in ctx.browsers:
                runs_of[(label, b.name)].add(ctx, b, label, target)
    return {key: r.result() for key, r in runs_of.items()}


def settle_and_memory(ctx, b, label, target, runs):
    """Median CPU to settle, wall time to settle, anonymous and private memory after it."""
    r = SettleRuns()
    for _ in range(runs):
        r.add(ctx, b, label, target)
    return r.result()


def figure_settle(ctx):
    runs = ctx.args.settle_runs
    t = ctx.table
    # What a browser costs to start and show next to nothing, measured in the same rounds: taken
    # from a page's figure it leaves what the page itself cost (parse, layout, paint).
    pages = [("os.html", PYDOC + "/library/os.html"),
             ("generated 700 KB", os.path.join(ctx.pages, "generated.html"))]
    results = settle_interleaved(ctx, [("tiny page", os.path.join(ctx.pages, "tiny.html"))]
                                 + pages, runs)
    base, base_notes, base_system = {}, {}, {}
    for b in ctx.browsers:
        out, base_notes[b.name] = results[("tiny page", b.name)]
        base[b.name], base_system[b.name] = out[0], out[4]
    order = (f"{median_of(runs)}, the browsers and pages taking turns; settled = under "
             f"{SETTLED_MS_PER_S} ms CPU in 1 s; CPU from the exec")
    t.header(f"3. CPU until the page settles, a tiny page ({order})")
    t.row("CPU utime+stime ms", base, "{:.0f}", base_notes)
    t.row("of which stime (kernel) ms", base_system, "{:.0f}")
    for label, target in pages:
        cpu, wall, notes, system = {}, {}, {}, {}
        for b in ctx.browsers:
            out, notes[b.name] = results[(label, b.name)]
            cpu[b.name], wall[b.name], system[b.name] = out[0], out[1], out[4]
            if label == "os.html":
                ctx.memory.setdefault("os.html", {})[b.name] = (out[2], out[3])
        own = {n: (cpu[n] - base[n] if cpu.get(n) is not None and base.get(n) is not None
                   else None) for n in cpu}
        t.header(f"3. CPU until the page settles, {label} ({order})")
        t.row("CPU utime+stime ms", cpu, "{:.0f}", notes)
        t.row("of which stime (kernel) ms", system, "{:.0f}")
        t.row("the page's own: minus tiny page ms", own, "{:.0f}")
        t.row("wall time to settle s", wall, "{:.2f}")


def figure_memory(ctx):
    runs = ctx.args.settle_runs
    t = ctx.table
    cpu, notes = {}, {}
    if "os.html" not in ctx.memory:
        for b in ctx.browsers:
            out, _ = settle_and_memory(ctx, b, "os.html", PYDOC + "/library/os.html", runs)
            ctx.memory.setdefault("os.html", {})[b.name] = (out[2], out[3])
    for b in ctx.browsers:
        out, notes[b.name] = settle_and_memory(ctx, b, "contents.html", PYDOC + "/contents.html",
                                                runs)
        ctx.memory.setdefault("contents.html", {})[b.name] = (out[2], out[3])
        cpu[b.name] = out[0]
    t.header(f"4. Memory after settling, MiB ({median_of(runs)}; all processes of a "
             f"browser, dillo's helpers included)")
    for page in ("os.html", "contents.html"):
        m = ctx.memory[page]
        t.row(f"{page}: Anonymous", {k: v[0] for k, v in m.items()})
        t.row(f"{page}: Private_Clean+Dirty", {k: v[1] for k, v in m.items()})
    t.row("contents.html: CPU to settle ms", cpu, "{:.0f}", notes)


# --- Main ---------------------------------------------------------------------------------------

def default_binary():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for rel in ("build/app/qornet", "build/qornet"):
        p = os.path.join(root, rel)
        if os.access(p, os.X_OK):
            return p
    return os.path.join(root, "build/app/qornet")


def base_environment(display, tmp):
    env = {k: v for k, v in os.environ.items()
           if k in ("PATH", "LANG", "LC_ALL", "LANGUAGE", "TZ", "USER", "LOGNAME", "SHELL")}
    env.update(DISPLAY=f":{display.number}", XAUTHORITY=display.authfile,
               # No desktop services: no session bus, accessibility bus or settings daemon.
               DBUS_SESSION_BUS_ADDRESS="disabled:", NO_AT_BRIDGE="1",
               GSETTINGS_BACKEND="memory", GDK_BACKEND="x11",
               # Everything is on 127.0.0.1 or on the disk.
               no_proxy="*", NO_PROXY="*")
    return env


class Context:
    def shot(self, browser, label):
        if not self.args.shots:
            return
        self.shot_count += 1
        name = f"{self.shot_count:03d}-{browser.name}-{label}".replace(" ", "_") + ".png"
        self.display.x.save_png(os.path.join(self.args.shots, name))


def main():
    global SETTLED_MS_PER_S
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--qornet", default=default_binary(), help="the Qornet binary (default: "
                    "build/app/qornet, else build/qornet, of this tree)")
    ap.add_argument("--figures", default="idle,startup,settle,memory",
                    help="comma-separated subset of idle,startup,settle,memory")
    ap.add_argument("--browsers", default="Qornet,dillo,links2",
                    help="comma-separated subset of Qornet,dillo,links2")
    ap.add_argument("--runs", type=int, help="runs of every figure (overrides the three below)")
    ap.add_argument("--startup-runs", type=int, default=5)
    ap.add_argument("--settle-runs", type=int, default=3)
    ap.add_argument("--idle-runs", type=int, default=3)
    ap.add_argument("--idle-seconds", type=float, default=10.0)
    ap.add_argument("--idle-page", choices=("http", "file"), default="http",
                    help="where the idle figure's page comes from")
    ap.add_argument("--settled-ms", type=int, default=SETTLED_MS_PER_S,
                    help="CPU ms in a second under which a browser counts as settled")
    ap.add_argument("--poll-ms", type=int, default=15, help="screen look interval at start-up")
    ap.add_argument("--timeout", type=float, default=40.0,
                    help="seconds a browser may take to paint or to settle")
    ap.add_argument("--shots", metavar="DIR", help="save a screenshot of every measured page")
    ap.add_argument("--keep", action="store_true", help="keep the temporary directory (logs)")
    args = ap.parse_args()
    SETTLED_MS_PER_S = args.settled_ms
    if args.runs is not None:
        args.startup_runs = args.settle_runs = args.idle_runs = args.runs
    if min(args.startup_runs, args.settle_runs, args.idle_runs) < 1 or args.idle_seconds <= 0 \
            or args.settled_ms < 1:
        ap.error("run counts and --settled-ms must be at least 1, the idle window above 0 s")
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    figures = [f.strip() for f in args.figures.split(",") if f.strip()]
    for f in figures:
        if f not in ("idle", "startup", "settle", "memory"):
            ap.error("unknown figure " + f)
    wanted = [b.strip() for b in args.browsers.split(",") if b.strip()]
    for b in wanted:
        if b not in ("Qornet", "dillo", "links2"):
            ap.error("unknown browser " + b)

    ensure_packages(wanted)
    if "Qornet" in wanted and not os.access(args.qornet, os.X_OK):
        log(f"No Qornet binary at {args.qornet}: build the tree or give --qornet PATH")
        sys.exit(2)

    started = time.monotonic()
    log(f"Machine: nproc {os.cpu_count()}, loadavg {loadavg()} at the start")
    if "Qornet" in wanted:
        st = os.stat(args.qornet)
        log(f"Qornet: {args.qornet} ({st.st_size // 1024} KiB, built "
            f"{time.strftime('%Y-%m-%d %H:%M', time.localtime(st.st_mtime))})")
    if "dillo" in wanted:
        v = subprocess.run(["dillo", "--version"], capture_output=True, text=True).stdout
        log("dillo: " + (v.strip().splitlines() or ["?"])[0])
    if "links2" in wanted:
        v = subprocess.run(["links2", "-version"], capture_output=True, text=True).stdout
        log("links2: " + (v.strip().splitlines() or ["?"])[0] + " (graphics mode, -g)")
    log(f"Window {WIN_W}x{WIN_H} on an Xvfb screen of {SCREEN_W}x{SCREEN_H}x24; CPU figures "
        f"include a browser's threads and children; Q/x is Qornet's figure over the other's")

    tmp = tempfile.mkdtemp(prefix="qorbench.")
    ctx = Context()
    ctx.args = args
    ctx.memory = {}
    ctx.shot_count = 0
    ctx.display = ctx.server = None
    # A termination signal unwinds through the clean-up below like an error does.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    signal.signal(signal.SIGHUP, lambda *_: sys.exit(129))
    try:
        www = os.path.join(tmp, "www")
        ctx.pages = os.path.join(www, "pages")
        os.makedirs(ctx.pages)
        with open(os.path.join(ctx.pages, "yellow.html"), "w") as f:
            f.write(yellow_page())
        with open(os.path.join(ctx.pages, "generated.html"), "w") as f:
            f.write(generated_page())
        with open(os.path.join(ctx.pages, "tiny.html"), "w") as f:
            f.write(TINY_PAGE)
        ctx.display = Display(tmp)
        ctx.server = PageServer(www, ctx.pages)
        env = base_environment(ctx.display, tmp)
        all_browsers = {"Qornet": lambda: Qornet(tmp, env, os.path.abspath(args.qornet)),
                        "dillo": lambda: Dillo(tmp, env, ctx.server),
                        "links2": lambda: Links(tmp, env)}
        ctx.browsers = [all_browsers[n]() for n in ("Qornet", "dillo", "links2") if n in wanted]
        ctx.table = Table(ctx.browsers)
        for name, fn in (("idle", figure_idle), ("startup", figure_startup),
                         ("settle", figure_settle), ("memory", figure_memory)):
            if name in figures:
                fn(ctx)
        for b in ctx.browsers:
            if getattr(b, "note", ""):
                log("")
                log("Note: " + b.note)
        log("")
        log(f"Done in {time.monotonic() - started:.0f} s; loadavg {loadavg()} at the end")
    except KeyboardInterrupt:
        log("interrupted")
        return 130
    finally:
        if ctx.server:
            ctx.server.close()
        if ctx.display:
            ctx.display.close()
        if args.keep:
            log("Logs and settings kept in " + tmp)
        else:
            shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
