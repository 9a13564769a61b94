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
    bool writesImage;  // takes -o FILE (required unless defaultOutput) and --png FILE
    const char* defaultOutput;
    std::vector<OptionDef> options;
    int (*run)(const Invocation&);
};

const std::vector<Command>& AllCommands();

// The demo screen (Demo.cpp).
int RunDemo(const Invocation& args);

// Writes the image to -o (and --png when given).
void WriteOutputs(const DibNS::CDibBitmap& image, const Invocation& args);

}  // namespace dibtool
