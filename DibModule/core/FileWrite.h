// Writing a file where the caller means it: the one module every writer of the library goes through.
//
// Which way a file is written:
// - A regular file with a single name, or a path where nothing exists yet, takes the safe path: the
//   bytes go to a new temporary file in the same folder, every write and the close are checked, and
//   only then does the temporary replace the file (ReplaceFileW, which keeps the file's attributes,
//   security, permission bits and, where the caller may, owner and group; MoveFileExW where there
//   was no file). A failure on the way removes the temporary and leaves the existing file whole.
// - A symbolic link is followed: the file it names is written as above and the link stays a link.
//   A link that names nothing yet is written through (creating the file it names).
// - Anything else, a device, a FIFO (a pipe), a socket, a folder or a file with several hard
//   links, is written in place: the plain create-always open, checked writes and a checked close. It
//   is never replaced (a folder or a socket simply cannot be opened, and the write fails).
// - A file marked read-only (on POSIX: one that nobody may write) is not written at all.
// - When the folder refuses the temporary (no permission, a read-only folder) or the file refuses to
//   be replaced (held open without delete sharing, a rename not permitted), the file is written in
//   place instead, so that the save still happens. Only those refusals do: a temporary that cannot be
//   written whole (a full disk, an I/O error) never falls back; it is removed and the file stays.
#pragma once

#include "DibPlatform.h"

#include <cstddef>
#include <string>

namespace DibNS {

struct ByteSpan {
    const void* data;
    size_t size;
};

// Writes the concatenation of the chunks to path: the safe path (temporary in the same folder, checked writes
// and close, replace) for a regular single-name file or a new path, in place for devices/FIFOs/sockets/
// multi-link files, through symbolic links; returns false on failure, leaving no temporary.
bool WriteFileChunks(const wchar_t* path, const ByteSpan* chunks, size_t count);

// The same in two steps, for a caller with several files that should change together: Prepare does
// everything that can be done without touching the file (for the safe path: the whole temporary),
// Commit replaces it or, for a file written in place, writes it. The chunks must stay valid until
// Commit. A PendingFile destroyed without a successful Commit removes its temporary. May throw
// std::bad_alloc (paths are copied); no other exception.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool Prepare(const wchar_t* path, const ByteSpan* chunks, size_t count);
    // True once Prepare has chosen to write in place (nothing is written before Commit).
    bool InPlace() const { return m_state == State::InPlace; }
    bool Commit();

private:
    enum class State { Empty, Staged, InPlace, Done };

    bool WriteInPlace();
    void Abandon();

    State m_state = State::Empty;
    std::wstring m_path;       // as the caller gave it
    std::wstring m_target;     // the file the temporary replaces (links resolved)
    std::wstring m_temporary;  // the staged temporary, while there is one
    bool m_targetExists = false;
    const ByteSpan* m_chunks = nullptr;
    size_t m_count = 0;
};

}  // namespace DibNS
