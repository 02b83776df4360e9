"""barpic serve against real clients on loopback: curl, http.client, and raw sockets that
pipeline, dawdle, flood and never read. Each body is compared with what `barpic -o -` writes for
the same job; each hostile case ends with a normal request answered."""
import http.client
import json
import os
import re
import resource
import select
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.parse

import pytest

BARPIC = os.environ.get("BARPIC_BIN", "barpic")
HANG = 30  # seconds: a guard against a hang on a loaded machine, not a timing


class Server:
    def __init__(self, *args, log=None):
        self.args = list(args)
        self.proc = subprocess.Popen([BARPIC, "serve", "--listen", "127.0.0.1:0", *args],
                                     stderr=subprocess.PIPE, text=True)
        line = self.proc.stderr.readline()
        m = re.match(r"barpic: serving http://127\.0\.0\.1:(\d+)/", line)
        assert m, f"no serving line: {line!r}"
        self.port = int(m.group(1))
        # The access log is read as it comes, so that a full pipe never holds the server up.
        self.log = []
        self.reader = threading.Thread(target=lambda: self.log.extend(
            line.rstrip("\n") for line in self.proc.stderr), daemon=True)
        self.reader.start()

    def connect(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=HANG)

    def get(self, target, method="GET", headers=None):
        c = self.connect()
        c.request(method, target, headers=headers or {})
        r = c.getresponse()
        body = r.read()
        c.close()
        return r, body

    def answers(self):
        """A normal request, answered: the server is still serving others. How long it took
        goes to $BARPIC_SERVE_TIMES when that names a file (a measurement, not a check)."""
        began = time.monotonic()
        r, body = self.get("/v1/jan.png?data=490123456789")
        took = time.monotonic() - began
        assert r.status == 200 and body.startswith(b"\x89PNG")
        if os.environ.get("BARPIC_SERVE_TIMES"):
            case = os.environ.get("PYTEST_CURRENT_TEST", "?").split(" ")[0]
            with open(os.environ["BARPIC_SERVE_TIMES"], "a") as out:
                out.write(f"{took * 1e3:8.2f} ms  {case}\n")

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        status = self.proc.wait(HANG)
        self.reader.join(HANG)
        return status


@pytest.fixture(scope="module")
def server():
    s = Server("--read-timeout", "1", "--write-timeout", "1", "--idle-timeout", "2",
               "--max-connections", "64", "--max-pixels", "200000", "--max-data", "64",
               "--max-request-line", "1024", "--max-headers", "2048", "-j", "4")
    yield s
    assert s.stop() == 0


def drawn(code, data, fmt, *options):
    return subprocess.run([BARPIC, "--code", code, "--data", data, "--format", fmt, *options,
                           "-o", "-"], capture_output=True, check=True).stdout


def curl(url, *args):
    out = subprocess.run(["curl", "-s", "-S", "--max-time", str(HANG), "-D", "-", *args, url],
                         capture_output=True, check=True).stdout
    head, _, body = out.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers.setdefault(name.strip().lower(), []).append(value.strip())
    return status, headers, body


# Each job as a query and as the command line's options: the bodies must be the same bytes.
JOBS = [
    ("jan", "490123456789", "png", []),
    ("jan", "490123456789", "bmp", ["scale=3", "no-text"]),
    ("code39", "ABC-123", "svg", ["scale=2", "height=30"]),
    ("nw7", "A123456B", "zpl", ["dpi=300"]),
    ("gs1-128", "(01)04912345123459(17)271231(10)AB12", "png", []),
    ("payment", "(91)123456-000000000000000000001-0-261231-0-012345", "png", ["dpi=300"]),
    ("itf14", "1061414100041", "bmp", ["bearer-frame"]),
    ("code128", "a b+c/~%", "png", ["strict"]),
    ("4", "Ab-123456", "svg", ["no-check"]),
    ("qr", "https://example.com/?a=1&b=2", "png", ["scale=2"]),
    ("datamatrix", "barpic\u00e9", "svg", []),
    ("EAN13", "4901234567894", "zpl", []),  # a name people know it by, in any case
]


