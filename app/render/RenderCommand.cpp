/*
 * Renders the inputs on worker threads while the calling thread shows progress. run first has
 * prepareTasks build the whole task list, which no longer changes once the workers start; each
 * worker then takes the next index and renders that task, and report polls the tasks for news. A
 * task's result and times are plain fields, written before its state becomes finished and read
 * only after report has seen that state, so this order must stay. interrupt only sets a flag,
 * which the workers, the job callback and report look at.
 */
#include "RenderCommand.h"

#include "ExportJob.h"

#include <thread>
#include <unistd.h>

namespace
{
std::atomic<bool> interrupted { false };
static_assert (std::atomic<bool>::is_always_lock_free, "set from a signal handler");
} // namespace

struct RenderCommand::Task
{
    // A refused task goes from waiting straight to finished, so work passes over it and report
    // still names its failure.
    enum State { waiting, running, finished, reported };

    juce::File input, output;
    juce::Result result = juce::Result::ok();
    std::atomic<int> state { waiting };
    std::atomic<double> fraction { 0.0 }, seconds { 0.0 };
    double startTime = 0.0, endTime = 0.0;
    int quartersShown = 0;
};

RenderCommand::RenderCommand (RenderOptions o)
    : options (std::move (o)), progress (options.quiet, ::isatty (STDERR_FILENO) == 1)
{
}

RenderCommand::~RenderCommand() = default;

void RenderCommand::interrupt() noexcept
{
    interrupted.store (true);
}

void RenderCommand::prepareTasks()
{
    for (const auto& input : options.inputs)
    {
        auto task = std::make_unique<Task>();
        task->input = input;
        task->output = options.outputFor (input);

        // Refused outputs fail before anything is rendered.
        auto why = ExportJob::describeRefusal (task->output, options.inputs, options.force);
        for (const auto& earlier : tasks)
            if (why.isEmpty() && earlier->output == task->output)
                why = task->output.getFullPathName() + ": is also the output of " + earlier->input.getFullPathName();

        if (why.isNotEmpty())
        {
            task->result = juce::Result::fail (why);
            task->fraction = 1.0;
            task->state = Task::finished;
        }
        tasks.push_back (std::move (task));
    }
}

void RenderCommand::render (Task& task)
{
    task.startTime = juce::Time::getMillisecondCounterHiRes();
    task.state = Task::running;

    ExportJob job ({ task.input, {}, options.speed, options.pitch, task.output, options.bitsPerSample, options.force });
    task.result = job.run ([&task] (double fraction, double seconds) {
        task.fraction.store (fraction, std::memory_order_relaxed);
        task.seconds.store (seconds, std::memory_order_relaxed);
        return ! interrupted.load();
    });

    task.endTime = juce::Time::getMillisecondCounterHiRes();
    task.state = Task::finished;
}

void RenderCommand::work()
{
    // The flag is tested first, so no index is taken once an interrupt is seen; the atomic
    // increment gives each index to one worker only.
    for (size_t i; ! interrupted.load() && (i = nextTask++) < tasks.size();)
        if (tasks[i]->state == Task::waiting)
            render (*tasks[i]);
}

void RenderCommand::report()
{
    double fraction = 0.0, seconds = 0.0;

    for (auto& task : tasks)
    {
        // Every input weighs the same whatever its length: with four, one done and one half done
        // give 0.25 + 0.125 = 0.375.
        fraction += task->fraction.load() / (double) tasks.size();
        seconds += task->seconds.load();

        const int state = task->state.load();
        const auto name = task->input.getFileName() + " -> " + task->output.getFullPathName();

        // Without a terminal there is no bar, so a fraction of 0.6 prints the 25% and 50% lines,
        // each once; 100% is left to the closing line below.
        if (state == Task::running && ! progress.isTerminal())
            for (; task->quartersShown < (int) (task->fraction.load() * 4.0) && task->quartersShown < 3;)
                progress.note (name + ": " + juce::String (25 * ++task->quartersShown) + "%");

        if (state != Task::finished)
            continue;

        if (task->result.wasOk())
        {
            const double elapsed = (task->endTime - task->startTime) / 1000.0;
            progress.note (name + ": written, " + juce::String (task->seconds.load(), 1) + " s of sound in "
                           + juce::String (elapsed, 1) + " s ("
                           + juce::String (task->seconds.load() / juce::jmax (elapsed, 1e-3), 1) + "x real time)");
        }
        else if (! interrupted.load())
        {
            progress.error (task->result.getErrorMessage());
            ++failures;
        }
        task->state = Task::reported;
    }

    progress.update (fraction, seconds);
}

int RenderCommand::run()
{
    prepareTasks();

    std::vector<std::thread> workers;
    // Never more threads than tasks: 3 inputs with --jobs 8 start 3. The limits need at least one
    // task, which parse sees to.
    const auto count = juce::jlimit<size_t> (1, tasks.size(), (size_t) options.jobs);
    // Set before any thread starts, since a quick worker may count down before the next is
    // created.
    workersRunning = (int) count;
    for (size_t i = 0; i < count; ++i)
        workers.emplace_back ([this] {
            work();
            // Counted down before the signal, so that the woken loop sees the new count.
            --workersRunning;
            allDone.signal();
        });

    // Shown ten times a second, and once more as soon as the work ends.
    while (workersRunning.load() > 0)
    {
        report();
        allDone.wait (100);
    }

    for (auto& worker : workers)
        worker.join();
    report();
    progress.finish();

    if (interrupted.load())
    {
        progress.error ("interrupted; the outputs being written were removed");
        return 130;
    }
    return failures == 0 ? 0 : 1;
}
