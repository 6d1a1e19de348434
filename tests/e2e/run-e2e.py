#!/usr/bin/env python3
"""End-to-end test of the built tavrin program, driven the way a person drives it.

    run-e2e.py live|network|log TAVRIN DEMO_BROKER [WORK_DIR]

Tavrin runs on a private X server (Xvfb) and gets its keys from xdotool. It talks to
tavrin-demo-broker on a free loopback port and writes to serial port 1, which is a "com1"
link in its working directory to one end of a socat pseudo-terminal pair.

live  Enter in the setup window connects. The broker's log must show one registration
      and the poll lines; gpsd, a real NMEA client, reads the other end of the serial
      pair, and the positions that gpspipe reports must be the ones the broker sent, to
      the sentence's precision of 0.01 minute. Alt+E in the client window ends the program.
network The same flight, with Tavrin started as "tavrin --tcp-port N" and gpsd reading
      tcp://127.0.0.1:N instead of the serial line, for two minutes of a climb. The standard
      lines carry each position to 0.0001 minute with its own seconds, so gpsd's mean speed
      must be within 2 % of the broker's and its mean climb within 10 %, and gpsd's altHAE
      less altMSL must be the geoid separation of the GGA lines (EGM96 near Sydney, about
      +22 m, when PROJ's grid is installed).
log   "&Logs" > "&Create a Log" records a connection; the log must hold the sentences that
      went to the serial line, with the broker's altitudes. A second run plays it back with
      "&Logs" > "&Play a Log", and the serial line must carry the recorded sentences again,
      all but the last record, at speed 1; a TCP client of "--tcp-port N" gets the same
      records as standard lines, each at its own moment (1.08 s apart within a minute).

Exit status 0 on success, 1 on failure, 77 (skipped) when Xvfb, xdotool, socat or gpsd are
not installed. Everything started here is stopped at the end, also on failure or a signal.
The work directory (default: ./e2e-<scenario>) keeps the logs of the last run.
"""

import ctypes
import json
import os
import random
import re
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import termios
import threading
import time
import tty

SKIP = 77

POLL_NAMES = "hrs min lad lam las lod lom los gnd trk var alt gea".split()
REGISTRATION = "register Tavrin Version=1.01"

SETUP_TITLE = "^Tavrin$"
CLIENT_TITLE = "^Tavrin - "
CREATE_LOG_TITLE = "^Create a Log File$"
PLAY_LOG_TITLE = "^Play a Log File$"

# Generous: a loaded CI machine or a sanitizer build is slow, and a wait ends as soon as
# what it waits for has happened.
WINDOW_TIMEOUT = 30
SENTENCE_TIMEOUT = 60


class Failure(Exception):
    pass


def wait_until(what, predicate, timeout):
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.1)


def die_with_parent():
    # A test runner that kills this script on a timeout may not kill its children;
    # the kernel then stops them for us.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Process:
    """A started program whose output lines are collected, with the time they came."""

    def __init__(self, name, args, log_path, **popen_args):
        self.name = name
        self.log_path = log_path
        self.lines = []  # (monotonic time, text)
        self._log = open(log_path, "w", encoding="utf-8", errors="replace")
        self._log.write("$ " + " ".join(args) + "\n")
        self._log.flush()
        self.popen = subprocess.Popen(
            args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            start_new_session=True, preexec_fn=die_with_parent, **popen_args)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for raw in self.popen.stdout:
            text = raw.decode("utf-8", "replace").rstrip("\r\n")
            self.lines.append((time.monotonic(), text))
            self._log.write(text + "\n")
            self._log.flush()

    def running(self):
        return self.popen.poll() is None

    def texts(self):
        return [text for _, text in list(self.lines)]

    def wait_exit(self, what, timeout):
        wait_until(what, lambda: not self.running(), timeout)
        self._reader.join(5)
        return self.popen.returncode

    def stop(self):
        if self.running():
            try:
                os.killpg(self.popen.pid, signal.SIGTERM)
                self.popen.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.popen.pid, signal.SIGKILL)
                self.popen.wait()
            except ProcessLookupError:
                pass
        self._reader.join(5)
        self._log.close()

    def tail(self, count=25):
        return "\n".join(f"  {self.name}| {text}" for text in self.texts()[-count:])