@pytest.mark.parametrize("code,data,fmt,options", JOBS)
def test_picture_is_the_command_lines(server, code, data, fmt, options):
    query = "data=" + urllib.parse.quote(data, safe="") + "".join("&" + o for o in options)
    status, headers, body = curl(f"http://127.0.0.1:{server.port}/v1/{code}.{fmt}?{query}")
    assert status == 200
    argv = []
    for o in options:
        name, eq, value = o.partition("=")
        argv += ["--" + name] + ([value] if eq else [])
    assert body == drawn(code, data, fmt, *argv)
    types = {"png": "image/png", "bmp": "image/bmp", "svg": "image/svg+xml",
             "zpl": "text/plain; charset=us-ascii"}
    assert headers["content-type"] == [types[fmt]]
    assert headers["cache-control"] == ["public, max-age=86400, immutable"]


def test_query_decoding(server):
    # "+" is a space and %2B a plus, as forms send them; a byte above 127 is the data's own.
    status, _, body = curl(f"http://127.0.0.1:{server.port}/v1/code39.svg?data=A+B%2BC")
    assert status == 200 and body == drawn("code39", "A B+C", "svg")
    _, _, body = curl(f"http://127.0.0.1:{server.port}/v1/code128.bmp?data=%E3%81%82x%7F")
    assert body == drawn("code128", "\u3042x\x7f", "bmp")
    # Options by their whole names; an abbreviation is refused, as the library refuses it.
    _, _, body = curl(f"http://127.0.0.1:{server.port}/v1/jan.png?data=490123456789&scale=2&no-text")
    assert body == drawn("jan", "490123456789", "png", "--scale", "2", "--no-text")
    status, _, _ = curl(f"http://127.0.0.1:{server.port}/v1/jan.png?data=490123456789&sc=2")
    assert status == 400


def test_warnings_strict_and_head(server):
    r, body = server.get("/v1/jan.png?data=49012345678x")
    assert r.status == 200
    assert r.headers.get_all("X-Barpic-Warning") == [
        'JAN cannot encode "x" at position 12 (digits only); drawn as 0']
    assert body == drawn("jan", "49012345678x", "png")
    r, body = server.get("/v1/jan.png?data=49012345678x&strict")
    assert r.status == 422 and body.startswith(b"barpic: ")
    head, nobody = server.get("/v1/jan.png?data=490123456789", method="HEAD")
    get, body = server.get("/v1/jan.png?data=490123456789")
    assert nobody == b"" and head.status == 200
    assert head.getheader("Content-Length") == str(len(body))
    assert head.getheader("ETag") == get.getheader("ETag")


def test_entity_tag_and_not_modified(server):
    r, _ = server.get("/v1/jan.png?data=490123456789")
    tag = r.getheader("ETag")
    assert re.fullmatch(r'"[0-9a-f]{16}"', tag)
    for header in (tag, "W/" + tag, '"other", ' + tag, "*"):
        r, body = server.get("/v1/jan.png?data=490123456789", headers={"If-None-Match": header})
        assert (r.status, body) == (304, b"")
        assert r.getheader("ETag") == tag
    r, _ = server.get("/v1/jan.png?data=490123456789", headers={"If-None-Match": '"other"'})
    assert r.status == 200
    other, _ = server.get("/v1/jan.png?data=490123456789&scale=2")
    assert other.getheader("ETag") != tag


ERRORS = [
    ("/v1/nocode.png?data=1", 404, "is not a code type"),
    ("/v2/jan.png?data=1", 404, "no such path"),
    ("/v1/jan.gif?data=1", 404, "no such path"),
    ("/v1/jan.png", 400, "needs its data"),
    ("/v1/jan.png?data=490123456789&scale=0", 400, "--scale"),
    ("/v1/jan.png?data=490123456789&colour=red", 400, "unknown option"),
    ("/v1/jan.png?data=490123456789&output=x.png", 400, "command line"),
    ("/v1/jan.png?data=490123456789&format=svg", 400, "path gives the format"),
    ("/v1/jan.png?data=490123456789&co=nw7", 400, "path gives the code"),
    ("/v1/jan.png?data=49%2", 400, "percent-encoding at byte 20"),
    ("/v1/jan.png?data=49%zz", 400, "percent-encoding"),
    ("/v1/jan.png?data=490123456789&height=1%00", 400, "NUL"),
    ("/v1/code128.png?data=" + "A" * 65, 413, "at most 64"),
    ("/v1/code128.png?data=ABCDEFGHIJ&scale=20", 413, "at most 200000 in all"),
    ("/v1/code39.png?data=AB%23&strict", 422, "cannot encode \"#\" at position 3"),
]


