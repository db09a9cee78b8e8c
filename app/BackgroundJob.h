#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <juce_events/juce_events.h>

/** Runs one piece of work at a time on a thread of its own and hands its
    result to the message thread.

    A newer start supersedes the job before it: the older job is told to stop
    (its control's cancelled flag) and its result, should it still come, is
    dropped. The thread is detached, so neither a new start nor the
    destructor ever waits for work stuck in the file system; the work must
    therefore own everything it touches (it is handed only its control) and
    never refer to the owner. Message thread only, except the work itself. */
template <typename Result>
class BackgroundJob : private juce::AsyncUpdater
{
public:
    /** What the work and the owner share: the stop request, and when the
        current step of the work began (milliseconds of
        juce::Time::getMillisecondCounterHiRes), for a watchdog. */
    struct Control
    {
        std::atomic<bool> cancelled { false };
        std::atomic<double> stepStartedMs { juce::Time::getMillisecondCounterHiRes() };
    };

    using Work = std::function<Result (Control&)>;

    /** Called on the message thread with the result of the latest job. */
    std::function<void (Result)> onResult;

    /** Each job's thread takes the name (at most 15 characters show). */
    explicit BackgroundJob (const char* threadName) : name (threadName) {}

    ~BackgroundJob() override
    {
        cancel();
        cancelPendingUpdate();
    }

    /** Starts the work on a new thread, superseding any job before it. */
    void start (Work work)
    {
        cancel();

        auto job = std::make_shared<Job>();
        {
            const std::lock_guard<std::mutex> lock (link->mutex);
            link->current = job;
        }

        std::thread ([link = link.shared, job, work = std::move (work), threadName = name]
        {
            juce::Thread::setCurrentThreadName (threadName);
            auto result = work (job->control);

            // Handed over only while the owner lives and still waits for this job;
            // otherwise it is destroyed here, on this thread.
            const std::lock_guard<std::mutex> lock (link->mutex);

            if (link->owner != nullptr && link->current == job)
            {
                job->result = std::move (result);
                link->owner->triggerAsyncUpdate();
            }
        }).detach();
    }

    /** Stops waiting for the current job, if any: its result will not come. */
    void cancel()
    {
        std::shared_ptr<Job> dropped;
        {
            const std::lock_guard<std::mutex> lock (link->mutex);
            dropped = std::move (link->current);
        }

        if (dropped != nullptr)
            dropped->control.cancelled = true;
    }

    /** True from start until the result is delivered or the job cancelled. */
    bool isBusy() const
    {
        const std::lock_guard<std::mutex> lock (link->mutex);
        return link->current != nullptr;
    }

    /** The control of the current job, or null when none runs. */
    std::shared_ptr<const Control> currentControl() const
    {
        const std::lock_guard<std::mutex> lock (link->mutex);
        return link->current == nullptr ? nullptr
                                        : std::shared_ptr<const Control> (link->current, &link->current->control);
    }

private:
    struct Job
    {
        Control control;
        std::optional<Result> result;
    };

    /** Outlives the owner for as long as a thread holds it. */
    struct Link
    {
        explicit Link (BackgroundJob* o) : owner (o) {}

        std::mutex mutex;
        BackgroundJob* owner;
        std::shared_ptr<Job> current;
    };

    void handleAsyncUpdate() override
    {
        std::optional<Result> result;
        {
            const std::lock_guard<std::mutex> lock (link->mutex);

            if (link->current == nullptr || ! link->current->result.has_value())
                return;

            result = std::move (link->current->result);
            link->current.reset();
        }

        if (onResult)
            onResult (std::move (*result));
    }

    /** Owns the link; on destruction the link forgets the owner first, so a
        job that finishes later hands its result to nobody. */
    struct OwnedLink
    {
        explicit OwnedLink (BackgroundJob* o) : shared (std::make_shared<Link> (o)) {}
        ~OwnedLink()
        {
            const std::lock_guard<std::mutex> lock (shared->mutex);
            shared->owner = nullptr;
        }
        Link* operator->() const { return shared.get(); }
        const std::shared_ptr<Link> shared;
    };

    const char* const name;
    OwnedLink link { this };

    JUCE_DECLARE_NON_COPYABLE (BackgroundJob)
};
