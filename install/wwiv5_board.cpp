/*
 * Fills a Wwiv5Board in stages: the resolved root, wwiv.ini, the two directories of config.json,
 * then the areas of dirs.json in the data directory just found. Only the first two stages can fail
 * the call. Later trouble is gathered in config_problem and the call still returns 0, so a caller
 * must look there before taking an empty list of areas as the board's real state.
 */
#include "install/wwiv5_board.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/posix/read_file.h"
#include "tools/common/json_reader.h"

using tools::JsonValue;
using tools::read_json;

namespace {

// WWIV's files are small; a larger one is none of them.
constexpr size_t config_limit = 4 * 1024 * 1024;

// WWIV's mask bit of a CD-ROM directory (no upload event runs there).
constexpr long mask_cdrom = 0x40;

bool read_json_file(const std::string& path, JsonValue& value, std::string& problem) {
    std::string text;
    if (posix::read_file_start(path, config_limit, text) != 0) {
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    std::string why;
    if (read_json(text, value, why) != 0) {
        problem = path + ": not JSON (" + why + ")";
        return false;
    }
    return true;
}

} // namespace

std::string wwiv5_absolute(const std::string& root, const std::string& dir) {
    // With root "/bbs", "data/" gives "/bbs/data" and an empty dir gives "/bbs". The loop stops at
    // one character so that "/" survives, and ".." is not resolved.
    std::string path = !dir.empty() && dir[0] == '/' ? dir : root + "/" + dir;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

int read_wwiv5_board(const std::string& root_argument, Wwiv5Board& board, std::string& problem) {
    // Areas and problems are appended below, so a board used before must start empty.
    board = Wwiv5Board{};
    char resolved[PATH_MAX] = {};
    if (realpath(root_argument.c_str(), resolved) == nullptr) {
        problem = root_argument + ": " + std::strerror(errno);
        return -1;
    }
    board.root = resolved;
    const std::string ini_path = board.root + "/wwiv.ini";
    // The test stops at the first call that fails, so errno belongs to that call when the message
    // is made.
    if (stat(ini_path.c_str(), &board.ini_info) != 0 ||
        posix::read_whole_file(ini_path, board.ini) != 0) {
        problem =
            ini_path + ": " + std::strerror(errno) + " (is " + board.root + " a WWIV 5 board?)";
        return -1;
    }
    // These hold when config.json cannot be read, and serve as the fallback for a member it lacks.
    std::string gfiles = "gfiles";
    std::string data = "data";
    JsonValue config;
    if (read_json_file(board.root + "/config.json", config, board.config_problem)) {
        const JsonValue* inner = config.member("config");
        // The settings may sit in a "config" member or at the top level. fields refers into
        // config, so config must outlive its use.
        const JsonValue& fields = inner != nullptr ? *inner : config;
        gfiles = fields.string_member("gfilesdir", gfiles);
        data = fields.string_member("datadir", data);
    }
    board.gfiles = wwiv5_absolute(board.root, gfiles);
    JsonValue dirs;
    const std::string data_dir = wwiv5_absolute(board.root, data);
    std::string dirs_problem;
    if (!read_json_file(data_dir + "/dirs.json", dirs, dirs_problem)) {
        // A problem with config.json may already be noted; the separator keeps both reasons
        // readable.
        board.config_problem += (board.config_problem.empty() ? "" : "; ") + dirs_problem;
        return 0;
    }
    const JsonValue* list = dirs.member("dirs");
    if (list == nullptr || list->kind != JsonValue::Kind::array) {
        board.config_problem += (board.config_problem.empty() ? "" : "; ") + data_dir +
                                "/dirs.json: no list of directories";
        return 0;
    }
    for (const JsonValue& dir : list->items) {
        // An entry without a path has no place where uploads land, so it is left out instead of
        // becoming the root itself.
        const std::string path = dir.string_member("path");
        if (path.empty()) {
            continue;
        }
        Wwiv5Area area;
        // A nameless area is shown by its path as dirs.json writes it, before it is made absolute.
        area.name = dir.string_member("name", path);
        area.path = wwiv5_absolute(board.root, path);
        const JsonValue* mask = dir.member("mask");
        // The number is kept as text and read as decimal: 96 is 0x60 and has the bit, 32 does not.
        // A missing mask, or one that is no number, leaves cd_rom false.
        area.cd_rom = mask != nullptr && mask->kind == JsonValue::Kind::number &&
                      (std::strtol(mask->text.c_str(), nullptr, 10) & mask_cdrom) != 0;
        board.areas.push_back(area);
    }
    return 0;
}