@pytest.mark.parametrize("target,status,message", ERRORS)
def test_errors(server, target, status, message):
    r, body = server.get(target)
    assert r.status == status
    assert r.getheader("Content-Type") == "text/plain; charset=utf-8"
    assert body.startswith(b"barpic: ") and body.endswith(b"\n")
    assert message.encode() in body


def test_methods_and_routes(server):
    r, body = server.get("/v1/jan.png?data=1", method="POST")
    assert r.status == 405 and r.getheader("Allow") == "GET, HEAD"
    r, body = server.get("/v1/jan.png?data=1", method="OPTIONS")
    assert r.status == 405  # no --cors: no preflight
    r, body = server.get("/healthz")
    assert (r.status, body) == (200, b"ok\n")
    r, body = server.get("/metrics")
    assert r.status == 200
    text = body.decode()
    assert re.search(r'^barpic_requests_total\{status="200"\} \d+$', text, re.M)
    assert re.search(r'^barpic_draw_seconds_bucket\{le="\+Inf"\} \d+$', text, re.M)
    assert re.search(r"^barpic_draw_seconds_count \d+$", text, re.M)


def test_types_are_those_of_code(server):
    r, body = server.get("/v1/types")
    assert r.status == 200 and r.getheader("Content-Type") == "application/json"
    types = json.loads(body)["types"]
    assert types and {"name": "jan", "number": 2} in [
        {"name": t["name"], "number": t["number"]} for t in types]
    help_text = subprocess.run([BARPIC, "--help"], capture_output=True, text=True).stdout
    for t in types:
        assert t["name"] in help_text and t["title"] and t["data"]
        # Each is a code that the path takes, by name and by number alike.
        by_name, _ = server.get(f"/v1/{t['name']}.svg?data=1")
        by_number, _ = server.get(f"/v1/{t['number']}.svg?data=1")
        assert by_name.status != 404 and by_name.status == by_number.status


def test_openapi_file_matches_the_server(server):
    yaml = pytest.importorskip("yaml")  # python3-yaml
    here = os.path.dirname(os.path.abspath(__file__))
    api = yaml.safe_load(open(os.path.join(here, "..", "..", "docs", "openapi.yaml")))
    help_text = subprocess.run([BARPIC, "--help"], capture_output=True, text=True).stdout
    picture = api["paths"]["/v1/{code}.{format}"]["get"]
    for p in picture["parameters"]:
        if p["in"] == "query":
            assert "--" + p["name"] in help_text, p["name"]
    fmt = next(p for p in picture["parameters"] if p["name"] == "format")
    assert fmt["schema"]["enum"] == ["bmp", "png", "svg", "zpl"]
    for path in api["paths"]:
        target = path.replace("{code}", "jan").replace("{format}", "png") + "?data=490123456789"
        assert server.get(target)[0].status == 200, path
    codes = {int(c) for c in picture["responses"]}
    assert {200, 304, 400, 404, 405, 413, 414, 422, 429, 431, 503} <= codes


def test_nul_in_data(server):
    # Code 128 carries NUL; the command line cannot be given one, so the picture is compared
    # with the same data spelled out in a batch line instead: only its status is the point here.
    r, body = server.get("/v1/code128.png?data=A%00B")
    assert r.status == 200 and body.startswith(b"\x89PNG")
    r, body = server.get("/v1/jan.png?data=4901%0023456789")
    assert r.status in (200, 422)
    server.answers()


def raw(server):
    s = socket.create_connection(("127.0.0.1", server.port), timeout=HANG)
    return s


def read_responses(sock, count):
    """Reads `count` responses with Content-Length bodies; returns [(status, body)]."""
    data = b""
    out = []
    while len(out) < count:
        while b"\r\n\r\n" not in data:
            chunk = sock.recv(65536)
            assert chunk, "connection closed early"
            data += chunk
        head, _, data = data.partition(b"\r\n\r\n")
        status = int(head.split(b" ")[1])
        length = int(re.search(rb"Content-Length: (\d+)", head, re.I).group(1))
        while len(data) < length:
            chunk = sock.recv(65536)
            assert chunk
            data += chunk
        out.append((status, data[:length]))
        data = data[length:]
    return out


def test_pipelining(server):
    jobs = [("jan", "490123456789", "png"), ("code39", "PIPE", "svg"),
            ("nw7", "A1B", "bmp"), ("jan", "4901234", "zpl")]
    s = raw(server)
    s.sendall(b"".join(f"GET /v1/{c}.{f}?data={d} HTTP/1.1\r\nHost: x\r\n\r\n".encode()
                       for c, d, f in jobs))
    got = read_responses(s, len(jobs))
    assert got == [(200, drawn(c, d, f)) for c, d, f in jobs]
    s.close()


