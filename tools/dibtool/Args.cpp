/*
 * Turns the argument strings of one command into an Invocation and converts option values from
 * text to numbers, rectangles, points, sizes and colours. ParseArguments only matches tokens
 * against the declared options and stores the raw text under the long name; the typed parsers run
 * later, when a command asks for a value, so a malformed number is reported at that point. The
 * integer-based parsers share ReadInts, which accepts a text only if it is consumed to its last
 * character.
 */
#include "Args.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace dibtool {

// For an option that was not given, at() throws std::out_of_range rather than ToolError, so test
// Has() first unless the option is known to be present.
const std::string& Invocation::Value(const std::string& name) const { return m_values.at(name); }

std::string Invocation::ValueOr(const std::string& name, const std::string& fallback) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? fallback : it->second;
}

Invocation ParseArguments(const std::vector<std::string>& args, const std::vector<OptionDef>& defs,
                          bool& helpRequested) {
    Invocation result;
    helpRequested = false;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty string and a lone "-" are shorter than two characters and so count as
        // positional, as does everything after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            result.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Parsing goes on after a help request, so a later unknown option still throws; the
        // caller's flag is already set by then.
        if (arg == "-h" || arg == "--help") {
            helpRequested = true;
            continue;
        }
        std::string name = arg;
        std::string inlineValue;
        bool hasInlineValue = false;
        const size_t eq = arg.find('=');
        // The first '=' is the cut, so "--text=a=b" yields the value "a=b". A single-dash argument
        // is not split but looked up whole.
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
            hasInlineValue = true;
        }
        const OptionDef* def = nullptr;
        for (const OptionDef& s : defs)
            if (name == s.name || (s.shortName && name == s.shortName)) def = &s;
        // Negative numbers are only ever option values, which are taken below without this test.
        if (!def) throw ToolError("unknown option '" + name + "'");
        // Values are keyed by long name, so the short and the long spelling of one option count as
        // a repeat.
        if (result.Has(def->name)) throw ToolError(std::string(def->name) + " given twice");
        if (!def->value) {
            if (hasInlineValue) throw ToolError(std::string(def->name) + " takes no value");
            result.Set(def->name, "");
            continue;
        }
        if (hasInlineValue) {
            result.Set(def->name, inlineValue);
        } else {
            if (i + 1 >= args.size()) throw ToolError(std::string(def->name) + " needs a value (" + def->value + ")");
            // The next argument is taken whatever it looks like: "--at -5,3" works, and "--text
            // --wrap" makes "--wrap" the text.
            result.Set(def->name, args[++i]);
        }
    }
    return result;
}

namespace {

// One integer from text[pos..], no sign other than a leading '-', no spaces; advances pos.
bool ReadInt(const std::string& text, size_t& pos, int& value) {
    size_t start = pos;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
    const size_t digits = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    // At most 12 digits pass, leading zeros included, so strtoll cannot overflow and the int range
    // test below sees the true number.
    if (pos == digits || pos - digits > 12) return false;
    long long v = std::strtoll(text.substr(start, pos - start).c_str(), nullptr, 10);
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// Exactly count integers separated by sep.
bool ReadInts(const std::string& text, char sep, int count, int* out) {
    size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != sep) return false;
            ++pos;
        }
        if (!ReadInt(text, pos, out[i])) return false;
    }
    // Leftover text is a failure: "1,2,3" read with count 2 stops at the second comma. On failure,
    // earlier elements of out may already be written.
    return pos == text.size();
}

}  // namespace

int ParseInt(const std::string& option, const std::string& text) {
    int v = 0;
    // With a count of 1 the separator is never looked at.
    if (!ReadInts(text, ',', 1, &v)) throw ToolError(option + ": '" + text + "' is not an integer");
    return v;
}

int ParseIntInRange(const std::string& option, const std::string& text, int low, int high) {
    int v = 0;
    if (!ReadInts(text, ',', 1, &v) || v < low || v > high)
        throw ToolError(option + ": '" + text + "' is not an integer from " + std::to_string(low) + " to " +
                        std::to_string(high));
    return v;
}

RECT ParseRect(const std::string& option, const std::string& text) {
    int v[4];
    if (!ReadInts(text, ',', 4, v))
        throw ToolError(option + ": '" + text + "' is not a rectangle LEFT,TOP,RIGHT,BOTTOM (four integers)");
    // The edges are not ordered or checked here, so callers can receive an empty or inverted
    // rectangle.
    return RECT{v[0], v[1], v[2], v[3]};
}

POINT ParsePoint(const std::string& option, const std::string& text) {
    int v[2];
    if (!ReadInts(text, ',', 2, v)) throw ToolError(option + ": '" + text + "' is not a point X,Y (two integers)");
    return POINT{v[0], v[1]};
}

SIZE ParseSize(const std::string& option, const std::string& text) {
    int v[2];
    if (!ReadInts(text, 'x', 2, v) || v[0] <= 0 || v[1] <= 0)
        throw ToolError(option + ": '" + text + "' is not a size WIDTHxHEIGHT (two positive integers)");
    return SIZE{v[0], v[1]};
}

COLORREF ParseColor(const std::string& option, const std::string& text) {
    std::string hex = text;
    if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
    // A wrong length does not stop the loop below, but value is used only when ok holds.
    bool ok = hex.size() == 6;
    unsigned value = 0;
    for (char c : hex) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else {
            ok = false;
            break;
        }
        value = value * 16 + static_cast<unsigned>(d);
    }
    if (!ok) throw ToolError(option + ": '" + text + "' is not a colour RRGGBB (six hex digits)");
    // The text is red first, while a COLORREF keeps red in its lowest byte: "FF8000" becomes
    // RGB(255, 128, 0), which is 0x000080FF.
    return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

std::string FormatRect(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

}  // namespace dibtool
