// End-to-end tests of dibtool: the program run as a user runs it, on small images written here.
#include "ToolRunner.h"
#include "../../fuzz/BmpVariants.h"
#include "../png/PngTestEncoder.h"

#include <DibModule.h>

#include <DibModuleVersion.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

using namespace tooltest;

namespace {

// Packs four channel values into 0xAARRGGBB, the pixel form used throughout these tests. The
// arguments are not masked, so each must be 0 to 255, or it spills into the next channel.
// Argb(128, 31, 20, 10) gives 0x801F140A.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }
// Extracts one channel of a packed pixel: shift 24 gives alpha, 16 red, 8 green, 0 blue.
uint32_t Ch(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// A different value in every pixel and every byte, alpha included.
Image Pattern(int w, int h, uint32_t seed) {
    // The result depends on nothing but the arguments, so a test can build its expected image
    // again by calling with the same size and seed. A pixel's value does not depend on w or h
    // either: two patterns with one seed agree wherever both have a pixel.
    Image image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The + 1 keeps column 0 and row 0 from multiplying their constants by zero. The
            // arithmetic is unsigned, so overflow wraps modulo 2^32 and gives the same values on
            // every platform. The shifts and the multiplication below carry the mixing across all
            // four bytes.
            uint32_t v = (x + 1) * 0x9E3779B1u ^ (y + 1) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
            v ^= v >> 13;
            v *= 0x2C1B3C6Du;
            v ^= v >> 16;
            image.At(x, y) = v;
        }
    return image;
}

// Gives each test a folder of its own. A test writes its inputs there, runs the tool on them with
// Ok or Exec, and reads the results back. There is no clean-up afterwards, so the files of the
// last run stay for inspection until the same test starts again.
class Tool : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // Names of parameterised tests contain slashes, which would otherwise turn into extra
        // folder levels.
        std::replace(name.begin(), name.end(), '/', '_');
        m_dir = fs::path("tool-scratch") / name;
        // With an error_code, a removal that fails does not throw. The create_directories call
        // below has none, so it throws if the folder cannot be made, and no test body runs without
        // its folder.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
        fs::create_directories(m_dir);
    }

    // A path inside this test's folder, as the tool is given it (relative to the working folder).
    std::string F(const std::string& name) const { return (m_dir / P(name)).u8string(); }

    // Runs the tool without judging its exit status, for commands that are meant to fail. The tool
    // starts in the current working folder, so the relative paths from F resolve for it just as
    // they do for the test. All runs of one test that come through here share the same two capture
    // files.
    RunResult Exec(const std::vector<std::string>& args) const {
        return tooltest::Run(args, fs::current_path(), m_dir / "stdout.txt", m_dir / "stderr.txt");
    }

    // Runs dibtool and expects exit status 0.
    RunResult Ok(const std::vector<std::string>& args) const {
        // An EXPECT is used because gtest's fatal ASSERT macros return without a value and so
        // cannot stand in a function that returns one. After a failure the test goes on, with the
        // command line and stderr in the message.
        RunResult r = Exec(args);
        EXPECT_EQ(r.status, 0) << Describe(args) << "\nstderr: " << r.err;
        return r;
    }

    // Stores an image as a test input. With bits 24 the alpha bytes are lost, so expected values
    // must then be built with alpha 255. The path goes through F, so the test and the tool name
    // the same file.
    void Write(const std::string& name, const Image& image, int bits = 32, bool topDown = false) const {
        WriteBytes(P(F(name)), EncodeBmp(image, bits, topDown));
    }

    Image Read(const std::string& name) const {
        Image image;
        // Doubles as a check of the tool: a BMP it writes must be 32-bit even when its input was
        // 24-bit. A failure here does not stop the caller, which is why several tests assert the
        // size before they touch pixels.
        EXPECT_TRUE(DecodeBmp32(ReadBytes(P(F(name))), image)) << name << " is not a 32-bit BMP";
        return image;
    }

    // Rebuilds the command line for failure messages. Arguments are joined with plain spaces and
    // no quotes, so an argument such as "1, 2,3,4" looks like two.
    static std::string Describe(const std::vector<std::string>& args) {
        std::string s = "dibtool";
        for (const std::string& a : args) s += " " + a;
        return s;
    }

    // Relative to the working folder and set in SetUp, so F and the other helpers work only from
    // then on.
    fs::path m_dir;
};

// --- help and info ------------------------------------------------------------------------------

TEST_F(Tool, HelpListsEveryCommandAndEachCommandExplainsItself) {
    const RunResult general = Ok({"--help"});
    const char* commands[] = {"demo", "info",  "convert", "gray", "copy",     "over", "blend",   "stretch", "keyed",
                              "fill", "frame", "invert",  "text", "ninegrid", "tile", "compare", "resize"};
    // The two spaces before and the one after make the name match as an entry of the command list,
    // not as a part of some longer word.
    for (const char* c : commands) EXPECT_NE(general.out.find(std::string("  ") + c + " "), std::string::npos) << c;
    EXPECT_NE(general.out.find("Exit status"), std::string::npos);

    for (const char* c : commands) {
        const RunResult help = Ok({c, "--help"});
        // Searching backwards from position 0 can match only at the very start, so this is a
        // "starts with" test: 0 if the help opens with the usage line, npos otherwise.
        EXPECT_EQ(help.out.rfind(std::string("Usage: dibtool ") + c + " ", 0), 0u) << help.out;
    }
    const RunResult copy = Ok({"copy", "--help"});
    EXPECT_NE(copy.out.find("Usage: dibtool copy TARGET SOURCE"), std::string::npos) << copy.out;
    EXPECT_NE(copy.out.find("--rect L,T,R,B"), std::string::npos);
    // The second spelling of a command's help: "help tile" has to serve as well as "tile --help".
    const RunResult tile = Ok({"help", "tile"});
    EXPECT_NE(tile.out.find("--area"), std::string::npos);

    // Without arguments the usage is an error report: status 2 and text on stderr, whereas --help
    // writes to stdout and exits with 0.
    const RunResult bare = Exec({});
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.err.find("Usage"), std::string::npos);
}

TEST_F(Tool, VersionNamesTheToolAndTheLoadedLibrary) {
    const RunResult r = Ok({"--version"});
    // The version in the header this test was compiled with. It is expected twice in the output,
    // for the tool and for the library, so a tool or library built from another version fails
    // here.
    const std::string v = DIBMODULE_VERSION_STRING;
    EXPECT_EQ(Lines(r.out), "dibtool " + v + " (DibModule library " + v + ")\n");
    EXPECT_NE(Ok({"--help"}).out.find("dibtool --version"), std::string::npos);
}

TEST_F(Tool, InfoReportsSizeDepthOrderAndAlphaFlag) {
    Write("rgb.bmp", Pattern(5, 3, 1), 24);
    Write("argb.bmp", Pattern(2, 7, 2), 32, /*topDown=*/true);
    const RunResult rgb = Ok({"info", F("rgb.bmp")});
    // The whole output is compared, so the labels, the order of the lines and the final line end
    // are all fixed by this test. Adding a line to info means changing each expectation of this
    // kind.
    EXPECT_EQ(rgb.out,
              "size: 5x3\ndepth: 24\norder: bottom-up\nalpha: no\nheader: 40 bytes (BITMAPINFOHEADER)\n"
              "compression: BI_RGB\n");
    const RunResult argb = Ok({"info", F("argb.bmp")});
    EXPECT_EQ(argb.out,
              "size: 2x7\ndepth: 32\norder: top-down\nalpha: yes\nheader: 40 bytes (BITMAPINFOHEADER)\n"
              "compression: BI_RGB\n");
}

