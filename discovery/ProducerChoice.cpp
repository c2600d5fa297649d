// Which of two producers of one transport-layer type the loader keeps.
#include <boost/dll/runtime_symbol_info.hpp>
#include <boost/filesystem.hpp>

#include "core/BestEffort.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/EqualsIgnoreCase.h"
#include "tarvex2/tarvex2.h"

namespace fs = boost::filesystem;

namespace {

// The folder of a producer file; a path that names no regular file is taken as the folder itself.
fs::path ProducerFolder(TARVEX2::System* producer) {
    fs::path path(producer->GetPathName().str());
    boost::system::error_code error;
    if (fs::is_regular_file(path, error)) {
        return path.parent_path();
    }
    return path;
}

bool SameFolder(const fs::path& left, const fs::path& right) {
    boost::system::error_code error;
    const bool same = fs::equivalent(left, right, error);
    return !error && same;
}

// A producer that lies beside the running program or beside this library.
bool IsLocal(TARVEX2::System* producer) {
    const fs::path folder = ProducerFolder(producer);
    boost::system::error_code error;
    const fs::path program = boost::dll::program_location(error).parent_path();
    if (!error && SameFolder(folder, program)) {
        return true;
    }
    const fs::path library = fs::canonical(boost::dll::this_line_location(error).parent_path(), error);
    return !error && SameFolder(folder, library);
}

}  // namespace

TARVEX2::System* ChooseProducer(TARVEX2::System* current, TARVEX2::System* candidate) {
    if (current == nullptr) {
        return candidate;
    }
    if (candidate == nullptr) {
        return current;
    }
    // A producer that cannot be asked for its vendor or path does not displace the one kept: the
    // cameras of the type stay with the producer met first.
    return BestEffortOr(current, [current, candidate] {
        const bool maker = EqualsIgnoreCase(current->GetVendor().str(), "Harlok");
        const bool currentLocal = IsLocal(current);
        if (maker && currentLocal) {
            return current;
        }
        if (IsLocal(candidate)) {
            return candidate;
        }
        if (maker || currentLocal) {
            return current;
        }
        return candidate;
    });
}
