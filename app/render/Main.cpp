// razuzid-render: sound files written at another speed and pitch through the
// player's own playback chain. See RenderOptions::helpText for its use.

#include "RenderCommand.h"

#include <csignal>
#include <iostream>

namespace
{
void onInterrupt (int)
{
    RenderCommand::interrupt();
}

/** Ctrl-C and a termination request stop the work cleanly; a second one ends the
    program at once. */
void catchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGHUP, &action, nullptr);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    auto options = RenderOptions::parse (arguments, error);

    if (error.isNotEmpty())
    {
        std::cerr << "razuzid-render: " << error << "\n"
                  << "Try 'razuzid-render --help' for more information.\n";
        return 2;
    }

    if (options.action == RenderOptions::Action::help)
    {
        std::cout << RenderOptions::helpText();
        return 0;
    }

    if (options.action == RenderOptions::Action::version)
    {
        std::cout << "razuzid-render " << RAZUZID_VERSION << "\n";
        return 0;
    }

    catchInterrupts();
    return RenderCommand (std::move (options)).run();
}
