"""Barcode pictures in memory, through libbarpic.

    import barpic
    png = barpic.draw("jan", "490123456789", format="png", scale=3)

Options are the command line's long options, with "_" for "-" (no_text=True); a switch is True,
a value anything that str() turns into the command line's text. Every fault raises barpic.Error
with the command line's exit status and diagnostic. Data that the code type cannot carry is drawn
as the command line draws it, and each of its warnings is issued as a barpic.DataWarning through
Python's warnings module; strict=True refuses such data with barpic.Error instead.
"""

from __future__ import annotations

import ctypes
import os
import warnings as _warnings
from typing import Any, List, Optional, Tuple, Union

from ._library import LIBRARY

__all__ = ["DataWarning", "Error", "Element", "Job", "code_types", "draw", "version"]

Text = Union[str, bytes, bytearray, memoryview]
# Data: text, bytes, or a number, which is the data that str() writes.
Data = Union[Text, int, float]


class Error(Exception):
    """A job that the command line would refuse: its exit status and its diagnostic."""

    def __init__(self, status: int, diagnostic: str) -> None:
        super().__init__(diagnostic)
        self.status = status
        self.diagnostic = diagnostic


class DataWarning(UserWarning):
    """Data that the code type cannot carry, drawn as the command line draws it: one of the
    command line's "barpic: warning: ..." lines."""


class Element(ctypes.Structure):
    """Columns x to x + width - 1 of one colour over the rows top to bottom - 1, at 1x."""

    _fields_ = [("x", ctypes.c_int), ("width", ctypes.c_int), ("top", ctypes.c_int),
                ("bottom", ctypes.c_int), ("dark", ctypes.c_int)]

    def __repr__(self) -> str:
        return (f"Element(x={self.x}, width={self.width}, top={self.top}, "
                f"bottom={self.bottom}, dark={bool(self.dark)})")


def _load() -> ctypes.CDLL:
    # The library that this module was installed with, wherever the prefix has been put since.
    here = os.path.dirname(os.path.abspath(__file__))
    lib = ctypes.CDLL(os.path.normpath(os.path.join(here, LIBRARY)))
    job = ctypes.c_void_p
    size_p = ctypes.POINTER(ctypes.c_size_t)
    int_p = ctypes.POINTER(ctypes.c_int)
    for name, result, args in [
        ("barpic_version", ctypes.c_char_p, []),
        ("barpic_code_type_count", ctypes.c_size_t, []),
        ("barpic_code_type", ctypes.c_char_p,
         [ctypes.c_size_t, int_p, ctypes.POINTER(ctypes.c_char_p)]),
        ("barpic_job_new", job, []),
        ("barpic_job_free", None, [job]),
        ("barpic_job_set", ctypes.c_int, [job, ctypes.c_char_p, ctypes.c_char_p]),
        ("barpic_job_set_data", ctypes.c_int, [job, ctypes.c_char_p, ctypes.c_size_t]),
        ("barpic_job_draw", ctypes.c_int, [job]),
        ("barpic_job_picture", ctypes.POINTER(ctypes.c_ubyte), [job, size_p]),
        ("barpic_job_picture_size", None, [job, int_p, int_p]),
        ("barpic_job_error", ctypes.c_char_p, [job]),
        ("barpic_job_warning_count", ctypes.c_size_t, [job]),
        ("barpic_job_warning", ctypes.c_char_p, [job, ctypes.c_size_t]),
        ("barpic_job_diagnostics", ctypes.c_char_p, [job]),
        ("barpic_job_completed", ctypes.POINTER(ctypes.c_char), [job, size_p]),
        ("barpic_job_elements", ctypes.POINTER(Element), [job, size_p]),
        ("barpic_job_frame", None, [job, int_p, int_p]),
        ("barpic_job_text_count", ctypes.c_size_t, [job]),
        ("barpic_job_text", ctypes.c_char_p, [job, ctypes.c_size_t, int_p, int_p]),
    ]:
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = args
    return lib


_lib = _load()


def _data(value: Data) -> bytes:
    # Data is text or bytes; a number is the data that str() writes, as on the command line
    # (bytes(5) would be five NUL bytes).
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return str(value).encode()
    if isinstance(value, (str, bytes, bytearray, memoryview)):
        return _text(value)
    raise TypeError(f"barpic: data is text, bytes or a number, not {type(value).__name__}")


def version() -> str:
    """The library's version, as `barpic --version` shows it."""
    return _lib.barpic_version().decode()


def code_types() -> List[Tuple[int, str, str]]:
    """The code types that `code` takes: (number, name, title) each, by number."""
    out = []
    for i in range(_lib.barpic_code_type_count()):
        number = ctypes.c_int()
        title = ctypes.c_char_p()
        name = _lib.barpic_code_type(i, ctypes.byref(number), ctypes.byref(title))
        out.append((number.value, name.decode(), title.value.decode()))
    return out


