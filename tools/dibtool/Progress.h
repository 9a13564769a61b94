// A progress line on standard error for a command that takes longer than about a second, when standard
// error is a terminal: the step the command is at ("reading 'big.bmp'", "writing 'big.png' (PNG)") and the
// seconds so far, redrawn in place and wiped when the command ends. Nothing is printed otherwise.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace dibtool {

class Progress {
public:
    explicit Progress(const char* command);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // What the running command does now; a no-op when no Progress is alive.
    static void Step(const std::string& what);

private:
    void Run();
    void Draw();

    static Progress* s_current;
    std::string m_command;
    std::string m_step;
    std::chrono::steady_clock::time_point m_start;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    size_t m_drawn = 0;  // characters of the line on the terminal
    std::string m_last;  // the line last drawn
    std::thread m_thread;
};

}  // namespace dibtool
