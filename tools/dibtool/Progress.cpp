/*
 * Redraws a status line from a background thread while a command runs. Step leaves the text under
 * the mutex, and the thread picks it up at its next redraw. The destructor stops and joins the
 * thread before wiping the line.
 */
#include "Progress.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace dibtool {
namespace {

bool StderrIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) == 1;
#endif
}

constexpr auto kQuiet = std::chrono::seconds(1);  // work shorter than this shows nothing
constexpr auto kRedraw = std::chrono::milliseconds(250);

}  // namespace

Progress* Progress::s_current = nullptr;

Progress::Progress(const char* command) : m_command(command), m_start(std::chrono::steady_clock::now()) {
    // Without a thread, Step finds no current object and the destructor returns at once.
    if (!StderrIsTerminal()) return;
    s_current = this;
    m_thread = std::thread([this] { Run(); });
}

Progress::~Progress() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so the thread cannot miss the wake-up between testing the flag and
        // going to sleep.
        m_stop = true;
        s_current = nullptr;
    }
    m_wake.notify_all();
    m_thread.join();
    if (m_drawn > 0) {
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(m_drawn), "");
        std::fflush(stderr);
    }
}

void Progress::Step(const std::string& what) {
    Progress* current = s_current;
    if (!current) return;
    std::lock_guard<std::mutex> lock(current->m_mutex);
    current->m_step = what;
}

void Progress::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // A timeout yields false and may draw; m_stop yields true and ends the loop. The wait releases
    // the mutex, letting Step in.
    while (!m_wake.wait_for(lock, kRedraw, [this] { return m_stop; }))
        if (std::chrono::steady_clock::now() - m_start >= kQuiet) Draw();
}

void Progress::Draw() {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    char line[512];
    int n = std::snprintf(line, sizeof line, "dibtool %s: %s... %.0f s", m_command.c_str(),
                          m_step.empty() ? "working" : m_step.c_str(), seconds);
    if (n < 0) return;
    // snprintf returns the untruncated length, so 600 becomes 511.
    if (static_cast<size_t>(n) >= sizeof line) n = static_cast<int>(sizeof line - 1);
    if (m_last == line) return;  // nothing new to show
    m_last = line;
    // Pad over a longer earlier line.
    const int pad = m_drawn > static_cast<size_t>(n) ? static_cast<int>(m_drawn) - n : 0;
    std::fprintf(stderr, "\r%s%*s", line, pad, "");
    std::fflush(stderr);
    // Padding is counted too: after 40 characters, a line of 35 gets 5 blanks and the count stays
    // 40.
    m_drawn = static_cast<size_t>(n + pad);
}

}  // namespace dibtool