// Every BMP variant the library reads is told apart: header kind, compression, colour table, masks.
TEST_F(Tool, InfoReportsEveryBmpVariant) {
    // Each case pairs a variant with its full info output. Depths up to 8 add a palette line and
    // BI_BITFIELDS adds a masks line. An alpha mask of zero reports "alpha: no", while C0000000,
    // the two top bits, reports "alpha: yes".
    const struct {
        // A position in the list, not an identifier: inserting or reordering variants there shifts
        // these numbers, and the expected texts would then be compared with the wrong files.
        size_t variant;  // in dibfuzz::Variants()
        const char* lines;
    } cases[] = {
        {0,
         "size: 3x2\ndepth: 1\norder: bottom-up\nalpha: no\nheader: 12 bytes (OS/2 1.x BITMAPCOREHEADER)\n"
         "compression: BI_RGB\npalette: 2 colours\n"},
        {3,
         "size: 2x2\ndepth: 8\norder: bottom-up\nalpha: no\nheader: 64 bytes (OS/2 2.x)\ncompression: BI_RGB\n"
         "palette: 3 colours\n"},
        {9,
         "size: 2x2\ndepth: 16\norder: bottom-up\nalpha: no\nheader: 52 bytes (BITMAPV2INFOHEADER)\n"
         "compression: BI_BITFIELDS\nmasks: red 0000F800, green 000007E0, blue 0000001F, alpha 00000000\n"},
        {16,
         "size: 2x1\ndepth: 32\norder: bottom-up\nalpha: yes\nheader: 124 bytes (BITMAPV5HEADER)\n"
         "compression: BI_BITFIELDS\nmasks: red 3FF00000, green 000FFC00, blue 000003FF, alpha C0000000\n"},
        {19,
         "size: 4x3\ndepth: 8\norder: bottom-up\nalpha: no\nheader: 40 bytes (BITMAPINFOHEADER)\n"
         "compression: BI_RLE8\npalette: 3 colours\n"},
    };
    const auto variants = dibfuzz::Variants();
    for (const auto& c : cases) {
        // Stops the test before an index past the end of the list is used, for instance after
        // variants were removed.
        ASSERT_LT(c.variant, variants.size());
        // Adds the variant's name to each failure message of this round, since the file name is
        // the same for all cases.
        SCOPED_TRACE(variants[c.variant].name);
        WriteBytes(P(F("variant.bmp")), variants[c.variant].file);
        EXPECT_EQ(Ok({"info", F("variant.bmp")}).out, c.lines);
        // Describing a variant needs its headers alone; converting it shows that the pixels can be
        // decoded as well. Just the width is compared here, not the pixel values.
        Ok({"convert", F("variant.bmp"), "-o", F("out.bmp")});
        EXPECT_EQ(Read("out.bmp").width, variants[c.variant].width);
    }
}

// --- whole-image commands -----------------------------------------------------------------------

TEST_F(Tool, ConvertMakes24BitOpaqueAndKeeps32BitExact) {
    // Width 5 makes the 24-bit rows carry padding.
    const Image source = Pattern(5, 2, 3);
    // Five pixels of three bytes make 15 bytes, padded to 16. A reader that ignored the padding
    // would shift the second row by one byte.
    Write("rgb.bmp", source, 24);
    Ok({"convert", F("rgb.bmp"), "-o", F("out.bmp")});
    const Image out = Read("out.bmp");
    // The sizes are asserted so that the loop below cannot ask for pixels the image does not have.
    ASSERT_EQ(out.width, 5);
    ASSERT_EQ(out.height, 2);
    // Pattern fills the alpha bytes too, but a 24-bit file cannot hold them. The colours must come
    // back exact and the alpha as 255.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(out.At(x, y), source.At(x, y) | 0xFF000000u) << x << "," << y;

    // Here the input is stored top-down, so equal pixels show both that the row order was honoured
    // and that the alpha bytes passed through unchanged. The run also covers --output, the long
    // form of -o.
    Write("argb.bmp", source, 32, /*topDown=*/true);
    Ok({"convert", F("argb.bmp"), "--output", F("out32.bmp")});
    EXPECT_EQ(Read("out32.bmp").pixels, source.pixels);
}

TEST_F(Tool, GrayAveragesTheColoursAndKeepsAlpha) {
    Image source(2, 1);
    // A plain average: (31 + 20 + 10) / 3 = 20.33, so 20. A weighting by brightness (0.299, 0.587,
    // 0.114) would give 22, so the two formulas cannot be mistaken for each other.
    source.At(0, 0) = Argb(128, 31, 20, 10);
    // White with alpha 0 must stay white: the colours of a fully transparent pixel are kept, not
    // cleared. The other pixel's alpha of 128 matters too, because a 32-bit BMP whose alpha bytes
    // are all zero reads as opaque.
    source.At(1, 0) = Argb(0, 255, 255, 255);
    Write("in.bmp", source);
    Ok({"gray", F("in.bmp"), "-o", F("out.bmp")});
    const Image out = Read("out.bmp");
    EXPECT_EQ(out.At(0, 0), Argb(128, 20, 20, 20));
    EXPECT_EQ(out.At(1, 0), Argb(0, 255, 255, 255));
}

// --- copy, over, blend --------------------------------------------------------------------------

struct CompositeCase {
    // The command to run, passed as the tool's first argument.
    const char* name;
    std::vector<std::string> options;
    // From 0 to 255 it is the constant opacity that "blend" is expected to use.
    int opacity;  // -1: per-pixel alpha ("over"), -2: exact copy
    // Where the region's top left corner lands in the target. It may be negative, and the part
    // that falls outside the target is then cut off.
    int atX, atY;
    // Right and bottom are exclusive, as in the tool's L,T,R,B arguments: {1, 1, 4, 3} is 3 pixels
    // wide and 2 high.
    struct {
        int left, top, right, bottom;
    } rect;  // the source region
};

TEST_F(Tool, CopyOverAndBlendPlaceTheRegionAndMixAsDocumented) {
    const Image target = Pattern(6, 5, 10), source = Pattern(4, 4, 11);
    Write("target.bmp", target);
    Write("source.bmp", source);
    // The options and the numbers beside them say the same thing twice, once for the tool and once
    // for the expectation, and must be changed together. The list covers both "--at 1,1" and
    // "--at=4,3", a negative position, a region that ends exactly in the target's corner, and a
    // blend without --opacity, which must use 128.
    const CompositeCase cases[] = {
        {"copy", {}, -2, 0, 0, {0, 0, 4, 4}},
        {"copy", {"--at", "3,2", "--rect", "1,1,4,3"}, -2, 3, 2, {1, 1, 4, 3}},
        {"copy", {"--at", "-2,-1"}, -2, -2, -1, {0, 0, 4, 4}},
        {"over", {"--at", "1,1"}, -1, 1, 1, {0, 0, 4, 4}},
        {"over", {"--at=4,3", "--rect=0,0,2,2"}, -1, 4, 3, {0, 0, 2, 2}},
        {"blend", {"--at", "2,0", "--opacity", "64"}, 64, 2, 0, {0, 0, 4, 4}},
        {"blend", {}, 128, 0, 0, {0, 0, 4, 4}},
    };
    int n = 0;
    for (const CompositeCase& c : cases) {
        // One output file per case, so the image of a failing case is not overwritten by the next
        // one.
        const std::string out = "out" + std::to_string(n++) + ".bmp";
        std::vector<std::string> args = {c.name, F("target.bmp"), F("source.bmp"), "-o", F(out)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Ok(args);
        const Image got = Read(out);
        ASSERT_EQ(got.pixels.size(), target.pixels.size()) << Describe(args);
        for (int y = 0; y < target.height; ++y)
            for (int x = 0; x < target.width; ++x) {
                // Maps a target pixel back to the source. With --at 3,2 and --rect 1,1,4,3, target
                // pixel (3, 2) gives sx = 3 - 3 + 1 = 1 and sy = 2 - 2 + 1 = 1, the region's first
                // pixel. Pixels that map outside the region must keep the target's value, alpha
                // included.
                const int sx = x - c.atX + c.rect.left, sy = y - c.atY + c.rect.top;
                const bool inside = sx >= c.rect.left && sx < c.rect.right && sy >= c.rect.top && sy < c.rect.bottom;
                uint32_t want = target.At(x, y);
                if (inside) {
                    const uint32_t s = source.At(sx, sy), d = target.At(x, y);
                    if (c.opacity == -2) {
                        // A copy replaces all four bytes, so the source's alpha ends up in the
                        // target.
                        want = s;
                    } else {
                        // "over" weighs each pixel by its own alpha; "blend" uses one opacity for
                        // the whole region and takes no account of the source's alpha.
                        const uint32_t a = c.opacity == -1 ? Ch(s, 24) : static_cast<uint32_t>(c.opacity);
                        // Mixed pixels come out opaque, whatever alpha the target had.
                        want = 0xFF000000u;
                        // The two products are divided and truncated separately, which can give
                        // one less than a single division. For s = 200, d = 100, a = 64: 12800 /
                        // 255 = 50 and 19100 / 255 = 74, together 124, while 31900 / 255 would be
                        // 125. The sum cannot pass 255, so no channel carries into the next.
                        for (int shift = 0; shift < 24; shift += 8)
                            want |= (Ch(s, shift) * a / 255 + Ch(d, shift) * (255 - a) / 255) << shift;
                    }
                }
                ASSERT_EQ(got.At(x, y), want) << Describe(args) << " at " << x << "," << y;
            }
    }
}

// --- stretch, keyed, ninegrid, tile -------------------------------------------------------------

TEST_F(Tool, StretchMakesANewImageOrFillsARectangleOfATarget) {
    Image source(2, 1);
    source.At(0, 0) = Argb(255, 200, 0, 0);
    source.At(1, 0) = Argb(255, 0, 0, 200);
    Write("source.bmp", source);
    Ok({"stretch", F("source.bmp"), "--size", "4x2", "-o", F("new.bmp")});
    const Image grown = Read("new.bmp");
    ASSERT_EQ(grown.width, 4);
    ASSERT_EQ(grown.height, 2);
    // Doubling both sides turns each source pixel into a 2x2 block, so x / 2 picks the source
    // column. Equality also shows that stretching does not mix neighbouring colours.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(grown.At(x, y), source.At(x / 2, 0)) << x << "," << y;

    const Image target = Pattern(6, 4, 20);
    Write("target.bmp", target);
    // With two images the first is the target and the second the source. The region 1,0,2,1 is the
    // single blue pixel, so all 3x2 pixels of the destination must have that one value.
    Ok({"stretch", F("target.bmp"), F("source.bmp"), "--dest", "1,1,4,3", "--rect", "1,0,2,1", "-o", F("onto.bmp")});
    const Image onto = Read("onto.bmp");
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
            EXPECT_EQ(onto.At(x, y), inside ? source.At(1, 0) : target.At(x, y)) << x << "," << y;
        }
}

