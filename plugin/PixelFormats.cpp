/*
 * Translates pixel format names to their 32-bit codes and back, folds the older names a camera may
 * report onto naming-convention names, and gives the colour space and colour depth a platform
 * image uses for a name. Four constant lists are turned into hash tables when this unit's statics
 * are initialised. Each public lookup goes through the shared find helper and returns a Lookup
 * hit, or a miss whose message withKey builds, shortening a long key. The lists are constexpr and
 * so are filled before any table is built from them, and the tables are never changed afterwards.
 */
#include "plugin/PixelFormats.h"

#include <string>
#include <unordered_map>

#include "vireon/ZylString.h"

namespace solvane::plugins::kestrovan {
namespace {

// Pixel format naming convention names with their codes, in the order of the identifier in bits 0-15.
constexpr PixelFormatCode kPixelFormatCodeList[] = {
    {"Mono8", 0x01080001},
    {"Mono8s", 0x01080002},
    {"Mono10", 0x01100003},
    {"Mono10Packed", 0x010C0004},
    {"Mono12", 0x01100005},
    {"Mono12Packed", 0x010C0006},
    {"Mono16", 0x01100007},
    {"BayerGR8", 0x01080008},
    {"BayerRG8", 0x01080009},
    {"BayerGB8", 0x0108000A},
    {"BayerBG8", 0x0108000B},
    {"BayerGR10", 0x0110000C},
    {"BayerRG10", 0x0110000D},
    {"BayerGB10", 0x0110000E},
    {"BayerBG10", 0x0110000F},
    {"BayerGR12", 0x01100010},
    {"BayerRG12", 0x01100011},
    {"BayerGB12", 0x01100012},
    {"BayerBG12", 0x01100013},
    {"RGB8", 0x02180014},
    {"BGR8", 0x02180015},
    {"RGBa8", 0x02200016},
    {"BGRa8", 0x02200017},
    {"RGB10", 0x02300018},
    {"BGR10", 0x02300019},
    {"RGB12", 0x0230001A},
    {"BGR12", 0x0230001B},
    {"RGB10V1Packed", 0x0220001C},
    {"RGB10p32", 0x0220001D},
    {"YUV411_8_UYYVYY", 0x020C001E},
    {"YUV422_8_UYVY", 0x0210001F},
    {"YUV8_UYV", 0x02180020},
    {"RGB8_Planar", 0x02180021},
    {"RGB10_Planar", 0x02300022},
    {"RGB12_Planar", 0x02300023},
    {"RGB16_Planar", 0x02300024},
    {"Mono14", 0x01100025},
    {"BayerGR10Packed", 0x010C0026},
    {"BayerRG10Packed", 0x010C0027},
    {"BayerGB10Packed", 0x010C0028},
    {"BayerBG10Packed", 0x010C0029},
    {"BayerGR12Packed", 0x010C002A},
    {"BayerRG12Packed", 0x010C002B},
    {"BayerGB12Packed", 0x010C002C},
    {"BayerBG12Packed", 0x010C002D},
    {"BayerGR16", 0x0110002E},
    {"BayerRG16", 0x0110002F},
    {"BayerGB16", 0x01100030},
    {"BayerBG16", 0x01100031},
    {"YUV422_8", 0x02100032},
    {"RGB16", 0x02300033},
    {"RGB12V1Packed", 0x02240034},
    {"RGB565p", 0x02100035},
    {"BGR565p", 0x02100036},
    {"Mono1p", 0x01010037},
    {"Mono2p", 0x01020038},
    {"Mono4p", 0x01040039},
    {"YCbCr8_CbYCr", 0x0218003A},
    {"YCbCr422_8", 0x0210003B},
    {"YCbCr411_8_CbYYCrYY", 0x020C003C},
    {"YCbCr601_8_CbYCr", 0x0218003D},
    {"YCbCr601_422_8", 0x0210003E},
    {"YCbCr601_411_8_CbYYCrYY", 0x020C003F},
    {"YCbCr709_8_CbYCr", 0x02180040},
    {"YCbCr709_422_8", 0x02100041},
    {"YCbCr709_411_8_CbYYCrYY", 0x020C0042},
    {"YCbCr422_8_CbYCrY", 0x02100043},
    {"YCbCr601_422_8_CbYCrY", 0x02100044},
    {"YCbCr709_422_8_CbYCrY", 0x02100045},
    {"Mono10p", 0x010A0046},
    {"Mono12p", 0x010C0047},
    {"BGR10p", 0x021E0048},
    {"BGR12p", 0x02240049},
    {"BGR14", 0x0230004A},
    {"BGR16", 0x0230004B},
    {"BGRa10", 0x0240004C},
    {"BGRa10p", 0x0228004D},
    {"BGRa12", 0x0240004E},
    {"BGRa12p", 0x0230004F},
    {"BGRa14", 0x02400050},
    {"BGRa16", 0x02400051},
    {"BayerBG10p", 0x010A0052},
    {"BayerBG12p", 0x010C0053},
    {"BayerGB10p", 0x010A0054},
    {"BayerGB12p", 0x010C0055},
    {"BayerGR10p", 0x010A0056},
    {"BayerGR12p", 0x010C0057},
    {"BayerRG10p", 0x010A0058},
    {"BayerRG12p", 0x010C0059},
    {"YCbCr411_8", 0x020C005A},
    {"YCbCr8", 0x0218005B},
    {"RGB10p", 0x021E005C},
    {"RGB12p", 0x0224005D},
    {"RGB14", 0x0230005E},
    {"RGBa10", 0x0240005F},
    {"RGBa10p", 0x02280060},
    {"RGBa12", 0x02400061},
    {"RGBa12p", 0x02300062},
    {"RGBa14", 0x02400063},
    {"RGBa16", 0x02400064},
    {"YCbCr422_10", 0x02200065},
    {"YCbCr422_12", 0x02200066},
    {"SCF1WBWG8", 0x01080067},
    {"SCF1WBWG10", 0x01100068},
    {"SCF1WBWG10p", 0x010A0069},
    {"SCF1WBWG12", 0x0110006A},
    {"SCF1WBWG12p", 0x010C006B},
    {"SCF1WBWG14", 0x0110006C},
    {"SCF1WBWG16", 0x0110006D},
    {"SCF1WGWB8", 0x0108006E},
    {"SCF1WGWB10", 0x0110006F},
    {"SCF1WGWB10p", 0x010A0070},
    {"SCF1WGWB12", 0x01100071},
    {"SCF1WGWB12p", 0x010C0072},
    {"SCF1WGWB14", 0x01100073},
    {"SCF1WGWB16", 0x01100074},
    {"SCF1WGWR8", 0x01080075},
    {"SCF1WGWR10", 0x01100076},
    {"SCF1WGWR10p", 0x010A0077},
    {"SCF1WGWR12", 0x01100078},
    {"SCF1WGWR12p", 0x010C0079},
    {"SCF1WGWR14", 0x0110007A},
    {"SCF1WGWR16", 0x0110007B},
    {"SCF1WRWG8", 0x0108007C},
    {"SCF1WRWG10", 0x0110007D},
    {"SCF1WRWG10p", 0x010A007E},
    {"SCF1WRWG12", 0x0110007F},
    {"SCF1WRWG12p", 0x010C0080},
    {"SCF1WRWG14", 0x01100081},
    {"SCF1WRWG16", 0x01100082},
    {"YCbCr10_CbYCr", 0x02300083},
    {"YCbCr10p_CbYCr", 0x021E0084},
    {"YCbCr12_CbYCr", 0x02300085},
    {"YCbCr12p_CbYCr", 0x02240086},
    {"YCbCr422_10p", 0x02140087},
    {"YCbCr422_12p", 0x02180088},
    {"YCbCr601_10_CbYCr", 0x02300089},
    {"YCbCr601_10p_CbYCr", 0x021E008A},
    {"YCbCr601_12_CbYCr", 0x0230008B},
    {"YCbCr601_12p_CbYCr", 0x0224008C},
    {"YCbCr601_422_10", 0x0220008D},
    {"YCbCr601_422_10p", 0x0214008E},
    {"YCbCr601_422_12", 0x0220008F},
    {"YCbCr601_422_12p", 0x02180090},
    {"YCbCr709_10_CbYCr", 0x02300091},
    {"YCbCr709_10p_CbYCr", 0x021E0092},
    {"YCbCr709_12_CbYCr", 0x02300093},
    {"YCbCr709_12p_CbYCr", 0x02240094},
    {"YCbCr709_422_10", 0x02200095},
    {"YCbCr709_422_10p", 0x02140096},
    {"YCbCr709_422_12", 0x02200097},
    {"YCbCr709_422_12p", 0x02180098},
    {"YCbCr422_10_CbYCrY", 0x02200099},
    {"YCbCr422_10p_CbYCrY", 0x0214009A},
    {"YCbCr422_12_CbYCrY", 0x0220009B},
    {"YCbCr422_12p_CbYCrY", 0x0218009C},
    {"YCbCr601_422_10_CbYCrY", 0x0220009D},
    {"YCbCr601_422_10p_CbYCrY", 0x0214009E},
    {"YCbCr601_422_12_CbYCrY", 0x0220009F},
    {"YCbCr601_422_12p_CbYCrY", 0x021800A0},
    {"YCbCr709_422_10_CbYCrY", 0x022000A1},
    {"YCbCr709_422_10p_CbYCrY", 0x021400A2},
    {"YCbCr709_422_12_CbYCrY", 0x022000A3},
    {"YCbCr709_422_12p_CbYCrY", 0x021800A4},
    {"BiColorRGBG8", 0x021000A5},
    {"BiColorBGRG8", 0x021000A6},
    {"BiColorRGBG10", 0x022000A7},
    {"BiColorRGBG10p", 0x021400A8},
    {"BiColorBGRG10", 0x022000A9},
    {"BiColorBGRG10p", 0x021400AA},
    {"BiColorRGBG12", 0x022000AB},
    {"BiColorRGBG12p", 0x021800AC},
    {"BiColorBGRG12", 0x022000AD},
    {"BiColorBGRG12p", 0x021800AE},
    {"Coord3D_A8", 0x010800AF},
    {"Coord3D_B8", 0x010800B0},
    {"Coord3D_C8", 0x010800B1},
    {"Coord3D_ABC8", 0x021800B2},
    {"Coord3D_ABC8_Planar", 0x021800B3},
    {"Coord3D_AC8", 0x021000B4},
    {"Coord3D_AC8_Planar", 0x021000B5},
    {"Coord3D_A16", 0x011000B6},
    {"Coord3D_B16", 0x011000B7},
    {"Coord3D_C16", 0x011000B8},
    {"Coord3D_ABC16", 0x023000B9},
    {"Coord3D_ABC16_Planar", 0x023000BA},
    {"Coord3D_AC16", 0x022000BB},
    {"Coord3D_AC16_Planar", 0x022000BC},
    {"Coord3D_A32f", 0x012000BD},
    {"Coord3D_B32f", 0x012000BE},
    {"Coord3D_C32f", 0x012000BF},
    {"Coord3D_ABC32f", 0x026000C0},
    {"Coord3D_ABC32f_Planar", 0x026000C1},
    {"Coord3D_AC32f", 0x024000C2},
    {"Coord3D_AC32f_Planar", 0x024000C3},
    {"Confidence1", 0x010800C4},
    {"Confidence1p", 0x010100C5},
    {"Confidence8", 0x010800C6},
    {"Confidence16", 0x011000C7},
    {"Confidence32f", 0x012000C8},
    {"R8", 0x010800C9},
    {"R16", 0x011000CC},
    {"G8", 0x010800CD},
    {"G16", 0x011000D0},
    {"B8", 0x010800D1},
    {"B16", 0x011000D4},
    {"Coord3D_A10p", 0x010A00D5},
    {"Coord3D_B10p", 0x010A00D6},
    {"Coord3D_C10p", 0x010A00D7},
    {"Coord3D_A12p", 0x010C00D8},
    {"Coord3D_B12p", 0x010C00D9},
    {"Coord3D_C12p", 0x010C00DA},
    {"Coord3D_ABC10p", 0x021E00DB},
    {"Coord3D_ABC10p_Planar", 0x021E00DC},
    {"Coord3D_ABC12p", 0x022400DE},
    {"Coord3D_ABC12p_Planar", 0x022400DF},
    {"Coord3D_AC10p", 0x021400F0},
    {"Coord3D_AC10p_Planar", 0x021400F1},
    {"Coord3D_AC12p", 0x021800F2},
    {"Coord3D_AC12p_Planar", 0x021800F3},
    {"YCbCr2020_8_CbYCr", 0x021800F4},
    {"YCbCr2020_10_CbYCr", 0x023000F5},
    {"YCbCr2020_10p_CbYCr", 0x021E00F6},
    {"YCbCr2020_12_CbYCr", 0x023000F7},
    {"YCbCr2020_12p_CbYCr", 0x022400F8},
    {"YCbCr2020_411_8_CbYYCrYY", 0x020C00F9},
    {"YCbCr2020_422_8", 0x021000FA},
    {"YCbCr2020_422_8_CbYCrY", 0x021000FB},
    {"YCbCr2020_422_10", 0x022000FC},
    {"YCbCr2020_422_10_CbYCrY", 0x022000FD},
    {"YCbCr2020_422_10p", 0x021400FE},
    {"YCbCr2020_422_10p_CbYCrY", 0x021400FF},
    {"YCbCr2020_422_12", 0x02200100},
    {"YCbCr2020_422_12_CbYCrY", 0x02200101},
    {"YCbCr2020_422_12p", 0x02180102},
    {"YCbCr2020_422_12p_CbYCrY", 0x02180103},
    {"Mono14p", 0x010E0104},
    {"BayerGR14p", 0x010E0105},
    {"BayerRG14p", 0x010E0106},
    {"BayerGB14p", 0x010E0107},
    {"BayerBG14p", 0x010E0108},
    {"BayerGR14", 0x01100109},
    {"BayerRG14", 0x0110010A},
    {"BayerGB14", 0x0110010B},
    {"BayerBG14", 0x0110010C},
    {"BayerGR4p", 0x0104010D},
    {"BayerRG4p", 0x0104010E},
    {"BayerGB4p", 0x0104010F},
    {"BayerBG4p", 0x01040110},
    {"Mono32", 0x01200111},
    {"YCbCr420_8_YY_CbCr_Semiplanar", 0x020C0112},
    {"YCbCr422_8_YY_CbCr_Semiplanar", 0x02100113},
    {"YCbCr420_8_YY_CrCb_Semiplanar", 0x020C0114},
    {"YCbCr422_8_YY_CrCb_Semiplanar", 0x02100115},
    {"Data8", 0x01080116},
    {"Data8s", 0x01080117},
    {"Data16", 0x01100118},
    {"Data16s", 0x01100119},
    {"Data32", 0x0120011A},
    {"Data32s", 0x0120011B},
    {"Data32f", 0x0120011C},
    {"Data64", 0x0140011D},
    {"Data64s", 0x0140011E},
    {"Data64f", 0x0140011F},
    {"R10", 0x01100120},
    {"R12", 0x01100121},
    {"G10", 0x01100122},
    {"G12", 0x01100123},
    {"B10", 0x01100124},
    {"B12", 0x01100125},
    {"Coord3D_A64f", 0x01400126},
    {"Coord3D_B64f", 0x01400127},
    {"Coord3D_C64f", 0x01400128},
    {"Coord3D_ABC64f", 0x02C00129},
    {"Coord3D_ABC64f_Planar", 0x02C0012A},
    {"Coord3D_AC64f", 0x0280012B},
    {"Coord3D_AC64f_Planar", 0x0280012C},
    {"RGB8a32", 0x0220012D},
    {"BGR8a32", 0x0220012E},
};

// Older names that the camera library may report, after the naming-convention names themselves.
constexpr PixelFormatAlias kOlderPixelFormatNames[] = {
    {"Mono8Signed", "Mono8s"},
    {"RGB8Packed", "RGB8"},
    {"BGR8Packed", "BGR8"},
    {"RGBA8Packed", "RGBa8"},
    {"BGRA8Packed", "BGRa8"},
    {"RGB10Packed", "RGB10"},
    {"BGR10Packed", "BGR10"},
    {"RGB12Packed", "RGB12"},
    {"BGR12Packed", "BGR12"},
    {"RGB16Packed", "RGB16"},
    {"BGR16Packed", "BGR16"},
    {"RGB10V2Packed", "RGB10p32"},
    {"BGR10V2Packed", "BGR10p32"},
    {"RGB565Packed", "RGB565p"},
    {"BGR565Packed", "BGR565p"},
    {"YUV411Packed", "YUV411_8_UYYVYY"},
    {"YUV422Packed", "YUV422_8_UYVY"},
    {"YUV444Packed", "YUV8_UYV"},
    {"YUYVPacked", "YUV422_8"},
    {"RGB8Planar", "RGB8_Planar"},
    {"RGB10Planar", "RGB10_Planar"},
    {"RGB12Planar", "RGB12_Planar"},
    {"RGB16Planar", "RGB16_Planar"},
};

// The formats a platform image can hold: (colour space, colour depth).
constexpr PixelFormatLayout kImageLayoutList[] = {
    {"Mono8", {0, 0}},
    {"Mono10", {0, 1}},
    {"Mono12", {0, 2}},
    {"Mono16", {0, 3}},
    {"RGB8", {1, 0}},
    {"BGR8", {4, 0}},
    {"RGB10", {1, 1}},
    {"BGR10", {4, 1}},
    {"RGB12", {1, 2}},
    {"BGR12", {4, 2}},
    {"RGB16", {1, 3}},
    {"BGR16", {4, 3}},
    {"BayerGR8", {18, 0}},
    {"BayerRG8", {17, 0}},
    {"BayerGB8", {16, 0}},
    {"BayerBG8", {15, 0}},
    {"BayerGR10", {18, 1}},
    {"BayerRG10", {17, 1}},
    {"BayerGB10", {16, 1}},
    {"BayerBG10", {15, 1}},
    {"BayerGR12", {18, 2}},
    {"BayerRG12", {17, 2}},
    {"BayerGB12", {16, 2}},
    {"BayerBG12", {15, 2}},
    {"BayerGR16", {18, 3}},
    {"BayerRG16", {17, 3}},
    {"BayerGB16", {16, 3}},
    {"BayerBG16", {15, 3}},
    {"RGBa8", {2, 0}},
    {"BGRa8", {5, 0}},
    {"YUV422_8_UYVY", {24, 0}},
};

// Builds a hash table from a constant list, using keyOf and valueOf to pick the key and value out
// of each entry. String_view keys and values point into the constexpr lists, which have static
// storage, so the views outlive the tables.
template <class Key, class Value, class Entries, class KeyOf, class ValueOf>
std::unordered_map<Key, Value> buildTable(const Entries& entries, KeyOf keyOf, ValueOf valueOf) {
    std::unordered_map<Key, Value> table;
    // Reserving the list's size up front keeps the table from rehashing while it is filled.
    table.reserve(std::size(entries));
    // Emplace does nothing for a key that is already present, so when a key repeats in a list, the
    // entry that comes first in list order wins.
    for (const auto& entry : entries) table.emplace(keyOf(entry), valueOf(entry));
    return table;
}

// Builds one table that resolves either kind of name to a naming-convention name. Each convention
// name maps to itself and each older name maps to its newer name. For example, "RGB8Packed" gives
// "RGB8", and "RGB8" also gives "RGB8".
std::unordered_map<std::string_view, std::string_view> buildAliases() {
    std::unordered_map<std::string_view, std::string_view> table;
    table.reserve(std::size(kPixelFormatCodeList) + std::size(kOlderPixelFormatNames));
    // The convention names are inserted first. Because emplace keeps the first entry, an older
    // name spelled like a convention name could not override the convention name's mapping to
    // itself.
    for (const auto& entry : kPixelFormatCodeList) table.emplace(entry.name, entry.name);
    // The mapped value is the alias entry's name as listed. It is taken without checking that the
    // name also appears in the code list.
    for (const auto& entry : kOlderPixelFormatNames) table.emplace(entry.cameraName, entry.name);
    return table;
}

// Built once when the plug-in is loaded and only read afterwards.
const auto kPixelFormatCodes = buildTable<std::string_view, std::int32_t>(
    kPixelFormatCodeList, [](const auto& e) { return e.name; }, [](const auto& e) { return e.code; });
// Reverse table from code to name. If a code were listed twice, the first name in list order would
// be returned.
const auto kPixelFormatNames = buildTable<std::int32_t, std::string_view>(
    kPixelFormatCodeList, [](const auto& e) { return e.code; }, [](const auto& e) { return e.name; });
// Aliases must be built after nothing else here, since they read only the two constexpr lists.
const auto kPixelFormatAliases = buildAliases();
// Holds only the formats a platform image can store. Any other name, even one with a valid code,
// is a miss in imageLayoutFromPixelFormat.
const auto kImageLayouts = buildTable<std::string_view, ImageLayout>(
    kImageLayoutList, [](const auto& e) { return e.name; }, [](const auto& e) { return e.layout; });

// Returns a pointer to the mapped value, or nullptr when the key is absent, so callers can test
// and use the result in one if statement without copying it. The pointer stays valid because no
// table is modified after it is built.
template <class Table, class Key>
auto find(const Table& table, const Key& key) -> const typename Table::mapped_type* {
    const auto it = table.find(key);
    // The address is of the element inside the table, not of a copy.
    return it == table.end() ? nullptr : &it->second;
}

// A name from a camera or from a write may be of any length: the message shows a long one by its
// first 64 bytes (cut where a character begins) and its length, as the platform's decoder::quoted
// does. This file builds without the platform's libraries, so it cannot call that.
std::string withKey(std::string_view before, std::string_view key, std::string_view after = {}) {
    // A key of up to 64 bytes is shown whole. Only a longer key is cut and followed by its full
    // length.
    constexpr std::size_t kShownBytes = 64;
    std::string text;
    text.append(before);
    // The comparison is <=, so a key of exactly 64 bytes is appended unchanged with no length
    // suffix.
    if (key.size() <= kShownBytes) {
        text.append(key);
    } else {
        // Starts at byte 64 and steps back while that byte is a UTF-8 continuation byte (top bits
        // 10), so the prefix stops before a character that would otherwise be split. For example,
        // if a two-byte character starts at byte 63, then key[64] is its continuation byte and cut
        // becomes 63, so 63 bytes are shown. Reading key[64] is in range because this branch needs
        // size > 64.
        std::size_t cut = kShownBytes;
        while (cut > 0 && (static_cast<unsigned char>(key[cut]) & 0xC0) == 0x80) --cut;
        // Appends the prefix, then "... (" with the full byte count and " bytes)". For example, a
        // 100-byte name shows its first 64 bytes followed by "... (100 bytes)".
        text.append(key.substr(0, cut)).append("... (").append(std::to_string(key.size())).append(" bytes)");
    }
    // The optional trailing text is appended in both branches. It is empty by default, so callers
    // without a suffix get only the prefix and the key.
    return text.append(after);
}

}  // namespace

// The spans view the constexpr arrays directly, so their order is declaration order and they stay
// valid for the whole program.
std::span<const PixelFormatCode> pixelFormatCodeList() noexcept { return kPixelFormatCodeList; }
std::span<const PixelFormatAlias> olderPixelFormatNames() noexcept { return kOlderPixelFormatNames; }
std::span<const PixelFormatLayout> imageLayoutList() noexcept { return kImageLayoutList; }

// The match is exact and case-sensitive: "Mono8" hits 0x01080001, while "mono8" is a miss whose
// message quotes the name as given.
Lookup<std::int32_t> pixelFormatToCode(std::string_view name) {
    if (const auto* code = find(kPixelFormatCodes, name)) return Lookup<std::int32_t>::hit(*code);
    return Lookup<std::int32_t>::miss(withKey("not supported GenICam pixel format string ", name));
}

// The code is put into the message as a decimal number. For example, 0xCA has no entry between R8
// (0xC9) and R16 (0xCC), so the miss message ends with "202".
Lookup<std::string_view> pixelFormatFromCode(std::int32_t code) {
    if (const auto* name = find(kPixelFormatNames, code)) return Lookup<std::string_view>::hit(*name);
    return Lookup<std::string_view>::miss(withKey("not supported GenICam pixel format code ", std::to_string(code)));
}

// Accepts either a naming-convention name or an older name and returns the convention name.
Lookup<std::string_view> pixelFormatFromCamera(const Vireon::ZylString& cameraFormat) {
    // The view refers to cameraFormat's own text, so it is used only inside this call.
    const std::string_view key = cameraFormat.c_str();
    // A hit returns the table's view, which points into the static lists rather than into
    // cameraFormat, so the result outlives the argument.
    if (const auto* name = find(kPixelFormatAliases, key)) return Lookup<std::string_view>::hit(*name);
    // A miss uses the same wording as pixelFormatToCode, so an unknown name reads the same
    // whichever way it arrived.
    return Lookup<std::string_view>::miss(withKey("not supported GenICam pixel format string ", key));
}

// Only the names in the image layout list hit. The result holds the numbers of the platform
// image's enumerations, not the pixel format code.
Lookup<ImageLayout> imageLayoutFromPixelFormat(std::string_view name) {
    if (const auto* layout = find(kImageLayouts, name)) return Lookup<ImageLayout>::hit(*layout);
    // A long name is shortened inside the sentence, and the closing words are kept after it.
    return Lookup<ImageLayout>::miss(withKey("pixel format ", name, " is not supported by Solvane"));
}

}  // namespace solvane::plugins::kestrovan
