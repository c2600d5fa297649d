// The README's table of simulated cameras, read from README.md: every cell of an identifier column,
// copied as it stands, connects on the default world to the camera of its row; a cell that several
// rows share reaches the free camera with the smallest serial number.
#include <vireon/vireon.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Row = std::vector<std::string>;

constexpr const char* kHeading = "### Simulated cameras";
// The one column that describes rather than names a camera.
constexpr const char* kDescriptiveColumn = "kind";

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "| a | b |" -> {"a", "b"}
Row Cells(const std::string& line) {
    Row cells;
    std::size_t start = line.find('|') + 1;
    for (std::size_t bar = line.find('|', start); bar != std::string::npos; bar = line.find('|', start)) {
        cells.push_back(Trim(line.substr(start, bar - start)));
        start = bar + 1;
    }
    return cells;
}

// The first table under the heading: its header row, then its body rows.
std::vector<Row> CameraTable() {
    std::ifstream readme(VIREON_README_PATH);
    std::string line;
    while (std::getline(readme, line) && line != kHeading) {
    }
    std::vector<Row> table;
    while (std::getline(readme, line)) {
        if (line.rfind('|', 0) == 0) {
            if (line.rfind("|---", 0) != 0) table.push_back(Cells(line));
        } else if (!table.empty()) {
            break;
        }
    }
    return table;
}

TEST(ReadmeCameraTable, EveryIdentifierCellConnectsToItsRowsCamera) {
    const std::vector<Row> table = CameraTable();
    ASSERT_GE(table.size(), 2u) << "no table under \"" << kHeading << "\" in " << VIREON_README_PATH;
    const Row& header = table[0];
    std::size_t serialColumn = header.size();
    for (std::size_t column = 0; column < header.size(); ++column) {
        if (header[column] == "serial number") serialColumn = column;
    }
    ASSERT_LT(serialColumn, header.size()) << "no \"serial number\" column";

    for (std::size_t row = 1; row < table.size(); ++row) {
        ASSERT_EQ(table[row].size(), header.size()) << "row " << row;
        for (std::size_t column = 0; column < header.size(); ++column) {
            const std::string& cell = table[row][column];
            if (header[column] == kDescriptiveColumn || cell.empty()) continue;
            SCOPED_TRACE(header[column] + " \"" + cell + "\" in row " + std::to_string(row));
            try {
                // The cameras of the rows above that share the cell are taken, so it names this row's.
                std::vector<Vireon::Cam> taken(row);
                for (std::size_t above = 1; above < row; ++above) {
                    if (table[above][column] == cell) taken[above].Connect(table[above][serialColumn].c_str());
                }
                Vireon::Cam cam;
                cam.Connect(cell.c_str());
                EXPECT_EQ(std::string(cam.GetInfo().GetSerialNumber().c_str()), table[row][serialColumn]);
            } catch (const Vireon::ZylException& error) {
                ADD_FAILURE() << error.GetDescription();
            }
        }
    }
}

}  // namespace
