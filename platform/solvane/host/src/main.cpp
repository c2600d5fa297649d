// solvane-host <plug-in module> <model.json> [--run-for <duration>]
// Loads the plug-in, builds and realizes the model, runs the task stages, prints every published
// value and event as it changes and applies "write <element> <value>" lines from standard input
// (LF or CRLF lines, the last one with or without its newline; lines over 64 KiB are refused).
// Every other line but an empty one is answered with the commands.
// Ctrl-C, a "quit" line or the end of --run-for shut it down.
#include <solvane/host/Command.h>
#include <solvane/host/Host.h>
#include <solvane/host/LineReader.h>

#include "Durations.h"
#include "OneLine.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

// Self-pipe: the signal handler writes a byte to gWakePipe[1], so that poll on gWakePipe[0]
// returns at once instead of after its 100 ms timeout.
int gWakePipe[2] = {-1, -1};
// volatile std::sig_atomic_t is the object type a signal handler may set; the loop tests it on
// each pass.
volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void onInterrupt(int)
{
    gInterrupted = 1;
    const char byte = 0;
    // write is async-signal-safe. A failed write is ignored because the flag alone still stops the
    // loop within one poll timeout.
    [[maybe_unused]] const ssize_t written = ::write(gWakePipe[1], &byte, 1);
}

using solvane::host::oneLine;
using solvane::host::shortLine;

// Values print as "path.name = text" and events as "path event name text". The flush makes them
// visible at once when standard output is a pipe.
void printChanges(solvane::host::Host& host)
{
    for (const solvane::host::Change& change : host.pollChanges()) {
        if (change.isEvent) {
            std::cout << oneLine(change.path) << " event " << oneLine(change.name) << " " << oneLine(change.text)
                      << "\n";
        } else {
            std::cout << oneLine(change.path) << "." << oneLine(change.name) << " = " << oneLine(change.text) << "\n";
        }
    }
    std::cout.flush();
}

void listSkills()
{
    for (const auto& skill : solvane::host::Host::registeredSkills()) {
        std::cout << "skill " << skill.name << " " << skill.uuid << "\n";
        for (const auto& elementClass : skill.elementClasses) {
            std::cout << "  class " << elementClass.name << " " << elementClass.uuid << " \""
                      << elementClass.description << "\"\n";
        }
    }
}