class SerialReader:
    """Reads the far end of the serial pair: the lines Tavrin wrote to its serial port."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.fd, termios.TCSANOW)
        self.lines = []  # (text without line end, ended with CR LF)
        self._pending = b""
        self._stop = False
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        while not self._stop:
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if not ready:
                continue
            try:
                self._pending += os.read(self.fd, 4096)
            except (BlockingIOError, OSError):
                # EIO while no program holds the other end open: nothing to read yet.
                time.sleep(0.1)
                continue
            while b"\n" in self._pending:
                line, self._pending = self._pending.split(b"\n", 1)
                crlf = line.endswith(b"\r")
                self.lines.append((line.rstrip(b"\r").decode("latin-1"), crlf))

    def sentences(self, start=0):
        return [text for text, _ in self.lines[start:]]

    def close(self):
        self._stop = True
        self._thread.join(2)
        os.close(self.fd)


class Session:
    """Owns everything a scenario starts, and stops it all on the way out."""

    def __init__(self, tavrin, broker, work_dir):
        self.tavrin_path = os.path.abspath(tavrin)
        self.broker_path = os.path.abspath(broker)
        self.dir = os.path.abspath(work_dir)
        self.processes = []
        self.serial = None
        self.display = None
        self.tavrin = None
        self.tavrin_runs = 0

    def __enter__(self):
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        os.makedirs(self.path("runtime"), mode=0o700)
        return self

    def __exit__(self, kind, value, trace):
        if kind is not None:
            for process in self.processes:
                print(f"--- last output of {process.name} ({process.log_path}):\n"
                      f"{process.tail()}", file=sys.stderr)
        if self.serial:
            self.serial.close()
        for process in reversed(self.processes):
            try:
                process.stop()
            except Exception as error:  # keep stopping the others
                print(f"could not stop {process.name}: {error}", file=sys.stderr)
        return False

    def path(self, name):
        return os.path.join(self.dir, name)

    def start(self, name, args, **popen_args):
        process = Process(name, args, self.path(name + ".out"), **popen_args)
        self.processes.append(process)
        return process

    # --- the private X server and the keys a person would press

    def start_display(self):
        # Xvfb picks a free display number itself and tells it through -displayfd. Without
        # -noreset it resets whenever its last client leaves, between two xdotool calls or
        # two runs of Tavrin, and a client that comes in during a reset is turned away.
        read_end, write_end = os.pipe()
        xvfb = self.start("Xvfb", ["Xvfb", "-displayfd", str(write_end), "-noreset",
                                   "-nolisten", "tcp", "-screen", "0", "1280x1024x24"],
                          pass_fds=[write_end])
        os.close(write_end)
        answer = b""
        deadline = time.monotonic() + WINDOW_TIMEOUT
        # It writes the number and the line end separately; closing the pipe between
        # the two would make the second write fail and stop the server.
        while not answer.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 1)
            chunk = os.read(read_end, 64) if ready else b""
            if ready and not chunk:
                break
            answer += chunk
        os.close(read_end)
        number = answer.decode().strip()
        if not number.isdigit():
            raise Failure(f"Xvfb did not report a display (running: {xvfb.running()})")
        self.display = ":" + number

    def xdotool(self, *args, check=True):
        try:
            result = subprocess.run(["xdotool", *args], capture_output=True, text=True,
                                    env=dict(os.environ, DISPLAY=self.display),
                                    timeout=WINDOW_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure(f"xdotool {' '.join(args)} did not finish") from None
        if check and result.returncode != 0:
            raise Failure(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout.split()

    def windows(self, title):
        return self.xdotool("search", "--onlyvisible", "--name", title, check=False)

    def wait_window(self, title, what):
        def found():
            if self.tavrin and not self.tavrin.running():
                raise Failure(f"Tavrin ended with status {self.tavrin.popen.returncode} "
                              f"while waiting for {what}")
            return self.windows(title)

        return wait_until(what, found, WINDOW_TIMEOUT)[0]

    def wait_window_gone(self, title, what):
        wait_until(what, lambda: not self.windows(title), WINDOW_TIMEOUT)

    def focus(self, window):
        # No window manager runs, so nothing gives a new window the keyboard: do it the
        # way a click would.
        self.xdotool("windowfocus", "--sync", window)

    def keys(self, *keys):
        self.xdotool("key", "--delay", "80", *keys)

    def type_text(self, text):
        self.xdotool("type", "--delay", "30", text)

    def choose_menu_item(self, window, accelerator):
        """Opens "&Logs" with Alt+L and picks the item by its underlined letter."""
        def shown():
            return self.xdotool("search", "--onlyvisible", "--pid", str(self.tavrin.popen.pid),
                                check=False)

        before = len(shown())
        self.focus(window)
        self.keys("alt+l")
        # The letter must reach the open menu, not the window under it.
        wait_until("the \"&Logs\" menu to open", lambda: len(shown()) > before, WINDOW_TIMEOUT)
        self.keys(accelerator)

    def enter_file_name(self, title, what, path):
        dialog = self.wait_window(title, f"the \"{what}\" dialog")
        self.focus(dialog)
        self.keys("ctrl+a")  # the name box starts with "*.log"
        self.type_text(path)
        self.keys("Return")
        self.wait_window_gone(title, f"the \"{what}\" dialog to close")

    # --- the programs under the test

    def start_serial_pair(self):
        self.com1 = self.path("com1")
        self.far_end = self.path("gps")
        self.start("socat", ["socat", "-d", "-d",
                             f"pty,raw,echo=0,link={self.com1}",
                             f"pty,raw,echo=0,link={self.far_end}"])
        wait_until("socat's pseudo-terminal links",
                   lambda: os.path.exists(self.com1) and os.path.exists(self.far_end),
                   WINDOW_TIMEOUT)

    def start_broker(self, *options):
        # Tavrin keeps the port as a 16-bit signed number, so the port must be below 32768,
        # which is below Linux's range for ports that the system hands out itself.
        for _ in range(20):
            port = free_port(random.randrange(20000, 32768))
            if port is None:
                continue
            broker = self.start("broker", [self.broker_path, "--port", str(port), "--verbose",
                                           *options])
            wait_until("the demo broker to listen or fail",
                       lambda: any("listening on" in t for t in broker.texts())
                       or not broker.running(), WINDOW_TIMEOUT)
            if broker.running():
                self.broker, self.broker_port = broker, port
                return
            if not any("cannot listen" in t for t in broker.texts()):
                raise Failure(f"the demo broker ended with status {broker.popen.returncode}")
            self.processes.remove(broker)  # lost a race for the port: try another
            broker.stop()
        raise Failure("the demo broker found no free port")

    def write_settings(self):
        with open(self.path("setup.cfg"), "wb") as settings:
            settings.write(f'"127.0.0.1","{self.broker_port}","1"\r\n'.encode())

    def start_tavrin(self, *options):
        self.tavrin_runs += 1
        env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=self.path("runtime"), XDG_CONFIG_HOME=self.path("config"))
        self.tavrin = self.start(f"tavrin-{self.tavrin_runs}", [self.tavrin_path, *options],
                                 cwd=self.dir, env=env)
        return self.wait_window(SETUP_TITLE, "the setup window")

    def connect_and_exit(self, setup_window, until, what, timeout=SENTENCE_TIMEOUT):
        """Enter presses "Connect to Broker"; Alt+E presses the client window's "&Exit"."""
        self.focus(setup_window)
        self.keys("Return")
        client = self.wait_window(CLIENT_TITLE, "the client window")
        self.wait_window_gone(SETUP_TITLE, "the setup window to close after Connect")
        wait_until(what, until, timeout)
        self.focus(client)
        self.keys("alt+e")
        status = self.tavrin.wait_exit("Tavrin to end after \"&Exit\"", WINDOW_TIMEOUT)
        check(status == 0, f"Tavrin ended with status {status} after \"&Exit\"")

    def broker_replies(self):
        """The broker's replies, each as a dict of name to value, in the order sent."""
        replies = []
        for text in self.broker.texts():
            match = re.match(r"client \d+: sent (.*)$", text)
            if match:
                words = match.group(1).split()
                replies.append(dict(zip(words[::2], words[1::2])) | {"_names": words[::2]})
        return replies


