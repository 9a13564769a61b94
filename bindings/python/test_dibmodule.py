"""The ctypes module against the built library: run by ctest with DIBMODULE_LIBRARY and DIBMODULE_HEADER set
(python3 -m unittest test_dibmodule)."""

import ctypes
import os
import re
import tempfile
import unittest

import dibmodule


def header_functions(path):
    """name -> number of parameters, for every function DibModuleC.h declares."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    functions = {}
    for declaration in re.findall(r"DIBMODULE_API\s+(.*?);", text, re.S):
        match = re.search(r"(\w+)\s*\((.*)\)\s*$", " ".join(declaration.split()))
        params = match.group(2).strip()
        functions[match.group(1)] = 0 if params == "void" else params.count(",") + 1
    return functions


class Declarations(unittest.TestCase):
    def test_every_function_of_the_header_is_declared_with_its_arity(self):
        declared = {name: len(argtypes) for name, (_, argtypes) in dibmodule.FUNCTIONS.items()}
        self.assertEqual(header_functions(os.environ["DIBMODULE_HEADER"]), declared)

    def test_structures_have_the_platform_layout(self):
        # Four and two 32-bit LONGs on every platform (ctypes.wintypes.RECT is 32 bytes on 64-bit Linux).
        self.assertEqual(ctypes.sizeof(dibmodule.RECT), 16)
        self.assertEqual(ctypes.sizeof(dibmodule.SIZE), 8)
        self.assertEqual(dibmodule.RGB(1, 2, 3), 0x030201)


class Library(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dib = dibmodule.load()

    def setUp(self):
        self.bitmaps = []

    def tearDown(self):
        for bitmap in self.bitmaps:
            self.dib.DibBitmapDelete(bitmap)

    def new(self, width, height):
        bitmap = self.dib.DibBitmapNew()
        self.assertTrue(bitmap)
        self.bitmaps.append(bitmap)
        self.assertEqual(self.dib.DibBitmapCreate(bitmap, width, height), 1)
        return bitmap

    def pixels(self, bitmap):
        size = self.dib.DibBitmapGetDibByteSize(bitmap)
        return ctypes.string_at(self.dib.DibBitmapGetDibData(bitmap), size)

    def test_version_is_the_builds(self):
        expected = os.environ.get("DIBMODULE_EXPECTED_VERSION")
        version = self.dib.DibGetVersionString().decode()
        if expected:
            self.assertEqual(version, expected)
        self.assertTrue(version.startswith(dibmodule.LIBRARY_VERSION + "."))

    def test_size_fill_and_text_reach_the_right_rectangle(self):
        bitmap = self.new(40, 20)
        size = dibmodule.SIZE()
        self.assertEqual(self.dib.DibBitmapGetBitmapSize(bitmap, size), 1)
        self.assertEqual((size.cx, size.cy), (40, 20))
        self.dib.DibFillColor(bitmap, dibmodule.RECT(0, 0, 40, 20), dibmodule.RGB(255, 255, 255))
        self.dib.DibFillColor(bitmap, dibmodule.RECT(10, 5, 12, 6), dibmodule.RGB(10, 20, 30))
        data = self.pixels(bitmap)
        self.assertEqual(len(data), 40 * 20 * 4)

        def bgr(x, y):  # a bottom-up section of BGRA pixels
            offset = ((19 - y) * 40 + x) * 4
            return tuple(data[offset:offset + 3])

        self.assertEqual(bgr(10, 5), (30, 20, 10))
        self.assertEqual(bgr(11, 5), (30, 20, 10))
        self.assertEqual(bgr(12, 5), (255, 255, 255))
        self.assertEqual(bgr(10, 6), (255, 255, 255))
        blank = self.pixels(bitmap)
        format_ = dibmodule.DT_LEFT | dibmodule.DT_TOP | dibmodule.DT_SINGLELINE
        self.assertNotEqual(self.dib.DibDrawText(bitmap, "Hi", dibmodule.RECT(0, 0, 40, 20), format_), 0)
        self.assertNotEqual(self.pixels(bitmap), blank)

    def test_a_bitmap_saved_and_loaded_again_is_the_same(self):
        bitmap = self.new(7, 3)
        self.dib.DibFillColor(bitmap, dibmodule.RECT(0, 0, 7, 3), dibmodule.RGB(1, 2, 3))
        # The fill leaves alpha 0, which a 32-bit file with no other alpha reads as opaque: make it so first.
        self.assertEqual(self.dib.DibMakeOpaque(bitmap, None), 1)
        back = self.dib.DibBitmapNew()
        self.bitmaps.append(back)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "round trip é.bmp")
            self.assertEqual(self.dib.DibSaveBmp(bitmap, path), 1)
            self.assertEqual(self.dib.DibLoadAs32(path, back), 1)
            self.assertEqual(self.pixels(back), self.pixels(bitmap))
            info = dibmodule.DibFileInfo()
            self.assertEqual(self.dib.DibGetImageInfo(path, ctypes.byref(info)), 1)
            self.assertEqual((info.format, info.width, info.height, info.bitsPerPixel),
                             (dibmodule.DIB_FORMAT_BMP, 7, 3, 32))
            with open(path, "rb") as f:
                data = f.read()
        memory = self.dib.DibBitmapNew()
        self.bitmaps.append(memory)
        self.assertEqual(self.dib.DibLoadAs32FromMemory(data, len(data), memory), 1)
        self.assertEqual(self.pixels(memory), self.pixels(bitmap))

    def test_a_translucent_fill_on_a_transparent_bitmap_keeps_its_alpha(self):
        bitmap = self.new(4, 2)
        self.assertEqual(self.dib.DibFillOver(bitmap, dibmodule.RECT(0, 0, 2, 2), 0x80FF0000), 1)
        pixels = self.pixels(bitmap)  # bottom-up BGRA
        self.assertEqual(pixels[0:4], bytes([0, 0, 255, 0x80]))
        self.assertEqual(pixels[8:12], bytes([0, 0, 0, 0]))
        self.assertEqual(self.dib.DibMakeOpaque(bitmap, None), 1)
        self.assertEqual(self.pixels(bitmap)[11], 255)

    def test_smooth_scaling_averages_what_it_shrinks(self):
        source, target = self.new(2, 1), self.new(1, 1)
        data = ctypes.cast(self.dib.DibBitmapGetWriteDibData(source), ctypes.POINTER(ctypes.c_uint32))
        data[0], data[1] = 0xFF000000, 0xFFFFFFFF  # black and white, opaque
        self.assertEqual(self.dib.DibScaleDrawTo(target, source, dibmodule.RECT(0, 0, 1, 1),
                                                 dibmodule.RECT(0, 0, 2, 1), dibmodule.DIB_SAMPLING_SMOOTH), 1)
        blue, green, red, alpha = self.pixels(target)
        self.assertEqual(alpha, 255)
        self.assertIn(blue, (127, 128))
        self.assertEqual((blue, blue), (green, red))

    def test_failures_give_a_reason(self):
        bitmap = self.new(2, 2)
        self.dib.DibClearLastError()
        self.assertEqual(self.dib.DibGetLastError(), dibmodule.DIB_ERROR_NONE)
        self.assertEqual(self.dib.DibErrorMessage(), b"")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "no such folder", "out.bmp")
            self.assertEqual(self.dib.DibSaveBmp(bitmap, path), 0)
        self.assertEqual(self.dib.DibGetLastError(), dibmodule.DIB_ERROR_FILE_NOT_FOUND)
        self.assertNotEqual(self.dib.DibErrorMessage(), b"")
        self.assertNotEqual(self.dib.DibGetLastSystemError(), 0)
        # A narrow path is the name's bytes.
        with tempfile.TemporaryDirectory() as folder:
            name = os.fsencode(os.path.join(folder, "caf\u00e9.bmp"))
            self.assertEqual(self.dib.DibSaveBmpU8(bitmap, name), 1)
            loaded = self.dib.DibBitmapNew()
            self.bitmaps.append(loaded)
            self.assertEqual(self.dib.DibLoadAs32U8(name, loaded), 1)
        self.dib.DibClearLastError()
        self.assertEqual(self.dib.DibGetLastError(), dibmodule.DIB_ERROR_NONE)
        self.assertEqual(self.dib.DibGetLastSystemError(), 0)

    def test_limits_are_set_read_back_and_restored(self):
        pixels, inputs = self.dib.DibGetMaxImagePixels(), self.dib.DibGetMaxInputBytes()
        try:
            self.dib.DibSetLimits(1 << 40, 16)  # 64-bit arguments arrive whole
            self.assertEqual(self.dib.DibGetMaxImagePixels(), 1 << 40)
            self.assertEqual(self.dib.DibGetMaxInputBytes(), 16)
            self.dib.DibSetLimits(0, 0)
            self.assertEqual(self.dib.DibGetMaxImagePixels(), pixels)
            self.assertEqual(self.dib.DibGetMaxInputBytes(), inputs)
        finally:
            self.dib.DibSetLimits(pixels, inputs)


if __name__ == "__main__":
    unittest.main()