TEST_F(Tool, KeyedSkipsTheKeyColourWhateverItsAlpha) {
    // A 24-bit sprite, so its key pixels are opaque when read: the tool must still skip them.
    const uint32_t key = Argb(255, 255, 0, 255), ink = Argb(255, 10, 120, 30);
    // Starts out entirely in the key colour; the two ink pixels set below are the only ones that
    // should reach the target.
    Image sprite(3, 2, key);
    sprite.At(1, 0) = ink;
    sprite.At(0, 1) = ink;
    Write("sprite.bmp", sprite, 24);
    const Image target = Pattern(5, 4, 30);
    Write("target.bmp", target);

    // The two runs cover both ways to write the key, plain upper case and lower case with '#', and
    // both ways to place the sprite. The --dest rectangle is 3x2, the sprite's own size, so
    // nothing is scaled and one check serves for both.
    Ok({"keyed", F("target.bmp"), F("sprite.bmp"), "--key", "FF00FF", "--at", "1,2", "-o", F("at.bmp")});
    Ok({"keyed", F("target.bmp"), F("sprite.bmp"), "--key", "#ff00ff", "--dest", "0,0,3,2", "-o", F("dest.bmp")});
    struct {
        const char* file;
        // The target pixel on which the sprite's top left corner lands.
        int x0, y0;
    } placed[] = {{"at.bmp", 1, 2}, {"dest.bmp", 0, 0}};
    for (const auto& p : placed) {
        const Image out = Read(p.file);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                const int sx = x - p.x0, sy = y - p.y0;
                // Splits the target into three zones: ink pixels that were drawn, key pixels
                // inside the sprite's rectangle that were skipped, and everything outside. In the
                // first two just the colours are compared, which leaves the alpha byte under the
                // sprite open; outside, all four bytes must be unchanged.
                const bool drawn = sx >= 0 && sx < 3 && sy >= 0 && sy < 2 && sprite.At(sx, sy) == ink;
                const bool inRect = sx >= 0 && sx < 3 && sy >= 0 && sy < 2;
                if (drawn) EXPECT_EQ(out.At(x, y) & 0xFFFFFF, ink & 0xFFFFFF) << p.file << " " << x << "," << y;
                else if (inRect)
                    EXPECT_EQ(out.At(x, y) & 0xFFFFFF, target.At(x, y) & 0xFFFFFF) << p.file << " " << x << "," << y;
                else EXPECT_EQ(out.At(x, y), target.At(x, y)) << p.file << " " << x << "," << y;
            }
    }
}

TEST_F(Tool, NinegridKeepsTheCornersAndStretchesTheRest) {
    const Image source = Pattern(6, 6, 40);
    Write("skin.bmp", source);
    // The centre 2,2,4,4 of a 6x6 skin leaves margins of 2 on each side. In an 11x9 result the
    // right corners therefore start at column 11 - 2 = 9 and the lower ones at row 9 - 2 = 7.
    Ok({"ninegrid", F("skin.bmp"), "--center", "2,2,4,4", "--size", "11x9", "-o", F("out.bmp")});
    const Image out = Read("out.bmp");
    ASSERT_EQ(out.width, 11);
    ASSERT_EQ(out.height, 9);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            // The four lines check the corners in the order top left, top right, bottom left,
            // bottom right. In the source the right and lower margins start at 4.
            EXPECT_EQ(out.At(x, y), source.At(x, y));
            EXPECT_EQ(out.At(9 + x, y), source.At(4 + x, y));
            EXPECT_EQ(out.At(x, 7 + y), source.At(x, 4 + y));
            EXPECT_EQ(out.At(9 + x, 7 + y), source.At(4 + x, 4 + y));
        }
    // The centre comes from the source's centre only.
    std::set<uint32_t> centre;
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 4; ++x) centre.insert(source.At(x, y));
    // Two source pixels are spread over 7 columns and 5 rows, which does not divide evenly. The
    // test leaves open which centre pixel lands where, but a value that is not among the four,
    // such as a mixed colour, fails.
    for (int y = 2; y < 7; ++y)
        for (int x = 2; x < 9; ++x) EXPECT_EQ(centre.count(out.At(x, y)), 1u) << x << "," << y;

    // The outer rectangle cuts the skin down to 4x4 with margins of 1. The result's last pixel (5,
    // 5) then comes from source (4, 4), the last one inside 1,1,5,5, and not from the skin's own
    // corner.
    Ok({"ninegrid", F("skin.bmp"), "--outer", "1,1,5,5", "--center", "2,2,4,4", "--size", "6x6", "-o", F("outer.bmp")});
    EXPECT_EQ(Read("outer.bmp").At(5, 5), source.At(4, 4));
}

TEST_F(Tool, TileRepeatsTheTileFromTheAreasCorner) {
    const Image source = Pattern(3, 3, 50);
    Write("tile.bmp", source);
    // The tile is the 2x2 region from (1, 0) to (3, 2), exclusive. Neither 7 nor 5 is a multiple
    // of 2, so the last column and row of tiles are cut: pixel (6, 4) shows source (1, 0).
    Ok({"tile", F("tile.bmp"), "--size", "7x5", "--tile", "1,0,3,2", "-o", F("new.bmp")});
    const Image grown = Read("new.bmp");
    ASSERT_EQ(grown.width, 7);
    ASSERT_EQ(grown.height, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(grown.At(x, y), source.At(1 + x % 2, y % 2)) << x << "," << y;

    const Image target = Pattern(8, 6, 51);
    Write("target.bmp", target);
    Ok({"tile", F("target.bmp"), F("tile.bmp"), "--area", "2,1,7,6", "-o", F("onto.bmp")});
    const Image onto = Read("onto.bmp");
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // No lower limit has to be tested for y, because the area's bottom of 6 is also the
            // target's height. The pattern starts at the area's corner, not at the target's:
            // target (5, 4) is (3, 3) from that corner and shows source (0, 0) again.
            const bool inside = x >= 2 && x < 7 && y >= 1;
            EXPECT_EQ(onto.At(x, y), inside ? source.At((x - 2) % 3, (y - 1) % 3) : target.At(x, y)) << x << "," << y;
        }
}