def free_port(port):
    with socket.socket() as probe:
        try:
            probe.bind(("127.0.0.1", port))
        except OSError:
            return None
    return port


def check(condition, message):
    if not condition:
        raise Failure(message)


def broker_minutes(degrees, units, hemisphere, negative):
    """Signed minutes of arc from the broker's whole degrees and hundred-thousandths."""
    minutes = int(degrees) * 60 + int(units) / 100000
    return -minutes if hemisphere == negative else minutes


# --- scenario 1: a live feed read by gpsd

def check_broker_lines(session):
    texts = session.broker.texts()
    registrations = [i for i, t in enumerate(texts) if "registered:" in t]
    replies = [i for i, t in enumerate(texts) if ": sent " in t]
    check(len(registrations) == 1,
          f"expected one registration, the broker saw {len(registrations)}")
    check(replies, "the broker answered no poll")
    check(texts[registrations[0]].endswith("registered: " + REGISTRATION),
          f"registration line was {texts[registrations[0]]!r}")
    check(registrations[0] < replies[0], "a poll was answered before the registration")
    ignored = [t for t in texts if "ignored:" in t]
    check(not ignored, f"the broker ignored lines from Tavrin: {ignored}")
    for reply in session.broker_replies():
        # The broker answers the names it was asked for, in the order asked.
        check(reply["_names"] == POLL_NAMES, f"a poll asked for {reply['_names']}")
    times = [session.broker.lines[i][0] for i in replies]
    gaps = [b - a for a, b in zip(times, times[1:])]
    # Polls come every 1080 ms; a slow machine can only make the gaps longer.
    check(statistics.median(gaps) > 0.9, f"polls came too fast: {gaps}")