def _text(value: Text) -> bytes:
    return value.encode() if isinstance(value, str) else bytes(value)


class Job:
    """One barcode: Job("jan", "490123456789", no_text=True).draw() -> the picture's bytes.

    After draw(): completed (bytes), warnings (the command line's lines), diagnostics (all of its
    standard error), elements, frame and text at 1x for a caller that draws the symbol itself,
    and size, the picture's in pixels.
    """

    def __init__(self, code: Optional[Text] = None, data: Optional[Data] = None,
                 **options: Any) -> None:
        self._job = _lib.barpic_job_new()
        if not self._job:
            raise MemoryError("barpic: out of memory")
        if code is not None:
            self.set("code", code)
        if data is not None:
            self.set("data", data)
        for name, value in options.items():
            if value is not False and value is not None:
                self.set(name.replace("_", "-"), None if value is True else value)

    _handle = None

    # Every use of a closed job raises, as a closed file's does, before C sees no job.
    @property
    def _job(self) -> int:
        if self._handle is None:
            raise ValueError("barpic: the job is closed")
        return self._handle

    @_job.setter
    def _job(self, handle: Optional[int]) -> None:
        self._handle = handle

    def close(self) -> None:
        if self._handle:
            _lib.barpic_job_free(self._handle)
            self._handle = None

    def __del__(self) -> None:
        self.close()

    def __enter__(self) -> "Job":
        return self

    def __exit__(self, *_: object) -> None:
        self.close()

    def _check(self, status: int) -> None:
        if status != 0:
            raise Error(status, _lib.barpic_job_error(self._job).decode(errors="replace"))

    def set(self, name: Text, value: Any = None) -> "Job":
        """One option by its long name, None for a switch; raises Error as the command line
        refuses it."""
        if name == "data":
            data = _data(value)
            self._check(_lib.barpic_job_set_data(self._job, data, len(data)))
        else:
            self._check(_lib.barpic_job_set(self._job, _text(name),
                                            None if value is None else _text(str(value))))
        return self

    def draw(self) -> bytes:
        """The picture file's bytes; raises Error with the command line's status. Each warning
        of the draw is issued as a DataWarning."""
        return self._draw(stacklevel=3)

    def _draw(self, stacklevel: int) -> bytes:
        self._check(_lib.barpic_job_draw(self._job))
        for line in self.warnings:
            _warnings.warn(line, DataWarning, stacklevel=stacklevel)
        picture = self.picture
        assert picture is not None
        return picture

    @property
    def picture(self) -> Optional[bytes]:
        size = ctypes.c_size_t()
        bytes_ = _lib.barpic_job_picture(self._job, ctypes.byref(size))
        return ctypes.string_at(bytes_, size.value) if bytes_ else None

    @property
    def size(self) -> Tuple[int, int]:
        width, height = ctypes.c_int(), ctypes.c_int()
        _lib.barpic_job_picture_size(self._job, ctypes.byref(width), ctypes.byref(height))
        return width.value, height.value

    @property
    def completed(self) -> Optional[bytes]:
        size = ctypes.c_size_t()
        bytes_ = _lib.barpic_job_completed(self._job, ctypes.byref(size))
        return ctypes.string_at(bytes_, size.value) if bytes_ else None

    @property
    def warnings(self) -> List[str]:
        return [_lib.barpic_job_warning(self._job, i).decode(errors="replace")
                for i in range(_lib.barpic_job_warning_count(self._job))]

    @property
    def diagnostics(self) -> str:
        """All that the command line writes to standard error for the last draw."""
        return _lib.barpic_job_diagnostics(self._job).decode(errors="replace")

    @property
    def elements(self) -> List[Element]:
        count = ctypes.c_size_t()
        first = _lib.barpic_job_elements(self._job, ctypes.byref(count))
        return [Element(e.x, e.width, e.top, e.bottom, e.dark) for e in first[:count.value]]

    @property
    def frame(self) -> Tuple[int, int]:
        width, height = ctypes.c_int(), ctypes.c_int()
        _lib.barpic_job_frame(self._job, ctypes.byref(width), ctypes.byref(height))
        return width.value, height.value

    @property
    def text(self) -> List[Tuple[int, int, str]]:
        """The pieces of the text line: (x, y, characters) at 1x."""
        out = []
        for i in range(_lib.barpic_job_text_count(self._job)):
            x, y = ctypes.c_int(), ctypes.c_int()
            chars = _lib.barpic_job_text(self._job, i, ctypes.byref(x), ctypes.byref(y))
            out.append((x.value, y.value, chars.decode()))
        return out


def draw(code: Text, data: Data, **options: Any) -> bytes:
    """The picture of one barcode: draw("jan", "490123456789", format="png", scale=3). Each
    warning is issued as a DataWarning; strict=True raises Error (65) for such data instead."""
    with Job(code, data, **options) as job:
        return job._draw(stacklevel=3)
