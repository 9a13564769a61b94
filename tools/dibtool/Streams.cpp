#include "Streams.h"

#include "Args.h"
#include "Image.h"
#include "Platform.h"
#include "core/FileWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace dibtool {

namespace fs = std::filesystem;

namespace {

// Standard input and output carry bytes: no text-mode conversion on Windows.
void MakeBinary(std::FILE* stream) {
#if defined(_WIN32)
    _setmode(_fileno(stream), _O_BINARY);
#else
    (void)stream;
#endif
}

struct Closer {
    void operator()(std::FILE* f) const {
        if (f && f != stdin) std::fclose(f);
    }
};

std::unique_ptr<std::FILE, Closer> OpenStream(const std::string& path) {
    if (IsStandardStream(path)) {
        MakeBinary(stdin);
        return std::unique_ptr<std::FILE, Closer>(stdin);
    }
    fs::path p;
    if (!PathFromUtf8(path, p)) throw ToolError("'" + path + "' is not a valid UTF-8 file name");
    std::FILE* f = OpenFile(p, "rb");
    if (!f) throw ToolError("cannot open '" + path + "': " + std::strerror(errno));
    return std::unique_ptr<std::FILE, Closer>(f);
}

// The message for an output that could not be written, with the reason where one can be seen.
ToolError WriteError(const std::string& path) {
    std::string reason;
    std::error_code ec;
    fs::path target;
    PathFromUtf8(path, target);
    const fs::path parent = target.parent_path();
    if (!parent.empty() && !fs::is_directory(parent, ec)) reason = ": its folder does not exist";
    else if (fs::is_directory(target, ec)) reason = ": it is a folder";
    return ToolError("could not write '" + path + "'" + reason);
}

std::string Shown(const std::string& path) { return IsStandardStream(path) ? "standard input" : "'" + path + "'"; }

}  // namespace

bool IsStandardStream(const std::string& path) { return path == "-"; }

bool ReadsAsStream(const std::string& path) {
    if (IsStandardStream(path)) return true;
    fs::path p;
    if (!PathFromUtf8(path, p)) return false;
    std::error_code ec;
    const fs::file_status status = fs::status(p, ec);
    return !ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

std::vector<char> ReadStream(const std::string& path, size_t max) {
    auto stream = OpenStream(path);
    std::vector<char> bytes;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stream.get())) > 0) {
        if (bytes.size() + n > max) throw ToolError(Shown(path) + " is larger than any BMP image can be");
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (std::ferror(stream.get())) throw ToolError("cannot read " + Shown(path));
    return bytes;
}

std::vector<char> ReadStreamStart(const std::string& path, size_t count) {
    auto stream = OpenStream(path);
    std::vector<char> bytes(count);
    const size_t got = std::fread(bytes.data(), 1, count, stream.get());
    if (got < count && std::ferror(stream.get())) throw ToolError("cannot read " + Shown(path));
    bytes.resize(got);
    return bytes;
}

std::vector<unsigned char> BmpHeaders(const DibNS::CDibBitmap& image) {
    const uint32_t w = static_cast<uint32_t>(Width(image)), h = static_cast<uint32_t>(Height(image));
    const uint32_t pixels = static_cast<uint32_t>(image.GetDibByteSize());
    std::vector<unsigned char> b(54, 0);
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    put(0, 0x4D42, 2);
    put(2, 54 + pixels, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, w, 4);
    put(22, h, 4);
    put(26, 1, 2);
    put(28, 32, 2);
    put(34, pixels, 4);
    return b;
}

void OutputSet::Add(const std::string& path, std::vector<unsigned char> header, const void* data, size_t size) {
    for (const Output& o : m_outputs)
        if (IsStandardStream(path) && IsStandardStream(o.path))
            throw ToolError("only one output can go to standard output");
    m_outputs.push_back(Output{path, std::move(header), data, size});
}

void OutputSet::Write() {
    struct Prepared {
        const Output* output;
        std::wstring wide;
        DibNS::ByteSpan chunks[2];
        DibNS::PendingFile file;
    };
    std::vector<std::unique_ptr<Prepared>> prepared;
    for (const Output& o : m_outputs) {
        auto p = std::make_unique<Prepared>();
        p->output = &o;
        p->chunks[0] = DibNS::ByteSpan{o.header.data(), o.header.size()};
        p->chunks[1] = DibNS::ByteSpan{o.data, o.size};
        if (!IsStandardStream(o.path)) {
            p->wide = LibraryPath(o.path);
            if (!p->file.Prepare(p->wide.c_str(), p->chunks, 2)) throw WriteError(o.path);
        }
        prepared.push_back(std::move(p));
    }
    // What is written in place cannot be undone: it goes first, while the replaced files can still
    // be left as they are.
    for (int pass = 0; pass < 2; ++pass) {
        for (auto& p : prepared) {
            const bool stream = IsStandardStream(p->output->path);
            const bool inPlace = stream || p->file.InPlace();
            if (inPlace != (pass == 0)) continue;
            if (stream) {
                MakeBinary(stdout);
                bool ok = true;
                for (const DibNS::ByteSpan& c : p->chunks)
                    ok = ok && (c.size == 0 || std::fwrite(c.data, 1, c.size, stdout) == c.size);
                if (!(std::fflush(stdout) == 0 && ok)) throw ToolError("could not write to standard output");
            } else if (!p->file.Commit()) {
                throw WriteError(p->output->path);
            }
        }
    }
}

}  // namespace dibtool