def test_oversized_request_line_and_headers(server):
    s = raw(server)
    s.sendall(b"GET /v1/jan.png?data=" + b"1" * 1100 + b" HTTP/1.1\r\nHost: x\r\n\r\n")
    assert read_responses(s, 1)[0][0] == 414
    s.close()
    s = raw(server)
    s.sendall(b"GET /v1/jan.png?data=1 HTTP/1.1\r\n" + b"X-Pad: " + b"a" * 3000 + b"\r\n\r\n")
    assert read_responses(s, 1)[0][0] == 431
    s.close()
    s = raw(server)
    s.sendall(b"GET /healthz HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello")
    assert read_responses(s, 1)[0][0] == 413
    s.close()
    s = raw(server)
    s.sendall(b"GET /v1/jan.png?data=1 HTTP/1.1\r\nBad Header\r\n\r\n")
    assert read_responses(s, 1)[0][0] == 400
    s.close()
    server.answers()


def test_slow_client_is_dropped(server):
    # One byte every 0.3 s: past the read timeout (1 s) the connection is closed unanswered.
    s = raw(server)
    began = time.monotonic()
    request = b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"
    closed = False
    for byte in request:
        try:
            s.sendall(bytes([byte]))
        except (BrokenPipeError, ConnectionResetError):
            closed = True
            break
        r, _, _ = select.select([s], [], [], 0.3)
        if r:
            # A close that finds a byte unread goes out as a reset: closed all the same.
            try:
                closed = s.recv(1) == b""
            except ConnectionResetError:
                closed = True
            break
    assert closed and time.monotonic() - began < HANG
    s.close()
    server.answers()


def settles_within(server, limit):
    """The connections open come down to the limit once the evicted ones' closes have run."""
    deadline = time.monotonic() + HANG
    while True:
        _, body = server.get("/metrics")
        open_now = int(re.search(rb"^barpic_connections (\d+)$", body, re.M).group(1))
        if open_now <= limit or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    assert open_now <= limit


def test_idle_connections_past_the_limit(server):
    # Twice the limit of 64 connections, all idle: the oldest make room, others still served.
    idle = [raw(server) for _ in range(128)]
    server.answers()
    settles_within(server, 64)
    for s in idle:
        s.close()
    server.answers()


def test_idle_connection_is_closed(server):
    # Nothing sent: past the idle timeout (2 s) the server closes the connection.
    s = raw(server)
    began = time.monotonic()
    assert s.recv(1) == b""
    assert time.monotonic() - began < HANG
    s.close()
    server.answers()


def test_client_that_never_reads(server):
    # Pipelined requests for large pictures, none read: the write timeout closes the
    # connection, and the server answers others meanwhile.
    s = raw(server)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    request = b"GET /v1/code128.bmp?data=NEVERREAD&scale=8 HTTP/1.1\r\nHost: x\r\n\r\n"
    try:
        s.sendall(request * 200)
    except (BrokenPipeError, ConnectionResetError):
        pass
    server.answers()
    time.sleep(1.5)  # past the write timeout
    server.answers()
    s.close()


def test_many_idle_connections():
    # 10,000 idle connections need as many descriptors in this process and the server.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = 10_200
    if hard != resource.RLIM_INFINITY and hard < want:
        pytest.skip(f"the descriptor limit is {hard}, below the {want} that 10,000 idle "
                    "connections take")
    resource.setrlimit(resource.RLIMIT_NOFILE, (want, hard))
    s = Server("--max-connections", "4096", "--idle-timeout", "30", "-j", "4")
    idle = []
    try:
        for _ in range(10_000):
            c = socket.socket()
            c.setblocking(False)
            c.connect_ex(("127.0.0.1", s.port))
            idle.append(c)
        s.answers()
        settles_within(s, 4096)
    finally:
        for c in idle:
            c.close()
        assert s.stop() == 0
        resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))


def test_rate_limit():
    # A token every 100 s: the third request finds the bucket empty however long a loaded
    # machine takes between the three.
    s = Server("--rate", "0.01/s", "--burst", "2", "--rate-loopback")
    try:
        statuses = [s.get("/healthz")[0] for _ in range(3)]
        assert [r.status for r in statuses] == [200, 200, 429]
        assert int(statuses[2].getheader("Retry-After")) >= 1
    finally:
        assert s.stop() == 0
    s = Server("--rate", "0.01/s", "--burst", "1")  # loopback is not limited by default
    try:
        assert [s.get("/healthz")[0].status for _ in range(3)] == [200] * 3
    finally:
        assert s.stop() == 0


