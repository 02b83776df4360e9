"""The Python module as installed (BARPIC_PREFIX) against the command line (BARPIC_BIN)."""

import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

PREFIX = Path(os.environ["BARPIC_PREFIX"])
BARPIC = os.environ["BARPIC_BIN"]
SOURCE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(PREFIX / "lib/python3/dist-packages"))
import barpic  # noqa: E402


def command_line(*args):
    run = subprocess.run([BARPIC, "-o", "-", *args], capture_output=True)
    return run.returncode, run.stdout, run.stderr.decode()


def jobs(good, names=False):
    """The jobs of tests/lib/jobs that the command line draws (good) or refuses; with names, the
    section of option names that the library refuses in words of its own."""
    out = []
    in_names = comment = False
    for line in (SOURCE / "tests/lib/jobs").read_text().splitlines():
        # A section starts with its comment; the names' says "whole names only".
        if line.startswith("#"):
            in_names = (in_names and comment) or "whole names only" in line
            comment = True
            continue
        comment = False
        if not line:
            continue
        code, data, *options = line.split("\t")
        if in_names != names:
            continue
        if names:
            out.append((code, data, options))
            continue
        if any(re.match(r"(output|stdout|clipboard|echo|batch|help|version)(=|$)", o)
               for o in options):
            continue
        args = [f"--code={code}", f"--data={data}", *(f"--{o}" for o in options)]
        if (command_line(*args)[0] == 0) == good:
            out.append((code, data, options))
    return out


def formats():
    stderr = command_line("--format", "?")[2]
    return re.sub(r".* is not ", "", stderr.strip()).replace(" or ", ", ").split(", ")


def as_keywords(options):
    out = {}
    for option in options:
        name, _, value = option.partition("=")
        out[name.replace("-", "_")] = value if "=" in option else True
    return out


@pytest.mark.parametrize("code,data,options", jobs(good=True))
@pytest.mark.parametrize("format", formats())
def test_pictures_are_the_command_lines(code, data, options, format):
    status, picture, stderr = command_line(f"--code={code}", f"--data={data}",
                                           f"--format={format}", *(f"--{o}" for o in options))
    with barpic.Job(code, data, format=format, **as_keywords(options)) as job:
        if status != 0:
            # A job that this format cannot hold (ZPL's field size, say) is refused alike.
            with pytest.raises(barpic.Error) as fault:
                job.draw()
            assert (fault.value.status, job.diagnostics) == (status, stderr)
            return
        assert job.draw() == picture
        assert [w for w in stderr.splitlines() if w.startswith("barpic: warning: ")] == \
            job.warnings
        assert job.diagnostics == stderr


@pytest.mark.parametrize("code,data,options", jobs(good=False, names=True))
def test_options_go_by_their_whole_names(code, data, options):
    with pytest.raises(barpic.Error) as fault:
        barpic.draw(code, data, **as_keywords(options))
    assert fault.value.status == 64
    assert re.match(r'barpic: (unknown )?option "', fault.value.diagnostic)
    assert "--help" not in fault.value.diagnostic


@pytest.mark.parametrize("code,data,options", jobs(good=False))
def test_faults_are_the_command_lines(code, data, options):
    status, _, stderr = command_line(f"--code={code}", f"--data={data}",
                                     *(f"--{o}" for o in options))
    with pytest.raises(barpic.Error) as fault:
        barpic.draw(code, data, **as_keywords(options))
    assert fault.value.status == status
    # The warnings come first on standard error, the diagnostic last.
    assert stderr.endswith(fault.value.diagnostic + "\n")


def test_the_command_lines_own_options_are_refused():
    for options in ({"output": "x.png"}, {"stdout": True}, {"clipboard": True}, {"help": True}):
        with pytest.raises(barpic.Error) as fault:
            barpic.draw("jan", "490123456789", **options)
        assert fault.value.status == 64


def test_a_refused_option_leaves_the_job_as_it_was():
    with barpic.Job("jan", "490123456789", scale=3) as job:
        with pytest.raises(barpic.Error):
            job.set("scale", "0")
        with pytest.raises(barpic.Error):
            job.set("output", "x.png")
        assert job.draw() == barpic.draw("jan", "490123456789", scale=3)
        assert job.size == (job.frame[0] * 3, job.frame[1] * 3)


