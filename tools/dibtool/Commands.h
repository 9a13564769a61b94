// The dibtool commands: what each takes, and the function that carries it out.
#pragma once

#include "Args.h"

#include <vector>

namespace dibtool {

struct Command {
    const char* name;
    const char* usage;    // arguments after the command name
    const char* summary;  // one line for dibtool --help
    const char* details;  // what dibtool COMMAND --help adds
    int minPositional;
    int maxPositional;
    bool writesImage;  // takes -o FILE (required unless defaultOutput), --format and --png FILE
    const char* defaultOutput;
    std::vector<OptionDef> options;
    int (*run)(const Invocation&);
};

const std::vector<Command>& AllCommands();

// The demo screen (Demo.cpp).
int RunDemo(const Invocation& args);

// Writes the image to -o in the format --format or -o's extension gives (and an opaque PNG to --png when
// given), through the library. The image's alpha flag is changed only for the time of a save.
void WriteOutputs(DibNS::CDibBitmap& image, const Invocation& args);

}  // namespace dibtool