TEST_F(Tool, ResizeSmoothsAndTheScaledNinegridAndTileTakeTheirOptions) {
    Image source(2, 1);
    source.At(0, 0) = Argb(255, 0, 0, 0);
    source.At(1, 0) = Argb(255, 255, 255, 255);
    Write("ramp.bmp", source);
    // 2 -> 4 smoothly: 0, 255/4, 3*255/4, 255 rounded half up.
    Ok({"resize", F("ramp.bmp"), "--size", "4x1", "-o", F("smooth.bmp")});
    const Image smooth = Read("smooth.bmp");
    ASSERT_EQ(smooth.width, 4);
    // Output centres fall at -0.25, 0.25, 0.75 and 1.25 between the two source pixels, and the
    // outer two are held at the ends. 255 * 0.25 = 63.75 becomes 64 and 255 * 0.75 = 191.25
    // becomes 191.
    const uint8_t want[4] = {0, 64, 191, 255};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(smooth.At(x, 0), Argb(255, want[x], want[x], want[x])) << x;
    Ok({"resize", F("ramp.bmp"), "--scale", "150", "--sampling", "nearest", "-o", F("near.bmp")});
    const Image picked = Read("near.bmp");
    ASSERT_EQ(picked.width, 3);
    EXPECT_EQ(picked.At(0, 0), source.At(0, 0));  // centres 1/3, 1, 5/3 of the source
    // The middle centre lies exactly on the border between the two source pixels, and the right
    // one has to win.
    EXPECT_EQ(picked.At(1, 0), source.At(1, 0));
    // Without --size or --scale there is nothing to compute the new size from, which counts as a
    // usage error.
    EXPECT_EQ(Exec({"resize", F("ramp.bmp"), "-o", F("none.bmp")}).status, 2);

    // A skin at 200 %: margins doubled, the corners scaled.
    const Image skin = Pattern(6, 6, 60);
    Write("skin.bmp", skin);
    Ok({"ninegrid", F("skin.bmp"), "--center", "2,2,4,4", "--size", "12x12", "--scale", "200", "--sampling", "nearest",
        "--fill-x", "round", "--hollow", "-o", F("skin2.bmp")});
    const Image big = Read("skin2.bmp");
    // At 200 % a corner of 2x2 becomes 4x4. With nearest sampling each skin pixel covers a 2x2
    // block, so halving the coordinates finds it.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(big.At(x, y), skin.At(x / 2, y / 2)) << x << "," << y;
    // Scaled margins of 4 on each side of a 12x12 image leave columns and rows 4 to 7 as the
    // centre. With --hollow it is not painted and stays transparent black.
    EXPECT_EQ(big.At(6, 6), 0u);  // hollow
    EXPECT_EQ(Exec({"ninegrid", F("skin.bmp"), "--center", "2,2,4,4", "--size", "9x9", "--fill-x", "zigzag", "-o",
                    F("bad.bmp")})
                  .status,
              2);

    // Tiling with the pattern anchored at (1, 0).
    const Image tile = Pattern(3, 3, 61);
    Write("tile3.bmp", tile);
    Ok({"tile", F("tile3.bmp"), "--size", "5x3", "--origin", "1,0", "-o", F("shifted.bmp")});
    const Image shifted = Read("shifted.bmp");
    // With the origin at (1, 0), column 1 shows tile column 0. The offset x - 1 is written as x +
    // 2, the same modulo 3, so that column 0 gives 2 and not a negative remainder.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(shifted.At(x, y), tile.At((x + 2) % 3, y)) << x << "," << y;
}

// --- fills, frames, inversion, text ---------------------------------------------------------------

TEST_F(Tool, FillFrameAndInvertChangeExactlyTheirPixels) {
    const Image image = Pattern(7, 6, 60);
    Write("in.bmp", image);
    // All four commands read the same input and write files of their own, so each result can be
    // compared with the untouched original.
    Ok({"fill", F("in.bmp"), "--rect", "1,2,4,5", "--color", "102030", "-o", F("fill.bmp")});
    Ok({"frame", F("in.bmp"), "--rect", "1,1,6,5", "--color", "A0B0C0", "-o", F("frame.bmp")});
    Ok({"invert", F("in.bmp"), "--rect", "2,0,5,3", "-o", F("invert.bmp")});
    // Without --rect the whole image is inverted. The colour is the set of bits to flip: 0F0F0F
    // turns 0x12 into 0x1D in each channel.
    Ok({"invert", F("in.bmp"), "--color", "0F0F0F", "-o", F("invert-all.bmp")});
    const Image fill = Read("fill.bmp"), frame = Read("frame.bmp"), invert = Read("invert.bmp"),
                invertAll = Read("invert-all.bmp");
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x) {
            const uint32_t was = image.At(x, y);
            // The graphics services own the alpha byte of the pixels they paint: colours only there.
            if (x >= 1 && x < 4 && y >= 2 && y < 5) EXPECT_EQ(fill.At(x, y) & 0xFFFFFF, 0x102030u);
            else EXPECT_EQ(fill.At(x, y), was) << x << "," << y;
            // The frame is one pixel wide and lies inside its rectangle. For 1,1,6,5 the right
            // edge is column 5 and the lower edge row 4, since right and bottom are exclusive.
            const bool border = x >= 1 && x < 6 && y >= 1 && y < 5 && (x == 1 || x == 5 || y == 1 || y == 4);
            if (border) EXPECT_EQ(frame.At(x, y) & 0xFFFFFF, 0xA0B0C0u) << x << "," << y;
            else EXPECT_EQ(frame.At(x, y), was) << x << "," << y;
            // The rectangle starts at row 0, so only its lower limit has to be tested for y.
            if (x >= 2 && x < 5 && y < 3) EXPECT_EQ(invert.At(x, y) & 0xFFFFFF, (was ^ 0xFFFFFF) & 0xFFFFFF);
            else EXPECT_EQ(invert.At(x, y), was) << x << "," << y;
            EXPECT_EQ(invertAll.At(x, y) & 0xFFFFFF, (was ^ 0x0F0F0F) & 0xFFFFFF);
        }
}

TEST_F(Tool, TextDrawsInsideItsRectangleInItsColourAndHonoursTheClip) {
    const Image white(120, 40, 0xFFFFFFFFu);
    Write("in.bmp", white);
    // Glyph shapes depend on the fonts of the machine. The checks below therefore look at where
    // pixels changed, in what direction of colour and how many, and not at exact values.
    Ok({"text", F("in.bmp"), "--text", "Hello, world", "--rect", "4,4,116,36", "--align", "center", "--valign",
        "middle", "--color", "C00000", "--height", "16", "--bold", "-o", F("red.bmp")});
    Ok({"text", F("in.bmp"), "--text", "WWWWWWWWWWWWWWWW", "--rect", "0,0,120,40", "--clip", "0,0,50,40", "-o",
        F("clip.bmp")});
    Ok({"text", F("in.bmp"), "--text", "one two three four five six", "--rect", "0,0,60,40", "--wrap", "--background",
        "FFFF00", "--font", "Tahoma", "-o", F("wrap.bmp")});

    int changed = 0;
    const Image red = Read("red.bmp");
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            const uint32_t p = red.At(x, y) & 0xFFFFFF;
            // White pixels are skipped, so what follows judges just what the text changed.
            if (p == 0xFFFFFF) continue;
            ++changed;
            EXPECT_TRUE(x >= 4 && x < 116 && y >= 4 && y < 36) << "outside the rectangle at " << x << "," << y;
            // Dark red mixed into white lowers green and blue faster than red. Half coverage gives
            // about (223, 127, 127), so red is at least green at any degree of smoothing.
            EXPECT_GE(Ch(p, 16), Ch(p, 8)) << "not reddish at " << x << "," << y;
        }
    // Without a minimum, an image with no text at all would pass all the checks in the loop.
    EXPECT_GT(changed, 20);

    const Image clip = Read("clip.bmp");
    int left = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            // The comparison includes the alpha byte, so a pixel whose alpha alone changed counts
            // as drawn and must lie left of the clip's edge too.
            if (clip.At(x, y) == 0xFFFFFFFFu) continue;
            EXPECT_LT(x, 50) << "past the clip at " << x << "," << y;
            ++left;
        }
    EXPECT_GT(left, 20);

    // An opaque background paints behind the text, inside the rectangle only.
    const Image wrap = Read("wrap.bmp");
    int yellow = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            if ((wrap.At(x, y) & 0xFFFFFF) == 0xFFFF00u) ++yellow;
            // The text rectangle spans the full height, so columns from 60 on are the whole area
            // outside it. They must be unchanged, alpha included, even though the text is long
            // enough to need wrapping.
            if (x >= 60) {
                EXPECT_EQ(wrap.At(x, y), 0xFFFFFFFFu) << x << "," << y;
            }
        }
    EXPECT_GT(yellow, 50);
}