def test_nothing_is_kept_of_a_draw_that_failed():
    with barpic.Job("jan", "490123456789") as job:
        job.draw()
        job.set("strict").set("data", "49012345678X")
        with pytest.raises(barpic.Error):
            job.draw()
        assert (job.picture, job.completed, job.elements, job.size) == (None, None, [], (0, 0))
        # The next success clears the diagnostic.
        job.set("data", "490123456789").draw()
        assert _error(job) == ""


def _error(job):
    return barpic._lib.barpic_job_error(job._job).decode()


def test_data_is_bytes_with_nul():
    # A NUL that cut the data short would leave "A", which Code 39 draws.
    with pytest.raises(barpic.Error) as fault:
        barpic.draw("code39", b"A\0B", strict=True)
    assert fault.value.status == 65
    assert "position 2" in fault.value.diagnostic


@pytest.mark.parametrize("code,number,text", [("code128", 5, "5"), ("itf", 1234, "1234"),
                                              ("jan", 490123456789, "490123456789"),
                                              ("code39", 1.5, "1.5")])
def test_a_number_is_the_data_that_str_writes(code, number, text):
    assert barpic.draw(code, number) == barpic.draw(code, text)


@pytest.mark.parametrize("data", [None.__class__, object(), True, [1, 2]])
def test_data_of_another_kind_is_a_type_error(data):
    with pytest.raises(TypeError):
        barpic.Job("code128").set("data", data)


def test_a_closed_job_raises_instead_of_reaching_c():
    with barpic.Job("jan", "490123456789") as job:
        job.draw()
    for use in (job.draw, lambda: job.picture, lambda: job.size, lambda: job.completed,
                lambda: job.warnings, lambda: job.diagnostics, lambda: job.elements,
                lambda: job.frame, lambda: job.text, lambda: job.set("scale", 2)):
        with pytest.raises(ValueError, match="closed"):
            use()
    job.close()  # twice is nothing


def test_empty_file_names_are_the_command_lines_too():
    for name in ("output", "batch"):
        with pytest.raises(barpic.Error) as fault:
            barpic.Job("jan", "490123456789").set(name, "")
        assert fault.value.status == 64