def unused_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def run_live(session):
    follow_flight(session, network=False)


def run_network(session):
    follow_flight(session, network=True)


def follow_flight(session, network):
    session.start_display()
    session.start_serial_pair()
    # South and east of Greenwich, where the signs of both coordinates come from the
    # sentence's hemisphere letters; the log scenario flies north and west.
    session.start_broker("--lat", "-33.95", "--lon", "151.18", "--heading", "30")
    session.write_settings()

    # Tavrin's TCP server listens from the start, before gpsd connects to it.
    nmea_port = unused_port()
    setup = session.start_tavrin(*(["--tcp-port", str(nmea_port)] if network else []))
    source = f"tcp://127.0.0.1:{nmea_port}" if network else session.far_end

    gpsd_port = unused_port()
    # A shared-memory key of its own, so that it does not meet a system gpsd or another run.
    gpsd_env = dict(os.environ, GPSD_SHM_KEY=hex(0x47500000 + random.randrange(0xFFFF)))
    # -b: read only, so gpsd never writes probes back into Tavrin's port.
    gpsd = session.start("gpsd", ["gpsd", "-N", "-n", "-b", "-S", str(gpsd_port), source],
                         env=gpsd_env)
    wait_until("gpsd to listen", lambda: can_connect(gpsd_port) or not gpsd.running(),
               WINDOW_TIMEOUT)
    check(gpsd.running(), "gpsd did not start")
    gpspipe = session.start("gpspipe", ["gpspipe", "-w", f"127.0.0.1:{gpsd_port}"])

    def reports():
        found = []
        for text in gpspipe.texts():
            if text.startswith("{"):
                report = json.loads(text)
                if report.get("class") == "TPV" and "lat" in report and "lon" in report:
                    found.append(report)
        return found

    # Over the network each position comes as RMC and GGA, and gpsd reports both.
    def positions():
        return {(report["lat"], report["lon"]) for report in reports()}

    raw = RawLines(nmea_port) if network else None
    if network:
        # Two minutes of the climb: 110 positions 1.08 s apart.
        session.connect_and_exit(setup, lambda: len(positions()) >= 110,
                                 "two minutes of positions from gpsd", 4 * SENTENCE_TIMEOUT)
    else:
        session.connect_and_exit(setup, lambda: len(positions()) >= 6, "six positions from gpsd")
    wait_until("the broker to see Tavrin go",
               lambda: any("disconnected" in t for t in session.broker.texts()), WINDOW_TIMEOUT)

    check_broker_lines(session)
    if network:
        raw.close()
        check_standard_lines(session, reports(), raw.lines)
        return

    sent = []
    for reply in session.broker_replies():
        sent.append((broker_minutes(reply["lad"], reply["lam"], reply["las"], "S"),
                     broker_minutes(reply["lod"], reply["lom"], reply["los"], "W"),
                     f"{int(reply['hrs']):02}:{int(reply['min']):02}:00"))
    matched = set()
    for report in reports():
        lat, lon = report["lat"] * 60, report["lon"] * 60
        # The sentence carries hundredths of a minute: truncated to thousandths, then
        # rounded, so it is never more than 0.01 minute from what the broker sent.
        near = [i for i, (s_lat, s_lon, _) in enumerate(sent)
                if abs(lat - s_lat) <= 0.01 + 1e-6 and abs(lon - s_lon) <= 0.01 + 1e-6]
        check(near, f"gpsd reported {report['lat']}, {report['lon']}, which the broker "
                    f"never sent")
        check(any(report.get("time", "").endswith(f"T{sent[i][2]}.000Z") for i in near),
              f"gpsd reported the time {report.get('time')} for a position sent at "
              f"{[sent[i][2] for i in near]}")
        matched.update(near)
    check(len(matched) >= 6, f"only {len(matched)} of the broker's positions reached gpsd")
    print(f"ok: {len(reports())} gpsd reports matched {len(matched)} of the "
          f"{len(sent)} positions that the broker sent")