// Fills, frames and text keep a transparent image's alpha right: opaque where drawn with an opaque
// colour, the opacity where drawn translucent, untouched elsewhere.
TEST_F(Tool, FillFrameAndTextKeepTheImagesAlpha) {
    // A transparent layer as PNG: a 32-bit BMP whose alpha bytes are all zero reads as opaque.
    DibNS::CDibBitmap clear;
    ASSERT_TRUE(clear.Create(40, 20));
    // Marks the bitmap as having alpha before it is saved, so that the PNG carries its
    // transparency. The checks below expect 0 wherever nothing was drawn, so the new bitmap has to
    // be transparent black.
    clear.SetAlpha(true);
    ASSERT_TRUE(DibNS::CDibLoader::SavePng(&clear, P(F("clear.png")).c_str()));
    Ok({"fill", F("clear.png"), "--rect", "1,1,5,5", "--color", "102030", "-o", F("fill.bmp")});
    // An opacity of 128 is 0x80 and should appear as the alpha, with the colour still exactly
    // 102030. A result with colours multiplied by alpha would have about half those values and
    // fail.
    Ok({"fill", F("clear.png"), "--rect", "1,1,5,5", "--color", "102030", "--opacity", "128", "-o", F("half.bmp")});
    Ok({"frame", F("clear.png"), "--rect", "0,0,40,20", "--color", "FFFFFF", "--opacity", "64", "-o", F("frame.bmp")});
    Ok({"text", F("clear.png"), "--text", "Hi", "--rect", "6,0,40,20", "--color", "C00000", "--height", "16", "-o",
        F("text.bmp")});
    const Image fill = Read("fill.bmp"), half = Read("half.bmp"), frame = Read("frame.bmp"), text = Read("text.bmp");
    int opaqueText = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
            EXPECT_EQ(fill.At(x, y), inside ? 0xFF102030u : 0u) << x << "," << y;
            EXPECT_EQ(half.At(x, y), inside ? 0x80102030u : 0u) << x << "," << y;
            const bool border = x == 0 || x == 39 || y == 0 || y == 19;
            EXPECT_EQ(frame.At(x, y), border ? 0x40FFFFFFu : 0u) << x << "," << y;
            const uint32_t t = text.At(x, y);
            if (t != 0) {
                EXPECT_EQ(t & 0xFFFFFF, 0xC00000u)
                    << "the text colour itself, its coverage in alpha, at " << x << "," << y;
                EXPECT_GE(x, 6);
                // Counts fully covered pixels; the comparison adds 1 or 0. Smoothed edges have
                // lower alpha, so a count above 5 shows that the inside of the strokes is solid.
                opaqueText += t >> 24 == 255;
            }
        }
    EXPECT_GT(opaqueText, 5);
}

// --- compare --------------------------------------------------------------------------------------

TEST_F(Tool, CompareReportsEqualityOrTheFirstAndLargestDifference) {
    const Image a = Pattern(4, 3, 70);
    Image b = a;
    // The red value decides the direction of the change, so that the result stays within 0 to 255:
    // 200 becomes 183, while 5 becomes 22. In both cases the difference is exactly 17.
    const uint32_t red = Ch(a.At(2, 1), 16);
    b.At(2, 1) = (a.At(2, 1) & 0xFF00FFFFu) | ((red >= 17 ? red - 17 : red + 17) << 16);  // red differs by 17
    // This difference is smaller than 17 and comes later in reading order, so (2, 1) has to be
    // reported both as the first and as the largest difference.
    b.At(3, 2) = a.At(3, 2) ^ 0x00000003u;                                                // blue by 1 to 3
    Image alphaOnly = a;
    // Flips the top alpha bit, a difference of 128 in alpha with the colours untouched.
    alphaOnly.At(0, 0) ^= 0x80000000u;
    Write("a.bmp", a);
    Write("a-again.bmp", a);
    Write("b.bmp", b);
    Write("alpha.bmp", alphaOnly);
    // Has the same values as the first image in their common columns, so the size is the only
    // thing that differs.
    Write("wide.bmp", Pattern(5, 3, 70));

    const RunResult same = Ok({"compare", F("a.bmp"), F("a-again.bmp")});
    EXPECT_EQ(same.out, "identical: 4x3\n");

    const RunResult differ = Exec({"compare", F("a.bmp"), F("b.bmp"), "--diff", F("diff.bmp")});
    // Status 1 means that the comparison worked and found a difference. Status 2 is kept for
    // errors such as a file that cannot be read.
    EXPECT_EQ(differ.status, 1) << differ.err;
    EXPECT_NE(differ.out.find("different: 2 of 12 pixels"), std::string::npos) << differ.out;
    EXPECT_NE(differ.out.find("first difference at 2,1"), std::string::npos) << differ.out;
    EXPECT_NE(differ.out.find("largest difference: 17 in red at 2,1"), std::string::npos) << differ.out;
    const Image diff = Read("diff.bmp");
    ASSERT_EQ(diff.width, 4);
    ASSERT_EQ(diff.height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool differs = (x == 2 && y == 1) || (x == 3 && y == 2);
            const uint32_t p = diff.At(x, y);
            // The blue difference at (3, 2) is at most 3, yet it must show as red of at least 128:
            // the diff image marks small differences clearly instead of drawing them in
            // proportion. Equal pixels are gray.
            if (differs) EXPECT_TRUE(Ch(p, 16) >= 128 && Ch(p, 8) == 0 && Ch(p, 0) == 0) << x << "," << y;
            else EXPECT_TRUE(Ch(p, 16) == Ch(p, 8) && Ch(p, 8) == Ch(p, 0)) << "not gray at " << x << "," << y;
        }

    const RunResult alpha = Exec({"compare", F("a.bmp"), F("alpha.bmp")});
    EXPECT_EQ(alpha.status, 1);
    EXPECT_NE(alpha.out.find("in alpha"), std::string::npos) << alpha.out;
    // With alpha ignored the two images count as equal, so the exit status is 0.
    Ok({"compare", F("a.bmp"), F("alpha.bmp"), "--ignore-alpha"});

    const RunResult sizes = Exec({"compare", F("a.bmp"), F("wide.bmp")});
    EXPECT_EQ(sizes.status, 1);
    EXPECT_EQ(sizes.out, "different sizes: 4x3 and 5x3\n");
}

// --- the demo -----------------------------------------------------------------------------------

TEST_F(Tool, DemoPaintsAnOpaqueScreenOfManyColoursIntoDemoBmpByDefault) {
    // Runs inside the test's folder, because without -o the tool writes demo.bmp to its working
    // folder. Ok would start it in the folder the tests run from.
    const RunResult r = tooltest::Run({"demo"}, m_dir, m_dir / "stdout.txt", m_dir / "stderr.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    const Image screen = Read("demo.bmp");
    EXPECT_GE(screen.width, 640);
    EXPECT_GE(screen.height, 400);
    std::set<uint32_t> colours(screen.pixels.begin(), screen.pixels.end());
    // Guards against a screen that is blank or mostly flat, without fixing what the demo paints.
    EXPECT_GT(colours.size(), 1000u);
    EXPECT_TRUE(std::all_of(screen.pixels.begin(), screen.pixels.end(), [](uint32_t p) { return p >> 24 == 0xFF; }));

    Ok({"demo", "-o", F("again.bmp"), "--png", F("demo.png")});
    // The two runs must agree byte for byte, so the demo may not paint anything that changes from
    // run to run, such as the time.
    EXPECT_EQ(ReadBytes(P(F("again.bmp"))), ReadBytes(P(F("demo.bmp"))));
    const std::vector<uint8_t> png = ReadBytes(P(F("demo.png")));
    // The checks below read up to byte 23: 8 bytes of signature, 8 of chunk length and type, then
    // the width at 16 and the height at 20.
    ASSERT_GT(png.size(), 24u);
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature, signature + 8, png.begin()));
    // PNG stores its numbers with the high byte first, unlike BMP.
    auto be32 = [&](size_t at) { return (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3]; };
    EXPECT_EQ(be32(16), screen.width);
    EXPECT_EQ(be32(20), screen.height);
}

// --- bad input ----------------------------------------------------------------------------------