def bmp_rows(data):
    """The rows of a 1-bit BMP, top first, as lists of 0 (black) and 1 (white)."""
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little", signed=True)
    height = int.from_bytes(data[22:26], "little", signed=True)
    stride = (width + 31) // 32 * 4
    rows = []
    for y in range(height):
        row = data[offset + (height - 1 - y) * stride:][:stride]
        rows.append([(row[x // 8] >> (7 - x % 8)) & 1 for x in range(width)])
    return rows


@pytest.mark.parametrize("code,data", [("code39", "ABC"), ("nw7", "A123B"),
                                       ("jan", "490123456789"), ("itf", "123456")])
def test_elements_paint_the_picture(code, data):
    # A caller that draws the elements itself gets the bitmap's pixels.
    with barpic.Job(code, data, no_text=True) as job:
        rows = bmp_rows(job.draw())
        width, height = job.frame
        assert (width, height) == (len(rows[0]), len(rows)) == job.size
        painted = [[1] * width for _ in range(height)]
        for e in job.elements:
            for y in range(max(e.top, 0), min(e.bottom, height)):
                for x in range(e.x, min(e.x + e.width, width)):
                    painted[y][x] = 0 if e.dark else 1
        assert painted == rows


def test_completed_data_and_text_line():
    with barpic.Job("jan", "490123456789") as job:
        job.draw()
        assert job.completed == b"4901234567894"
        assert "".join(chars for _, _, chars in job.text) == "4901234567894"


def test_nothing_is_written(tmp_path):
    # The command line keeps the per-user text cache; the library only reads it.
    cache, folder = tmp_path / "cache", tmp_path / "work"
    cache.mkdir()
    folder.mkdir()
    program = ("import barpic\n"
               "for f in ('bmp', 'png', 'svg'):\n"
               "    barpic.draw('jan', '490123456789', format=f)\n")
    env = dict(os.environ, XDG_CACHE_HOME=str(cache),
               PYTHONPATH=str(PREFIX / "lib/python3/dist-packages"))
    subprocess.run([sys.executable, "-c", program], cwd=folder, env=env, check=True)
    assert list(cache.iterdir()) == [] and list(folder.iterdir()) == []


def test_fontconfig_writes_no_cache_and_prints_nothing(tmp_path):
    # A font folder that fontconfig has no cache of, and a cache folder it could write one in:
    # the library finds the font all the same and leaves both as they were; a configuration that
    # is missing is no word on stderr, only the status of no font.
    font = next(Path("/usr/share/fonts").rglob("ipag.ttf"), None)
    if font is None:
        pytest.skip("no IPAGothic")
    fonts, fc_cache, xdg = tmp_path / "fonts", tmp_path / "fc-cache", tmp_path / "xdg"
    fonts.mkdir()
    (fonts / "ipag.ttf").write_bytes(font.read_bytes())
    (tmp_path / "fonts.conf").write_text(
        f"<?xml version='1.0'?><fontconfig><dir>{fonts}</dir>"
        f"<cachedir>{fc_cache}</cachedir></fontconfig>")
    program = ("import sys, barpic\n"
               "try:\n"
               "    sys.stdout.buffer.write(barpic.draw('jan', '490123456789'))\n"
               "except barpic.Error as e:\n"
               "    sys.stdout.write(str(e.status))\n")
    drawn = {}
    for conf in ("fonts.conf", "missing.conf"):
        env = dict(os.environ, FONTCONFIG_FILE=str(tmp_path / conf), XDG_CACHE_HOME=str(xdg),
                   BARPIC_CACHE="0", PYTHONPATH=str(PREFIX / "lib/python3/dist-packages"))
        run = subprocess.run([sys.executable, "-c", program], env=env, capture_output=True)
        assert (run.returncode, run.stderr) == (0, b"")
        drawn[conf] = run.stdout
    assert not fc_cache.exists() and not xdg.exists()
    assert drawn["missing.conf"] == b"69"
    # The font it found is the one the command line finds (which may write fontconfig's cache).
    cli = subprocess.run([BARPIC, "-o", "-", "--format", "bmp", "--code", "jan", "--data",
                          "490123456789"], capture_output=True,
                         env=dict(os.environ, FONTCONFIG_FILE=str(tmp_path / "fonts.conf"),
                                  XDG_CACHE_HOME=str(tmp_path), BARPIC_CACHE="0"))
    assert drawn["fonts.conf"] == cli.stdout


def test_code_types_are_the_command_lines():
    types = barpic.code_types()
    assert [number for number, _, _ in types] == list(range(len(types)))
    # The names that --code lists when it refuses one, and the titles of --help's field 1.
    refusal = subprocess.run([BARPIC, "--code", "none", "--data", "1"], capture_output=True,
                             text=True).stderr
    assert "(" + ", ".join(name for _, name, _ in types) + ", or its number" in refusal
    help_text = " ".join(subprocess.run([BARPIC, "--help"], capture_output=True,
                                        text=True).stdout.split())
    for number, name, title in types:
        assert "%d %s" % (number, title) in help_text
        with barpic.Job(name, "1", no_check=True) as job:
            assert job.draw()[:2] == b"BM", name


def test_version_is_the_command_lines():
    out = subprocess.run([BARPIC, "--version"], capture_output=True, text=True).stdout
    assert out.splitlines()[0] == "barpic " + barpic.version()


def test_readme_example_runs():
    readme = (SOURCE / "README.md").read_text()
    section = readme[readme.index("## Using the library"):]
    example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    scope = {}
    exec(compile(example, "README.md", "exec"), scope)
    assert scope["png"] == command_line("--code=jan", "--data=490123456789", "--format=png",
                                        "--scale=3")[1]


def test_warnings_reach_the_caller_and_strict_refuses():
    # Lower case has no Code 39 pattern: a warning, and the upper-cased symbol.
    with pytest.warns(barpic.DataWarning) as caught:
        picture = barpic.draw("code39", "abc")
    assert [str(w.message) for w in caught] == [
        'barpic: warning: --data "abc": Code 39 has no lower-case letters (A-Z, 0-9, space and '
        '- . $ / + % only); drawn upper-cased, as "ABC"']
    # The warning points at the caller's line, not at the module.
    assert caught[0].filename == __file__
    assert picture == barpic.draw("code39", "ABC")
    with barpic.Job("jan", "4901234567895") as job:
        with pytest.warns(barpic.DataWarning, match='should be "4"'):
            job.draw()
        assert job.completed == b"4901234567895"
    with pytest.raises(barpic.Error) as fault:
        barpic.draw("jan", "4901234567895", strict=True)
    assert fault.value.status == 65
    assert 'should be "4"' in fault.value.diagnostic


def test_a_clean_draw_warns_nothing():
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        barpic.draw("jan", "4901234567894")