class RawLines:
    """A TCP client of Tavrin's NMEA server of its own, keeping every line it gets."""

    def __init__(self, port):
        self.lines = []
        self._socket = socket.create_connection(("127.0.0.1", port), timeout=WINDOW_TIMEOUT)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        pending = b""
        while True:
            try:
                data = self._socket.recv(4096)
            except OSError:
                return
            if not data:
                return
            pending += data
            *done, pending = pending.split(b"\r\n")
            self.lines.extend(line.decode("ascii", "replace") for line in done)

    def close(self):
        try:
            self._socket.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._socket.close()
        self._reader.join(5)


def seconds_of_day(text):
    """Seconds since midnight of gpsd's "...THH:MM:SS.sssZ" or of "HH:MM"."""
    clock = text.split("T")[-1].rstrip("Z").split(":")
    return int(clock[0]) * 3600 + int(clock[1]) * 60 + (float(clock[2]) if len(clock) > 2 else 0)


# The EGM96 geoid 22.1 m above the ellipsoid where the flight starts, as PROJ's
# egm96_15.gtx gives it; the flight moves it by less than half a metre.
START_GEOID_SEPARATION = 22.1
EGM96_GRID = "/usr/share/proj/egm96_15.gtx"


def check_standard_lines(session, reports, raw_lines):
    replies = session.broker_replies()
    reply_times = [session.broker.lines[i][0] for i, t in enumerate(session.broker.texts())
                   if ": sent " in t]
    sent = [(broker_minutes(r["lad"], r["lam"], r["las"], "S"),
             broker_minutes(r["lod"], r["lom"], r["los"], "W"),
             int(r["hrs"]) * 3600 + int(r["min"]) * 60) for r in replies]
    matched = set()
    last_time = None
    for report in reports:
        lat, lon = report["lat"] * 60, report["lon"] * 60
        # Four decimals of minutes, rounded from the broker's five.
        near = [i for i, (s_lat, s_lon, _) in enumerate(sent)
                if abs(lat - s_lat) <= 0.00005 + 1e-7 and abs(lon - s_lon) <= 0.00005 + 1e-7]
        check(near, f"gpsd reported {report['lat']}, {report['lon']}, which the broker "
                    f"never sent to 0.0001 minute")
        # Its own seconds: in the broker's minute, or up to 1.1 s before it began.
        when = seconds_of_day(report["time"])
        check(any(-1.1 <= (when - sent[i][2]) % 86400 < 60 or
                  -1.1 <= (when - sent[i][2]) % 86400 - 86400 < 0 for i in near),
              f"gpsd reported the time {report['time']} for a position of the minute "
              f"{[sent[i][2] for i in near]}")
        check(last_time is None or (when - last_time) % 86400 < 3600,
              f"the time went back to {report['time']}")
        last_time = when
        matched.update(near)
    check(len(matched) >= 100, f"only {len(matched)} of the broker's positions reached gpsd")

    # Speed over the ground as the broker gave it, and the climb from its altitudes.
    broker_speed = statistics.mean(float(r["gnd"]) * 1852 / 3600 for r in replies)
    broker_climb = ((float(replies[-1]["alt"]) - float(replies[0]["alt"])) * 0.3048 /
                    (reply_times[-1] - reply_times[0]))
    speeds = [r["speed"] for r in reports if "speed" in r]
    climbs = [r["climb"] for r in reports if "climb" in r]
    check(speeds and climbs, "gpsd reported no speed or no climb")
    gpsd_speed, gpsd_climb = statistics.mean(speeds), statistics.mean(climbs)
    check(abs(gpsd_speed - broker_speed) <= 0.02 * broker_speed,
          f"gpsd's mean speed {gpsd_speed:.3f} m/s is not the broker's {broker_speed:.3f}")
    check(abs(gpsd_climb - broker_climb) <= 0.10 * broker_climb,
          f"gpsd's mean climb {gpsd_climb:.3f} m/s is not the broker's {broker_climb:.3f}")

    # The geoid: gpsd's ellipsoid height less its sea-level height is the GGA's separation.
    separations = set()
    for line in raw_lines:
        fields = line.split(",")
        if fields[0] == "$GPGGA" and fields[11]:
            separations.add(float(fields[11]))
    heights = [r for r in reports if "altHAE" in r and "altMSL" in r]
    check(heights, "gpsd reported no heights")
    if os.path.exists(EGM96_GRID):
        check(separations, "the GGA lines carry no geoid separation")
        check(all(abs(s - START_GEOID_SEPARATION) <= 1.0 for s in separations),
              f"geoid separations {sorted(separations)} are not EGM96's near Sydney")
        for report in heights:
            difference = report["altHAE"] - report["altMSL"]
            check(any(abs(difference - s) <= 0.051 for s in separations),
                  f"gpsd's altHAE - altMSL is {difference:.2f} m, not a separation that "
                  f"the GGA lines carried ({sorted(separations)})")
    else:
        check(not separations, "a geoid separation without the grid")
    print(f"ok: {len(reports)} gpsd reports matched {len(matched)} of the {len(sent)} "
          f"positions; speed {gpsd_speed:.2f} m/s (broker {broker_speed:.2f}), climb "
          f"{gpsd_climb:.3f} m/s (broker {broker_climb:.3f}), geoid {sorted(separations)}")


