#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "RenderOptions.h"
#include "RenderProgress.h"

/** razuzid-render's work: every input rendered into its output, several at a time
    with --jobs, the progress and every failure shown on standard error. */
class RenderCommand
{
public:
    explicit RenderCommand (RenderOptions options);
    ~RenderCommand();

    /** Renders every input and returns the exit status: 0 when every output was
        written, 1 when one failed, 130 when interrupted. */
    int run();

    /** Stops the command at once: outputs being written are dropped, leaving no
        file. Safe in a signal handler. */
    static void interrupt() noexcept;

private:
    struct Task;

    void prepareTasks();
    void work();
    void render (Task& task);
    void report();

    RenderOptions options;
    RenderProgress progress;
    std::vector<std::unique_ptr<Task>> tasks;
    std::atomic<size_t> nextTask { 0 };
    std::atomic<int> workersRunning { 0 };
    juce::WaitableEvent allDone;
    int failures = 0;
};