TEST_F(Tool, BadInputExitsWithStatusTwoAndOneLineAndWritesNothing) {
    Write("good.bmp", Pattern(4, 4, 80));
    std::vector<uint8_t> truncated = EncodeBmp(Pattern(4, 4, 81), 32);
    // Five bytes short of the 118 that the headers promise: 54 of headers and 4 * 4 * 4 of pixels.
    truncated.resize(truncated.size() - 5);
    WriteBytes(P(F("truncated.bmp")), truncated);
    std::vector<uint8_t> truncated24 = EncodeBmp(Pattern(5, 3, 82), 24);
    // Rows of five 24-bit pixels take 16 bytes. The headers, two whole rows and 10 bytes of the
    // third remain, 96 bytes in all, so the file ends in the middle of a row. The info command has
    // to notice this as well.
    truncated24.resize(54 + 16 * 2 + 10);
    WriteBytes(P(F("truncated24.bmp")), truncated24);
    WriteBytes(P(F("short.bmp")), {'B', 'M', 0, 0, 0, 0});
    WriteBytes(P(F("text.bmp")), std::vector<uint8_t>(100, 'x'));
    std::vector<uint8_t> eight = EncodeBmp(Image(2, 2), 8);
    // 64 bytes after the headers are more than two rows of 48-bit pixels need (2 * 12 = 24), so
    // the file is not truncated and the depth set below is what is wrong with it.
    eight.resize(54 + 64);
    // Byte 28 is the low byte of the header's bits per pixel.
    eight[28] = 48;  // 8 bits are read now: a depth no BMP has
    WriteBytes(P(F("eight.bmp")), eight);
    // A folder with an image's name serves both as an input and as an output that cannot be used.
    fs::create_directories(P(F("folder.bmp")));
    const std::string in = F("good.bmp"), out = F("out.bmp");

    struct Case {
        std::vector<std::string> args;
        const char* message;  // a part of the one line on stderr
    };
    // Mixes unusable files, malformed values, wrong sets of options and refused outputs. Some are
    // well formed but useless: --at 4,0 puts the source just past a 4-pixel-wide target, and
    // --tile 1,1,1,3 has no width. Whatever the kind, the loop below applies the same checks.
    const Case cases[] = {
        {{"convert", F("missing.bmp"), "-o", out}, "cannot open"},
        {{"convert", F("truncated.bmp"), "-o", out}, "truncated"},
        {{"info", F("truncated24.bmp")}, "truncated"},
        {{"gray", F("short.bmp"), "-o", out}, "cut short in its headers"},
        {{"convert", F("text.bmp"), "-o", out}, "not a BMP"},
        {{"info", F("eight.bmp")}, "48 bits per pixel"},
        {{"info", F("folder.bmp")}, "folder"},
        {{"fill", in, "--rect", "1,2,3", "--color", "000000", "-o", out}, "not a rectangle"},
        {{"fill", in, "--rect", "a,b,c,d", "--color", "000000", "-o", out}, "not a rectangle"},
        {{"invert", in, "--rect", "1,2,3,4,5", "-o", out}, "not a rectangle"},
        {{"frame", in, "--rect", "1, 2,3,4", "--color", "000000", "-o", out}, "not a rectangle"},
        {{"copy", in, in, "--rect", "0,0,99999999999,4", "-o", out}, "not a rectangle"},
        {{"copy", in, in, "--at", "1", "-o", out}, "not a point"},
        {{"tile", in, "--size", "0x5", "-o", out}, "not a size"},
        {{"stretch", in, "--size", "5", "-o", out}, "not a size"},
        {{"fill", in, "--rect", "0,0,1,1", "--color", "12345", "-o", out}, "not a colour"},
        {{"fill", in, "--color", "GG0000", "-o", out}, "not a colour"},
        {{"fill", in, "-o", out}, "--color"},
        {{"blend", in, in, "--opacity", "256", "-o", out}, "0 to 255"},
        {{"blend", in, in, "--opacity", "-1", "-o", out}, "0 to 255"},
        {{"paint", in}, "unknown command"},
        {{"gray", in, "--bogus", "-o", out}, "unknown option"},
        {{"gray", in, "-o"}, "needs a value"},
        {{"gray", in, "-o", out, "-o", out}, "twice"},
        {{"gray", in}, "-o FILE is required"},
        {{"copy", in, "-o", out}, "missing arguments"},
        {{"gray", in, in, "-o", out}, "unexpected argument"},
        {{"copy", in, in, "--at", "4,0", "-o", out}, "nothing to draw"},
        {{"tile", in, "--size", "4x4", "--tile", "1,1,1,3", "-o", out}, "empty"},
        {{"tile", in, in, "--size", "4x4", "-o", out}, "--size"},
        {{"text", in, "-o", out}, "--text"},
        {{"text", in, "--text", "x", "--align", "middle", "-o", out}, "--align"},
        {{"ninegrid", in, "--size", "8x8", "-o", out}, "--center"},
        {{"stretch", in, "--size", "70000x70000", "-o", out}, "cannot make"},
        {{"compare", in, F("missing.bmp")}, "cannot open"},
        {{"convert", in, "-o", F("no-such-folder/out.bmp")}, "folder does not exist"},
        {{"convert", in, "-o", F("out.gif")}, "unknown image format '.gif'"},
        {{"convert", in, "-o", F("out")}, "cannot tell the format"},
        {{"convert", in, "-o", out, "--format", "gif"}, "not bmp or png"},
        {{"convert", in, "-o", out, "--format", "png"}, "contradicts"},
        {{"convert", in, "-o", out, "--png", F("folder.bmp")}, "it is a folder"},
        {{"convert", F("eight.bmp"), "-o", out}, "8 bits per pixel"},
        {{"convert", F("folder.bmp"), "-o", out}, "folder"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (const Case& c : all) {
        const RunResult r = Exec(c.args);
        EXPECT_EQ(r.status, 2) << Describe(c.args);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << Describe(c.args) << "\nstderr: " << r.err;
        // One line end in all, so the error may not bring the usage text or a second message with
        // it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << Describe(c.args) << "\nstderr: " << r.err;
        EXPECT_EQ(r.err.rfind("dibtool", 0), 0u) << r.err;
        EXPECT_TRUE(r.out.empty()) << Describe(c.args) << "\nstdout: " << r.out;
        // No case here may create the output, so the file stays absent through the whole loop. A
        // case that did write it would fail, and so would those after it.
        EXPECT_FALSE(fs::exists(P(out))) << Describe(c.args);
    }
}

TEST_F(Tool, AFailedCommandLeavesAnExistingOutputAsItWas) {
    Write("good.bmp", Pattern(4, 4, 90));
    const std::vector<uint8_t> previous = {'k', 'e', 'e', 'p'};
    WriteBytes(P(F("out.bmp")), previous);
    std::vector<uint8_t> truncated = EncodeBmp(Pattern(4, 4, 91), 24);
    // Four 24-bit pixels take 12 bytes and need no padding, so the byte removed is a real pixel
    // byte and not filler.
    truncated.pop_back();
    WriteBytes(P(F("truncated.bmp")), truncated);
    // The three commands fail at different points: while reading the target, while placing a
    // source that lies wholly above the image (0,-4 with 4 rows), and while reading the second
    // image of a comparison whose --diff names the existing file.
    const std::vector<std::string> failing[] = {
        {"copy", F("truncated.bmp"), F("good.bmp"), "-o", F("out.bmp")},
        {"over", F("good.bmp"), F("good.bmp"), "--at", "0,-4", "-o", F("out.bmp")},
        {"compare", F("good.bmp"), F("truncated.bmp"), "--diff", F("out.bmp")},
    };
    for (const auto& args : failing) {
        EXPECT_EQ(Exec(args).status, 2) << Describe(args);
        // The four bytes are no image, so any write by the tool, even of an empty or partial file,
        // would show here.
        EXPECT_EQ(ReadBytes(P(F("out.bmp"))), previous) << Describe(args);
    }
    // And a successful one replaces it whole.
    Ok({"convert", F("good.bmp"), "-o", F("out.bmp")});
    EXPECT_EQ(Read("out.bmp").pixels, Pattern(4, 4, 90).pixels);
}

TEST_F(Tool, PathsAndTextOutsideAsciiReachTheLibrary) {
    const Image image = Pattern(3, 3, 100);
    // The names mix accented Latin letters with Cyrillic. Common single-byte code pages such as
    // Windows-1252 and Windows-1251 hold only one of the two, so a conversion through either would
    // spoil a name.
    Write(u8"\u00e9t\u00e9-\u0436.bmp", image, 24);
    Ok({"convert", F(u8"\u00e9t\u00e9-\u0436.bmp"), "-o", F(u8"\u0432\u044b\u0445\u043e\u0434-\u00fc.bmp")});
    const Image out = Read(u8"\u0432\u044b\u0445\u043e\u0434-\u00fc.bmp");
    EXPECT_EQ(out.At(2, 2), image.At(2, 2) | 0xFF000000u);
    const RunResult info = Ok({"info", F(u8"\u00e9t\u00e9-\u0436.bmp")});
    EXPECT_EQ(info.out.rfind("size: 3x3\n", 0), 0u);
}

// --- standard streams and outputs -----------------------------------------------------------------

TEST_F(Tool, DashReadsStandardInputAndWritesStandardOutputByteForByte) {
    const Image image = Pattern(5, 3, 100);
    const std::vector<uint8_t> bmp24 = EncodeBmp(image, 24);
    Write("in.bmp", image, 24);
    Ok({"convert", F("in.bmp"), "-o", F("expected.bmp")});
    // The result of the same conversion through files is the reference for the run through
    // streams.
    const std::vector<uint8_t> expected = ReadBytes(P(F("expected.bmp")));

    // A pipe on standard input, the image on standard output (binary: no line ends converted).
    RunResult r =
        tooltest::Run({"convert", "-", "-o", "-"}, fs::current_path(), m_dir / "out.bin", m_dir / "err.txt", &bmp24);
    EXPECT_EQ(r.status, 0) << r.err;
    // Compares the raw bytes. A line feed turned into carriage return and line feed would lengthen
    // the image and fail here.
    EXPECT_EQ(r.rawOut, expected);
    EXPECT_TRUE(r.err.empty()) << r.err;

    r = tooltest::Run({"info", "-"}, fs::current_path(), m_dir / "out.txt", m_dir / "err.txt", &bmp24);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "size: 5x3\ndepth: 24\norder: bottom-up\nalpha: no\nheader: 40 bytes (BITMAPINFOHEADER)\n"
              "compression: BI_RGB\n");

    // Streams too short for what their headers promise get exact messages.
    struct Case {
        std::vector<std::string> args;
        std::vector<uint8_t> input;
        std::string message;
    };
    // The whole file has 54 + 3 * 16 = 102 bytes. The first 60 hold complete headers and only 6
    // bytes of pixels.
    const std::vector<uint8_t> cut(bmp24.begin(), bmp24.begin() + 60);
    // The messages give exact numbers. The pixels "need 47 bytes" because two rows of 16 and a
    // last one of 15 are required: the padding byte after the last row may be missing.
    const Case cases[] = {
        {{"convert", "-", "-o", F("x.bmp")},
         std::vector<uint8_t>(bmp24.begin(), bmp24.begin() + 10),
         "dibtool convert: cannot read standard input: BMP truncated: 10 bytes, cut short in its headers\n"},
        {{"info", "-"}, {}, "dibtool info: standard input is too short to be a BMP image (0 bytes)\n"},
        {{"gray", "-", "-o", F("x.bmp")},
         cut,
         "dibtool gray: cannot read standard input: BMP truncated: its pixels need 47 bytes at 54, past the end of "
         "the 60-byte input\n"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Here the input is a valid file and the fault lies in the arguments: -o and --png both ask
    // for standard output.
    all.push_back({{"convert", F("in.bmp"), "-o", "-", "--png", "-"}, {}, "only one output can go to standard output"});
    for (const Case& c : all) {
        r = tooltest::Run(c.args, fs::current_path(), m_dir / "out.bin", m_dir / "err.txt", &c.input);
        EXPECT_EQ(r.status, 2) << Describe(c.args);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << Describe(c.args) << "\nstderr: " << r.err;
        // With "-" as the output, a failing run must not have sent part of an image before the
        // error.
        EXPECT_TRUE(r.rawOut.empty()) << Describe(c.args);
        EXPECT_FALSE(fs::exists(P(F("x.bmp"))));
    }
}

TEST_F(Tool, SeveralOutputsChangeNoneUnlessAllAreWritten) {
    Write("in.bmp", Pattern(4, 4, 101));
    const std::vector<uint8_t> previous = {'o', 'l', 'd'};
    WriteBytes(P(F("out.bmp")), previous);
    WriteBytes(P(F("out.png")), previous);
    fs::create_directories(P(F("folder")));
    // The second output cannot be written: the first stays as it was.
    EXPECT_EQ(Exec({"convert", F("in.bmp"), "-o", F("out.bmp"), "--png", F("folder")}).status, 2);
    // The first output could have been written without trouble, so this shows that it is not
    // replaced until the second is known to work.
    EXPECT_EQ(ReadBytes(P(F("out.bmp"))), previous);
    // Nor the first: the second stays.
    EXPECT_EQ(Exec({"convert", F("in.bmp"), "-o", F("missing/out.bmp"), "--png", F("out.png")}).status, 2);
    EXPECT_EQ(ReadBytes(P(F("out.png"))), previous);
    Ok({"convert", F("in.bmp"), "-o", F("out.bmp"), "--png", F("out.png")});
    EXPECT_EQ(Read("out.bmp").pixels, Pattern(4, 4, 101).pixels);
    const std::vector<uint8_t> png = ReadBytes(P(F("out.png")));
    ASSERT_GE(png.size(), 8u);
    // The old content has an 'l' in this place, so a 'P' shows that the file was replaced by a
    // PNG.
    EXPECT_EQ(png[1], 'P');
    std::set<std::string> names;
    // The folder has now seen two failed runs and one successful one; none of them may leave a
    // file with "~dib" in its name.
    for (const auto& e : fs::directory_iterator(m_dir)) names.insert(e.path().filename().u8string());
    for (const std::string& n : names) EXPECT_EQ(n.find("~dib"), std::string::npos) << n;  // no temporary left
}

#if !defined(_WIN32)
TEST_F(Tool, OutputsFollowLinksAndKeepTheFilesMode) {
    Write("in.bmp", Pattern(3, 3, 102));
    WriteBytes(P(F("real.bmp")), {'o', 'l', 'd'});
    // Sets owner read and write plus group read (0640) explicitly, so the starting mode does not
    // depend on the umask.
    fs::permissions(P(F("real.bmp")), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A relative link target is resolved from the link's own folder, so it is the bare file name
    // and not the path from F.
    fs::create_symlink("real.bmp", P(F("link.bmp")));
    Ok({"convert", F("in.bmp"), "-o", F("link.bmp")});
    // The link must still be a link: the tool has to replace the file it points to, not the link
    // itself.
    EXPECT_TRUE(fs::is_symlink(P(F("link.bmp"))));
    EXPECT_EQ(Read("real.bmp").pixels, Pattern(3, 3, 102).pixels);
    EXPECT_EQ(fs::status(P(F("real.bmp"))).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// info answers from the headers of an image far larger than it would load.
TEST_F(Tool, InfoReadsOnlyTheHeaders) {
    // Encodes a one-pixel image and keeps just its 54 bytes of headers, into which the huge size
    // is then written.
    std::vector<uint8_t> header = EncodeBmp(Image(1, 1), 32);
    header.resize(54);
    // The width is at byte 18 and the height at 22. 16384 * 16384 pixels of 4 bytes are exactly
    // 2^30 bytes.
    Put32(header, 18, 16384);
    Put32(header, 22, 16384);  // 1 GiB of pixels, a hole in the file
    WriteBytes(P(F("huge.bmp")), header);
    // The file has to be as long as its headers promise, because info reports shorter files as
    // truncated. The added range reads as zeros.
    fs::resize_file(P(F("huge.bmp")), 54 + (uint64_t{1} << 30));
    const RunResult r = Ok({"info", F("huge.bmp")});
    // The answer "alpha: yes" comes from the headers. The pixels are all zero, and an image with
    // only zero alpha bytes would read as opaque once loaded.
    EXPECT_EQ(r.out,
              "size: 16384x16384\ndepth: 32\norder: bottom-up\nalpha: yes\nheader: 40 bytes (BITMAPINFOHEADER)\n"
              "compression: BI_RGB\n");
}
#endif

// --- PNG in and out -----------------------------------------------------------------------------

// A PNG file decoded by the library, as an Image (top-down 0xAARRGGBB) and its alpha flag.
bool DecodePng(const std::vector<uint8_t>& file, Image& image, bool& alpha) {
    DibNS::CDibBitmap bitmap;
    // On failure the function returns false and leaves image and alpha as the caller passed them.
    if (!DibNS::CDibLoader::LoadPngAs32FromMemory(reinterpret_cast<const char*>(file.data()),
                                                  static_cast<int>(file.size()), &bitmap))
        return false;
    SIZE size{};
    bitmap.GetBitmapSize(size);
    image = Image(size.cx, size.cy);
    const auto* bits = static_cast<const uint32_t*>(bitmap.GetDibData());
    // The library's rows run bottom-up, so row y of the image is row cy - 1 - y of the bitmap:
    // with 4 rows, the top one is row 3. At 4 bytes a pixel the rows need no padding, so the width
    // is also the step from row to row.
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) image.At(x, y) = bits[static_cast<size_t>(size.cy - 1 - y) * size.cx + x];
    alpha = bitmap.HasAlphaChannel();
    return true;
}

TEST_F(Tool, PngInputByItsSignatureAndPngOutputByItsName) {
    // 32-bit BMP in, PNG out: RGBA, every byte kept.
    const Image source = Pattern(5, 4, 90);
    Write("in.bmp", source);
    Ok({"convert", F("in.bmp"), "-o", F("out.png")});
    const std::vector<uint8_t> png = ReadBytes(P(F("out.png")));
    // Byte 25 is the colour type in the PNG header: 16 bytes of signature and chunk start, 4 of
    // width, 4 of height, 1 of bit depth. The size is checked before it is read.
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[25], 6);  // RGBA
    Image back;
    bool alpha = false;
    ASSERT_TRUE(DecodePng(png, back, alpha));
    EXPECT_TRUE(alpha);
    // Exact equality at every alpha value shows that the colours are stored as they are, not
    // multiplied by alpha.
    EXPECT_EQ(back.pixels, source.pixels);

    // PNG in (under a misleading name: the signature decides), BMP out; and PNG to PNG.
    WriteBytes(P(F("really-png.bmp")), png);
    // The input is named .bmp but holds a PNG. The output's name does decide its format, so this
    // run turns it into a real BMP.
    Ok({"convert", F("really-png.bmp"), "-o", F("again.bmp")});
    EXPECT_EQ(Read("again.bmp").pixels, source.pixels);
    Ok({"gray", F("out.png"), "-o", F("gray.PNG")});
    ASSERT_TRUE(DecodePng(ReadBytes(P(F("gray.PNG"))), back, alpha));
    // The input was a PNG and the output name ends in upper case, so the sample pixel shows that
    // both were handled as PNG and the gray command was applied.
    EXPECT_EQ(Ch(back.At(1, 1), 0), Ch(back.At(1, 1), 8));

    // 24-bit BMP (no alpha) out as PNG: RGB, reads back with alpha 255.
    Write("rgb.bmp", source, 24);
    Ok({"convert", F("rgb.bmp"), "-o", F("rgb.png")});
    const std::vector<uint8_t> rgb = ReadBytes(P(F("rgb.png")));
    ASSERT_GT(rgb.size(), 26u);
    // Colour type 2 is RGB without alpha, chosen because the 24-bit source has none.
    EXPECT_EQ(rgb[25], 2);
    ASSERT_TRUE(DecodePng(rgb, back, alpha));
    EXPECT_FALSE(alpha);
    EXPECT_EQ(back.At(2, 3), source.At(2, 3) | 0xFF000000u);
}

TEST_F(Tool, TheOutputFormatFollowsTheExtensionOrFormatAndStandardOutputTakesPngToo) {
    const Image source = Pattern(6, 3, 70);
    Write("in.bmp", source);
    // The extension in any case; --format where it agrees.
    Ok({"convert", F("in.bmp"), "-o", F("a.Bmp")});
    EXPECT_EQ(Read("a.Bmp").pixels, source.pixels);
    Ok({"convert", F("in.bmp"), "-o", F("b.PnG"), "--format", "png"});
    const std::vector<uint8_t> png = ReadBytes(P(F("b.PnG")));
    Image back;
    bool alpha = false;
    ASSERT_TRUE(DecodePng(png, back, alpha));
    EXPECT_EQ(back.pixels, source.pixels);

    // Standard output: BMP unless --format png, which gives the very bytes of the file.
    RunResult r = tooltest::Run({"convert", F("in.bmp"), "-o", "-", "--format", "png"}, fs::current_path(),
                                m_dir / "out.bin", m_dir / "err.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    // The bytes equal those of the file written before, so the PNG encoder has to give the same
    // output for the same image each time.
    EXPECT_EQ(r.rawOut, png);
    r = tooltest::Run({"convert", F("in.bmp"), "-o", "-"}, fs::current_path(), m_dir / "out.bin", m_dir / "err.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.rawOut, ReadBytes(P(F("a.Bmp"))));

    // --png: an opaque copy (RGB) through the library's writer, beside a PNG with alpha.
    Ok({"convert", F("in.bmp"), "-o", F("c.png"), "--png", F("opaque.png")});
    const std::vector<uint8_t> opaque = ReadBytes(P(F("opaque.png")));
    ASSERT_GT(opaque.size(), 26u);
    // The -o output keeps its alpha while --png drops it, although both come from one run on one
    // image.
    EXPECT_EQ(opaque[25], 2);  // RGB
    // Asking for a second output must not change the first: it equals the PNG written without
    // --png.
    EXPECT_EQ(ReadBytes(P(F("c.png"))), png);
    ASSERT_TRUE(DecodePng(opaque, back, alpha));
    EXPECT_FALSE(alpha);
    EXPECT_EQ(back.At(5, 2), source.At(5, 2) | 0xFF000000u);
}

#if !defined(_WIN32)
TEST_F(Tool, FileNamesThatAreNoUtf8ReachTheLibraryAsTheyAre) {
    const Image source = Pattern(3, 2, 71);
    // The byte FF cannot occur in valid UTF-8, but file names on these systems are plain bytes and
    // may contain it. It has to pass from the command line to the file system unconverted.
    Write("in-\xff.bmp", source);
    Ok({"convert", F("in-\xff.bmp"), "-o", F("out-\xfe\x80.png")});
    Image back;
    bool alpha = false;
    ASSERT_TRUE(DecodePng(ReadBytes(P(F("out-\xfe\x80.png"))), back, alpha));
    EXPECT_EQ(back.pixels, source.pixels);
}
#endif

TEST_F(Tool, InfoOnPngReportsColourTypeDepthAndInterlacing) {
    // The last case has no alpha in its colour type, but its transparency entry (trns) makes info
    // answer "yes". The palette case has neither and answers "no".
    const struct {
        uint8_t type, depth;
        bool interlace, trns;
        const char* line;
        const char* alpha;
    } cases[] = {{pngtest::kGrayAlpha, 16, true, false, "format: PNG, gray+alpha, 16 bits per sample, Adam7 interlaced",
                  "yes"},
                 {pngtest::kPalette, 4, false, false, "format: PNG, palette, 4 bits per sample, not interlaced", "no"},
                 {pngtest::kRgb, 8, false, true, "format: PNG, RGB, 8 bits per sample, not interlaced", "yes"}};
    for (const auto& c : cases) {
        WriteBytes(P(F("i.png")), pngtest::Encode(pngtest::MakeImage(6, 3, c.type, c.depth, c.interlace, c.trns)));
        const RunResult info = Ok({"info", F("i.png")});
        EXPECT_EQ(info.out, std::string("size: 6x3\n") + c.line + "\nalpha: " + c.alpha + "\n");
    }
    // A damaged PNG is named as such.
    std::vector<uint8_t> bad = pngtest::Encode(pngtest::MakeImage(6, 3, pngtest::kRgb, 8, false, false));
    // The header chunk's 13 bytes end at 28 and its checksum takes bytes 29 to 32, so this flips
    // one bit of the checksum. The image data is intact, and info must still refuse the file.
    bad[30] ^= 1;
    WriteBytes(P(F("bad.png")), bad);
    const RunResult r = Exec({"info", F("bad.png")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("damaged or truncated PNG"), std::string::npos) << r.err;
}

}  // namespace