// Handles one input line; false for "quit".
bool handleLine(solvane::host::Host& host, const solvane::host::InputLine& line, std::size_t limit)
{
    using Kind = solvane::host::Command::Kind;
    if (line.tooLong) {
        std::cout << "input line longer than " << limit << " bytes ignored\n";
        return true;
    }
    const solvane::host::Command command = solvane::host::parseCommand(line.text);
    switch (command.kind) {
    case Kind::kQuit:
        return false;
    case Kind::kNothing:
        return true;
    case Kind::kWriteUsage:
        std::cout << "usage: write <element> <value>\n";
        return true;
    case Kind::kWrite:
        try {
            // A refusal comes back as an error code and prints its message; a thrown failure
            // prints only the path.
            const std::error_code error = host.writeText(command.path, command.value);
            std::cout << "write " << shortLine(command.path) << " " << shortLine(command.value) << ": "
                      << (error ? oneLine(error.message()) : "ok") << "\n";
        } catch (const std::exception& failure) {
            std::cout << "write " << shortLine(command.path) << ": " << oneLine(failure.what()) << "\n";
        }
        return true;
    case Kind::kUnknown:
        break;
    }
    // As a JSON string, so that a leading space or a control character shows; a long line by its head.
    std::cout << "not a command: " << solvane::utils::json::decoder::quoted(line.text)
              << "; commands: write <element> <value>, quit\n";
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Accepts exactly two arguments, or four with --run-for as the third. Usage errors exit with
    // 2; failures later on exit with 1.
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--run-for") == 0)) {
        std::cerr << "usage: solvane-host <plug-in module> <model.json> [--run-for <duration>]\n";
        return 2;
    }
    std::optional<std::chrono::steady_clock::time_point> end;
    if (argc == 5) {
        try {
            // The argument is wrapped in quotes and parsed as a one-string JSON document, so that
            // hostDuration can read it like a model value, with errors labelled "--run-for".
            const auto document = solvane::utils::json::decoder::Document::parse(
                "\"" + std::string(argv[4]) + "\"", "--run-for");
            end = solvane::host::deadlineAfter(
                std::chrono::steady_clock::now(),
                solvane::host::hostDuration(document.root(), std::chrono::seconds(1), "the run time"));
        } catch (const std::exception& error) {
            std::cerr << "--run-for: " << error.what() << "\n";
            return 2;
        }
    }
    // The pipe exists before the handlers are installed, so a signal never writes to the -1
    // placeholder.
    if (pipe(gWakePipe) != 0) {
        std::perror("pipe");
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    int exitCode = 0;
    try {
        // Building the host inside the try lets a plug-in or model failure end in the catch blocks
        // with exit code 1.
        solvane::host::Host host(argv[1]);
        host.setLog([](std::string_view line) { std::cerr << "host: " << oneLine(line) << "\n"; });
        listSkills();
        host.loadModel(argv[2]);
        host.realize();
        for (const std::string& path : host.elementPaths()) {
            std::cout << "element " << oneLine(path) << "\n";
        }
        host.runStartup();
        host.runPreOperational();
        printChanges(host);
        host.startTimer();

        bool running = true;
        bool inputOpen = true;
        solvane::host::LineReader input;
        while (running && gInterrupted == 0) {
            // Once input is closed, poll watches only the wake pipe. fds[1] then keeps revents 0,
            // so the read below is skipped.
            pollfd fds[2] = {{gWakePipe[0], POLLIN, 0}, {STDIN_FILENO, static_cast<short>(inputOpen ? POLLIN : 0), 0}};
            // The 100 ms timeout bounds how late the --run-for deadline and new changes are
            // noticed. poll's result is not needed, since revents says what is ready.
            poll(fds, inputOpen ? 2 : 1, 100);
            // POLLHUP is read as well, so a closed writer yields the read of 0 that ends input.
            if (fds[1].revents & (POLLIN | POLLHUP)) {
                char buffer[4096];
                const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof(buffer));
                // End of file and read errors both close input; finish queues an unterminated last
                // line.
                if (count <= 0) {
                    inputOpen = false;
                    input.finish();
                } else {
                    input.append(std::string_view(buffer, static_cast<std::size_t>(count)));
                }
                // All queued lines are handled; after "quit" the remaining ones are left unread.
                while (running) {
                    const std::optional<solvane::host::InputLine> line = input.next();
                    if (!line) {
                        break;
                    }
                    running = handleLine(host, *line, input.limit());
                }
            }
            if (end && std::chrono::steady_clock::now() >= *end) {
                running = false;
            }
            printChanges(host);
        }
        // Shutdown mirrors startup in reverse: the timer, the post-operational and shutdown
        // stages, cleanup, then the final changes before the plug-in is unloaded.
        std::cout << "shutting down\n";
        host.stopTimer();
        host.runPostOperational();
        host.runShutdown();
        host.cleanup();
        printChanges(host);
        host.unload();
        // Unloading runs the plug-in's static destructors, which must remove its skills; any
        // skills left over fail the run with exit code 1.
        if (!solvane::host::Host::registeredSkills().empty()) {
            std::cerr << "the plug-in left skills in the registry after unloading\n";
            exitCode = 1;
        } else {
            std::cout << "unloaded, registry empty\n";
        }
    } catch (const solvane::utils::json::decoder::Exception& error) {
        std::cerr << error.describe() << "\n";
        exitCode = 1;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        exitCode = 1;
    }
    return exitCode;
}