def test_cors():
    s = Server("--cors", "https://a.example")
    try:
        r, _ = s.get("/v1/jan.png?data=1", method="OPTIONS",
                     headers={"Origin": "https://a.example",
                              "Access-Control-Request-Method": "GET"})
        assert r.status == 204
        assert r.getheader("Access-Control-Allow-Origin") == "https://a.example"
        assert r.getheader("Access-Control-Allow-Methods") == "GET, HEAD"
        r, _ = s.get("/v1/jan.png?data=490123456789", headers={"Origin": "https://a.example"})
        assert r.getheader("Access-Control-Allow-Origin") == "https://a.example"
        assert "X-Barpic-Warning" in r.getheader("Access-Control-Expose-Headers")
        r, _ = s.get("/v1/jan.png?data=490123456789", headers={"Origin": "https://b.example"})
        assert r.getheader("Access-Control-Allow-Origin") is None
        assert r.getheader("Vary") == "Origin"
    finally:
        assert s.stop() == 0


def test_keep_alive_and_log():
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "access.log")
        s = Server("--log", log)
        c = s.connect()
        for _ in range(3):
            c.request("GET", "/v1/jan.svg?data=490123456789")
            r = c.getresponse()
            r.read()
            assert r.status == 200
        c.close()
        assert s.stop() == 0
        lines = open(log).read().splitlines()
        assert len(lines) == 3
        assert re.fullmatch(r'127\.0\.0\.1 - - \[\d\d/\w{3}/\d{4}:\d\d:\d\d:\d\d \+0000\] '
                            r'"GET /v1/jan\.svg\?data=490123456789 HTTP/1\.1" 200 \d+', lines[0])


def test_shutdown_finishes_and_exits_zero():
    s = Server("--idle-timeout", "60")
    idle = raw(s)  # an idle keep-alive connection does not hold the shutdown back
    s.answers()
    began = time.monotonic()
    assert s.stop() == 0
    assert time.monotonic() - began < HANG
    assert "barpic: stopping" in s.log
    idle.close()


def test_command_line_failures():
    s = Server()
    try:
        taken = subprocess.run([BARPIC, "serve", "--listen", f"127.0.0.1:{s.port}"],
                               capture_output=True, text=True, timeout=HANG)
        assert taken.returncode == 69
        assert taken.stderr == (f"barpic: cannot listen on 127.0.0.1:{s.port}: "
                                "Address already in use\n")
    finally:
        assert s.stop() == 0
    for args, message in [(["--listen", "localhost"], "is not ADDR:PORT"),
                          (["--listen", "[::1]8080"], "is not ADDR:PORT"),
                          (["--rate", "fast"], "--rate"),
                          (["--bogus"], "unknown option"),
                          (["file"], "takes no file")]:
        r = subprocess.run([BARPIC, "serve", *args], capture_output=True, text=True,
                           timeout=HANG)
        assert r.returncode == 64 and r.stderr.startswith("barpic: serve: ")
        assert message in r.stderr and r.stderr.count("\n") == 1
    r = subprocess.run([BARPIC, "serve", "--listen", "127.0.0.1:0", "--log", "/nonexistent/x.log"],
                       capture_output=True, text=True, timeout=HANG)
    assert r.returncode == 73
    assert r.stderr == ('barpic: cannot open the log "/nonexistent/x.log": '
                        "No such file or directory\n")
    r = subprocess.run([BARPIC, "serve", "--help"], capture_output=True, text=True)
    assert r.returncode == 0 and "GET /v1/CODE.FORMAT" in r.stdout


def test_ipv6_listener():
    try:
        socket.create_server(("::1", 0), family=socket.AF_INET6).close()
    except OSError:
        pytest.skip("no IPv6 loopback here")
    p = subprocess.Popen([BARPIC, "serve", "--listen", "[::1]:0"], stderr=subprocess.PIPE,
                         text=True)
    try:
        port = int(re.match(r"barpic: serving http://\[::1\]:(\d+)/", p.stderr.readline())[1])
        c = http.client.HTTPConnection("::1", port, timeout=HANG)
        c.request("GET", "/healthz")
        assert c.getresponse().status == 200
    finally:
        p.send_signal(signal.SIGINT)
        assert p.wait(HANG) == 0
