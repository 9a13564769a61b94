// dibtool: the DibModule library from the command line.
#include "Commands.h"
#include "Image.h"
#include "Platform.h"
#include "Progress.h"

#include <DibModule.h>

#include <cstdio>
#include <exception>
#include <new>
#include <string>

namespace dibtool {
namespace {

const OptionDef kOutput{"--output", "-o", "FILE", "the file to write: BMP or PNG by its extension (.bmp, .png)"};
const OptionDef kFormat{"--format", nullptr, "bmp|png", "the format of -o, for -o - (default bmp) or another name"};
const OptionDef kPng{"--png", nullptr, "FILE", "also write an opaque PNG copy (RGB: alpha dropped)"};

void PrintGeneralHelp(std::FILE* out) {
    std::fprintf(out,
                 "dibtool: paint, combine and inspect 32-bit images with the DibModule library.\n"
                 "\n"
                 "Usage: dibtool COMMAND [ARGUMENTS] [OPTIONS]\n"
                 "       dibtool COMMAND --help\n"
                 "       dibtool --version\n"
                 "\n"
                 "Commands:\n");
    for (const Command& c : AllCommands()) std::fprintf(out, "  %-9s %s\n", c.name, c.summary);
    std::fprintf(out,
                 "\n"
                 "Reads: BMP (uncompressed, 24 or 32 bits) and PNG (every colour type and depth), told\n"
                 "apart by their first bytes. Writes: 32-bit BMP or PNG (RGBA when the image has alpha,\n"
                 "else RGB), chosen by the extension of -o (.bmp or .png, any case) or by --format bmp|png;\n"
                 "any other extension is refused. '-' reads standard input or (-o -) writes standard\n"
                 "output (BMP unless --format png). An output file is replaced only once the new one is\n"
                 "complete (devices and pipes are written in place, links followed). Rectangles are\n"
                 "LEFT,TOP,RIGHT,BOTTOM in pixels from the top-left corner (right and bottom excluded),\n"
                 "points X,Y, sizes WIDTHxHEIGHT, colours RRGGBB in hex ('#' optional).\n"
                 "\n"
                 "Exit status: 0 done; 1 compare found a difference; 2 a bad argument, a missing or\n"
                 "invalid file, or a refused operation (with the library's reason).\n");
}

// Builds the one table that both ParseArguments and the help text use, so what is accepted and
// what is listed stay in step. It works on a copy, leaving the command's own table alone. For an
// image-writing command with options A and B the order is --output, --format, A, B, --png.
std::vector<OptionDef> OptionsOf(const Command& c) {
    std::vector<OptionDef> options = c.options;
    if (c.writesImage) {
        options.insert(options.begin(), kOutput);
        // begin() is taken again because the insert before it may have moved the vector's storage.
        options.insert(options.begin() + 1, kFormat);
        options.push_back(kPng);
    }
    return options;
}

void PrintCommandHelp(const Command& c) {
    std::printf("Usage: dibtool %s %s\n\n%s.\n", c.name, c.usage, c.summary);
    // The first character is read without a null check, so a command with nothing to add needs an
    // empty string here, not a null pointer.
    if (c.details[0]) std::printf("\n%s\n", c.details);
    const std::vector<OptionDef> options = OptionsOf(c);
    if (!options.empty()) std::printf("\nOptions:\n");
    for (const OptionDef& o : options) {
        // Four blanks take the place of a missing short name, so the long names line up: "-o,
        // --output FILE" and "    --format bmp|png" both have their dashes in the same column. The
        // printf below then pads the left part to 26 characters.
        std::string left = o.shortName ? std::string(o.shortName) + ", " + o.name : std::string("    ") + o.name;
        if (o.value) left += std::string(" ") + o.value;
        std::printf("  %-26s %s\n", left.c_str(), o.help);
    }
    if (c.writesImage && c.defaultOutput) std::printf("\n-o defaults to %s.\n", c.defaultOutput);
}

// Parses, checks the arguments, fills in the output and only then runs the command, whose result
// becomes the exit status. Help leaves before the checks, so it works without the required
// arguments. Refusals are thrown as ToolError, which Run prints with the command's name in front.
int RunCommand(const Command& c, const std::vector<std::string>& args) {
    bool help = false;
    Invocation inv = ParseArguments(args, OptionsOf(c), help);
    if (help) {
        PrintCommandHelp(c);
        return kExitOk;
    }
    const int count = static_cast<int>(inv.positional.size());
    if (count < c.minPositional)
        throw ToolError(std::string("missing arguments; usage: dibtool ") + c.name + " " + c.usage);
    // The index is in range because count is larger than maxPositional. With a maximum of 2 and
    // three arguments, positional[2] is the first one too many.
    if (count > c.maxPositional) throw ToolError("unexpected argument '" + inv.positional[c.maxPositional] + "'");
    if (c.writesImage && !inv.Has("--output")) {
        // A null defaultOutput marks a command that insists on -o.
        if (!c.defaultOutput) throw ToolError("-o FILE is required (the image to write)");
        // The default is entered as if it had been typed, so the command finds --output set either
        // way.
        inv.Set("--output", c.defaultOutput);
    }
    // Lives until the command returns or throws. Unwinding destroys it before the handler in Run
    // prints, so the progress line is already gone when the error message appears.
    Progress progress(c.name);
    return c.run(inv);
}

// Takes the arguments without the program name. Called with none, it prints the help to standard
// error and fails; help that was asked for goes to standard output and succeeds.
int Run(const std::vector<std::string>& args) {
    if (args.empty()) {
        PrintGeneralHelp(stderr);
        return kExitError;
    }
    const std::string& name = args[0];
    if (name == "--help" || name == "-h" || (name == "help" && args.size() == 1)) {
        PrintGeneralHelp(stdout);
        return kExitOk;
    }
    if (name == "--version") {
        // The library's own version: the one actually loaded, which a replaced DLL or .so can change.
        std::printf("dibtool %s (DibModule library %s)\n", DIBMODULE_VERSION_STRING, DibNS::GetLibraryVersionString());
        return kExitOk;
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    std::string commandName = name;
    if (name == "help") {
        // args[1] exists, because "help" on its own has already returned above. "help compare" is
        // turned into "compare --help", and further words are dropped.
        commandName = args[1];
        rest = {"--help"};
    }
    for (const Command& c : AllCommands()) {
        if (commandName != c.name) continue;
        // Only these two kinds of failure are reported with the command's name; any other
        // exception passes on to the handlers in main.
        try {
            return RunCommand(c, rest);
        } catch (const ToolError& e) {
            std::fprintf(stderr, "dibtool %s: %s\n", c.name, e.what());
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "dibtool %s: out of memory\n", c.name);
        }
        // Reached only after one of the handlers, since a command that succeeds returns from
        // inside the try block.
        return kExitError;
    }
    std::fprintf(stderr, "dibtool: unknown command '%s' (dibtool --help lists the commands)\n", commandName.c_str());
    return kExitError;
}

}  // namespace
}  // namespace dibtool

// The console is prepared before anything can be printed. The handlers here catch what Run lets
// through, so a failure ends in a message and an error status instead of std::terminate.
int main(int argc, char** argv) {
    dibtool::PrepareConsole();
    try {
        const int status = dibtool::Run(dibtool::CommandLineUtf8(argc, argv));
        // A full disk or a closed pipe must not pass for success.
        if (std::fflush(stdout) != 0) return dibtool::kExitError;
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dibtool: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "dibtool: unexpected failure\n");
    }
    return dibtool::kExitError;
}
