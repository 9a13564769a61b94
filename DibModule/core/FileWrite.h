// Writing a file where the caller means it: the one module every writer of the library goes through.
//
// Which way a file is written (decided from what the name is, never from how many links a file that
// another save is replacing has left):
// - A regular file with a single name, or a path where nothing exists yet, takes the safe path: the
//   bytes go to a new temporary file in the same folder (a random name, created exclusively and held
//   open without delete sharing while it is written), every write is checked, the temporary takes over
//   the file's attributes, security (access list, and owner and group where the caller may; on POSIX the
//   permission bits, owner and group) and is flushed to the device; only then does ONE rename by handle
//   put it in the file's place, so that at every moment the name holds the whole old file or the whole
//   new one. On POSIX the folder is flushed after the rename, so a power loss leaves one of the two too.
//   A failure on the way removes the temporary and leaves the existing file whole.
// - A save's temporary that no live writer holds any more (its process was killed or crashed) is
//   removed by the next save of the same file in that folder.
// - A symbolic link is followed: the file it names is written as above and the link stays a link.
//   A link that names nothing yet is written through (creating the file it names).
// - Anything else, a device, a FIFO (a pipe), a socket, a folder or a file with several hard
//   links, is written in place: the plain create-always open, checked writes and a checked close. It
//   is never replaced (a folder or a socket simply cannot be opened, and the write fails).
// - A file marked read-only (on POSIX: one that nobody may write) is not written at all.
// - When the folder refuses the temporary (no permission, a read-only folder) or the file refuses to
//   be replaced (held open without delete sharing for longer than a moment, a rename not permitted), the
//   file is written in place instead, so that the save still happens. A file that is only briefly open
//   elsewhere (a load, another save's last step) is waited for, up to half a second, and the save fails
//   cleanly if it stays so; it never falls back in place for that. A temporary that cannot be written
//   whole (a full disk, an I/O error) never falls back either; it is removed and the file stays.
// Every failure records its reason (errors/LastError.h) with the system's error code.
#pragma once

#include "DibPlatform.h"

#include <cstddef>
#include <string>

namespace DibNS {

struct ByteSpan {
    const void* data;
    size_t size;
};

// Writes the concatenation of the chunks to path by the rules above; returns false on failure (the
// reason recorded), leaving no temporary.
bool WriteFileChunks(const wchar_t* path, const ByteSpan* chunks, size_t count);

// The same in two steps, for a caller with several files that should change together: Prepare does
// everything that can be done without touching the file (for the safe path: the whole temporary,
// flushed, held open), Commit renames it into place or, for a file written in place, writes it. The
// chunks must stay valid until Commit. A PendingFile destroyed without a successful Commit removes its
// temporary. May throw std::bad_alloc (paths are copied); no other exception.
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

    bool Stage(DWORD attributes);
    bool WriteInPlace();
    void Abandon();

    State m_state = State::Empty;
    std::wstring m_path;        // the caller's path in full (relative names resolved)
    std::wstring m_target;      // the file the temporary replaces (links resolved)
    std::wstring m_temporary;   // the staged temporary, while there is one
    HANDLE m_handle = nullptr;  // the temporary, held open until it is renamed into place
    bool m_targetExists = false;
    const ByteSpan* m_chunks = nullptr;
    size_t m_count = 0;
};

}  // namespace DibNS