def can_connect(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


# --- scenario 2: record a log, then play it back

def read_log(path):
    """The records of a log file: (sentence, altitude) pairs of quoted CR LF lines."""
    with open(path, "rb") as log:
        data = log.read()
    check(data.endswith(b"\r\n"), "the log does not end with CR LF")
    lines = data[:-2].split(b"\r\n")
    check(len(lines) % 2 == 0, f"the log has an odd number of lines ({len(lines)})")
    fields = []
    for line in lines:
        check(len(line) >= 2 and line.startswith(b'"') and line.endswith(b'"'),
              f"log line {line!r} is not one quoted field")
        fields.append(line[1:-1].decode("latin-1"))
    return list(zip(fields[::2], fields[1::2]))


def run_log(session):
    session.start_display()
    session.start_serial_pair()
    session.serial = SerialReader(session.far_end)
    session.start_broker()
    session.write_settings()
    log_path = session.path("flight.log")

    setup = session.start_tavrin()
    session.choose_menu_item(setup, "c")
    session.enter_file_name(CREATE_LOG_TITLE, "Create a Log File", log_path)
    check(os.path.exists(log_path) and os.path.getsize(log_path) == 0,
          "\"Create a Log\" did not create an empty log")
    session.connect_and_exit(setup, lambda: len(session.serial.lines) >= 6,
                             "six sentences on the serial line")

    records = read_log(log_path)
    recorded = session.serial.sentences()
    check(all(crlf for _, crlf in session.serial.lines), "a sentence went out without CR LF")
    check([s for s, _ in records] == recorded,
          f"the log's sentences differ from the serial line's:\n{records}\n{recorded}")
    check(all(s.startswith("$GPRMC,") for s in recorded), f"not position sentences: {recorded}")
    altitudes = [reply["alt"] for reply in session.broker_replies()]
    check([a for _, a in records] == altitudes[:len(records)],
          f"the log's altitudes {[a for _, a in records]} are not the broker's {altitudes}")
    print(f"ok: the log holds the {len(records)} sentences of the connection")

    with open(log_path, "rb") as log:
        log_bytes = log.read()
    mark = len(session.serial.lines)
    nmea_port = unused_port()
    setup = session.start_tavrin("--tcp-port", str(nmea_port))
    network = RawLines(nmea_port)
    session.choose_menu_item(setup, "p")
    session.enter_file_name(PLAY_LOG_TITLE, "Play a Log File", log_path)

    # At speed 1 every record but the last goes out, one a second.
    expected = [s for s, _ in records][:-1]
    wait_until(f"{len(expected)} played sentences",
               lambda: len(session.serial.lines) - mark >= len(expected),
               SENTENCE_TIMEOUT + len(expected) * 2)
    # Prove a negative: the last record would follow about a second after the others.
    time.sleep(3)
    played = session.serial.sentences(mark)
    check(played != expected + [s for s, _ in records][-1:],
          "playback sent the log's last record too, which it never sends")
    check(played == expected,
          f"playback sent\n{played}\ninstead of the recorded\n{expected}")
    check(all(crlf for _, crlf in session.serial.lines[mark:]),
          "a played sentence went out without CR LF")
    with open(log_path, "rb") as log:
        check(log.read() == log_bytes, "playing the log changed it")
    print(f"ok: playback sent the {len(played)} recorded sentences")
    network.close()
    check_played_lines([line for line in network.lines if line.startswith("$GPRMC,")],
                       expected)

    # The setup window's "Exit" has no key of its own: from the host box, which has the
    # focus, Shift+Tab goes back over the speed list to it.
    session.focus(session.wait_window(SETUP_TITLE, "the setup window after playback"))
    session.keys("shift+Tab", "shift+Tab", "space")
    status = session.tavrin.wait_exit("Tavrin to end after the setup window's \"Exit\"",
                                      WINDOW_TIMEOUT)
    check(status == 0, f"Tavrin ended with status {status} after \"Exit\"")


def nmea_checksum_ok(line):
    body, _, checksum = line[1:].partition("*")
    total = 0
    for byte in body.encode("ascii"):
        total ^= byte
    return checksum == f"{total:02X}"


def check_played_lines(lines, recorded):
    """A played log on the network: the recorded positions with their logged decimals, each
    at its own moment, 1.08 s apart within a logged minute and inside that minute."""
    check(len(lines) == len(recorded),
          f"the network got {len(lines)} RMC lines for {len(recorded)} played records")
    previous = None
    for line, logged in zip(lines, recorded):
        check(nmea_checksum_ok(line), f"bad checksum: {line}")
        fields = line.split("*")[0].split(",")
        logged_fields = logged.split(",")
        check(fields[3:7] == logged_fields[3:7],
              f"the position {fields[3:7]} is not the logged {logged_fields[3:7]}")
        check(re.fullmatch(r"\d{6}\.\d\d", fields[1]) and
              fields[1][:4] == logged_fields[1][:4],
              f"the time {fields[1]} is not in the logged minute {logged_fields[1]}")
        when = int(fields[1][:2]) * 3600 + int(fields[1][2:4]) * 60 + float(fields[1][4:])
        if previous is not None:
            step = (when - previous[0]) % 86400
            check(0 < step < 3600, f"the time went back to {fields[1]}")
            if logged_fields[1][:4] == previous[1]:
                check(abs(step - 1.08) < 0.005,
                      f"{fields[1]} is {step:.2f} s after the record before it, not 1.08 s")
        previous = (when, logged_fields[1][:4])
    print(f"ok: the network got the {len(lines)} played records at their own moments, "
          f"{lines[0].split(',')[1]} to {lines[-1].split(',')[1]}")


SCENARIOS = {
    "live": (run_live, ["Xvfb", "xdotool", "socat", "gpsd", "gpspipe"]),
    "network": (run_network, ["Xvfb", "xdotool", "socat", "gpsd", "gpspipe"]),
    "log": (run_log, ["Xvfb", "xdotool", "socat"]),
}


def main():
    if len(sys.argv) not in (4, 5) or sys.argv[1] not in SCENARIOS:
        print(__doc__, file=sys.stderr)
        return 2
    scenario, tools = SCENARIOS[sys.argv[1]]
    # gpsd lives in /usr/sbin, which an ordinary user's PATH may lack.
    os.environ["PATH"] = os.environ.get("PATH", "/usr/bin:/bin") + ":/usr/sbin:/sbin"
    missing = [tool for tool in tools if not shutil.which(tool)]
    if missing:
        print(f"skipped: {', '.join(missing)} not installed (scripts/install-deps installs them)")
        return SKIP

    # A signal from the test runner still stops everything this script started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work_dir = sys.argv[4] if len(sys.argv) == 5 else f"e2e-{sys.argv[1]}"
    try:
        with Session(sys.argv[2], sys.argv[3], work_dir) as session:
            scenario(session)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
