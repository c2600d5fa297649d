// The README's demo: switches the trace log file on through ZylTrace, lets the library and the
// application write a few lines, and prints the file.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "vireon/vireon.h"

int main(int argc, char** argv) {
    const std::string logFile =
        argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / "vireon_demo.log").string();
    std::filesystem::remove(logFile);

    const Vireon::ZylTrace trace;
    try {
        trace.EnableLogfile(logFile.c_str());
    } catch (Vireon::ZylException& e) {
        std::cerr << e.GetDescription() << "\n(libmurmelkit.so must lie beside libvireon_core.so or in its "
                  << "subfolder \"lib\")\n";
        return 1;
    }
    trace.SetSeverity(Vireon::ZylTraceSeverity::Debug);
    trace.Info("vireon demo started");

    // Library objects trace their own calls.
    Vireon::ZylStringList names;
    names.push_back("Mono8");
    names.push_back("BayerRG8");
    for (Vireon::ZylStringListIterator it = names.begin(); it != names.end(); ++it) {
        trace.Info((std::string("pixel format ") + (*it).c_str()).c_str());
    }
    try {
        names[5];
    } catch (Vireon::NoAccessException& e) {
        trace.Warning((std::string("caught ") + e.GetDescription()).c_str());
    }
    trace.Error("an application error line", "demo", "main", &names);
    trace.DisableLogfile();

    std::cout << "Trace lines written to " << logFile << ":\n";
    std::ifstream lines(logFile);
    std::string line;
    while (std::getline(lines, line)) {
        std::cout << line << '\n';
    }
    return 0;
}
