// Command-line parsing for dibtool: options declared per command, values checked strictly.
#pragma once

#include <DibModule.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace dibtool {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitDifferent = 1;  // compare: the images differ
constexpr int kExitError = 2;      // bad argument, missing or invalid file, refused operation

// Any failure the tool reports: a one-line message, then exit status 2.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

struct OptionDef {
    const char* name;       // "--rect"
    const char* shortName;  // "-o" or nullptr
    const char* value;      // "L,T,R,B", or nullptr for a flag
    const char* help;
};

// The arguments of one command after parsing: positional arguments in order, options by long name.
class Invocation {
public:
    std::vector<std::string> positional;

    bool Has(const std::string& name) const { return m_values.count(name) != 0; }
    const std::string& Value(const std::string& name) const;  // the option must be present
    std::string ValueOr(const std::string& name, const std::string& fallback) const;

    void Set(const std::string& name, const std::string& value) { m_values[name] = value; }

private:
    std::map<std::string, std::string> m_values;
};

// Splits args by the declared options: "--name value", "--name=value", "-o value", flags, "--" ends options.
// Unknown options, missing values and options given twice are errors. helpRequested is set for
// -h / --help (anywhere before "--").
Invocation ParseArguments(const std::vector<std::string>& args, const std::vector<OptionDef>& defs,
                          bool& helpRequested);

// Value parsers; each throws ToolError naming the option and the expected form.
int ParseInt(const std::string& option, const std::string& text);
int ParseIntInRange(const std::string& option, const std::string& text, int low, int high);
RECT ParseRect(const std::string& option, const std::string& text);       // L,T,R,B
POINT ParsePoint(const std::string& option, const std::string& text);     // X,Y
SIZE ParseSize(const std::string& option, const std::string& text);       // WxH, both positive
COLORREF ParseColor(const std::string& option, const std::string& text);  // RRGGBB or #RRGGBB

std::string FormatRect(const RECT& r);

}  // namespace dibtool
