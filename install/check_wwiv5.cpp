/*
 * Reads the board once and draws the whole check from that: its wwiv.ini lines, its gfiles
 * directory, its file areas and its owner. The findings gather in one CheckReport, first from
 * wwiv.ini and gfiles, then from the home, and the last call's result is the function's own. A
 * board that cannot be read gets a single FAIL line and 1, before any report is begun.
 */
#include "install/check_wwiv5.h"

#include <cctype>

#include "install/check_home.h"
#include "install/check_texts.h"
#include "install/upload_cmd.h"
#include "settings/board_home.h"

namespace {

constexpr char event_name[] = "kro-wwiv5-event";

std::string line_of(const IniValue& value) {
    return "wwiv.ini line " + std::to_string(value.line);
}

void check_upload_cmd(const Wwiv5Board& board, const std::string& home, CheckReport& report) {
    // Values are compared with this text exactly, so a line that runs the right event but quotes
    // its codes differently still counts as another command.
    const std::string wanted = upload_cmd_value(home + "/" + event_name);
    const std::string setup = "kro-install --wwiv5 " + board.root;
    const std::vector<IniValue> values = ini_values(board.ini, "UPLOAD_CMD");
    // Points into `values`, which must stay unchanged while it is in use.
    const IniValue* in_wwiv = nullptr;
    for (const IniValue& value : values) {
        if (value.section == "WWIV") {
            in_wwiv = &value; // WWIV reads the last one
        }
    }
    if (in_wwiv == nullptr) {
        report.fail("UPLOAD_CMD", "none in [WWIV] of " + board.root +
                                      "/wwiv.ini: no upload is scanned: run " + setup);
    } else if (in_wwiv->value != wanted) {
        report.fail("UPLOAD_CMD", "[WWIV] (" + line_of(*in_wwiv) + ") runs " + in_wwiv->value +
                                      ", not the scanner's event: run " + setup);
    } else {
        report.ok("UPLOAD_CMD", "[WWIV] (" + line_of(*in_wwiv) + ") runs " + home + "/" +
                                    event_name + " with every code quoted");
    }
    for (const IniValue& value : values) {
        // A prefix test: rfind from position 0 can match only at the start. "WWIV-2" passes and
        // leaves "2" as the node, while "WWIV" itself, judged above, is skipped.
        if (value.section.rfind("WWIV-", 0) != 0) {
            continue;
        }
        const std::string node = value.section.substr(5);
        if (value.value == wanted) {
            report.ok("UPLOAD_CMD", "[" + value.section + "] (" + line_of(value) +
                                        ") runs the scanner's event too");
        } else {
            report.fail("UPLOAD_CMD", "[" + value.section + "] (" + line_of(value) +
                                          ") sets an UPLOAD_CMD of its own, so node " + node +
                                          " runs " + value.value + " instead: remove that line");
        }
    }
    // Looked for in whatever section holds it, not only [WWIV], and the line names the section.
    for (const IniValue& value : ini_values(board.ini, "SPAWNOPT[ULCHK]")) {
        std::string upper = value.value;
        for (char& c : upper) {
            // The value is compared in capitals, so "stdio" is found too. The cast is needed
            // because toupper is undefined for a negative char.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (upper.find("STDIO") != std::string::npos) {
            report.warn("SPAWNOPT[ULCHK]",
                        "[" + value.section + "] (" + line_of(value) + ") is " + value.value +
                            ": it drops NOHUP (a caller who hangs up stops the event) and puts "
                            "a pty between the event and the caller: remove it");
        }
    }
}

} // namespace

void check_wwiv5_lines(const Wwiv5Board& board, const std::string& home, CheckReport& report) {
    check_upload_cmd(board, home, report);
    // Only a warning: the check goes on with the gfiles path that the board then holds.
    if (!board.config_problem.empty()) {
        report.warn("config", board.config_problem +
                                  ": gfiles taken as WWIV's default, the file areas not checked");
    }
    check_text_directory(board.gfiles, "gfiles", "line 17 of the chain file WWIV writes", report);
}

int check_wwiv5_board(const std::string& root, const Payload& payload, bool payload_found,
                      const std::string& tried, FILE* out) {
    Wwiv5Board board;
    std::string problem;
    if (read_wwiv5_board(root, board, problem) != 0) {
        std::fprintf(out, "FAIL  board: %s\n", problem.c_str());
        return 1;
    }
    const std::string home = board.root + "/" + home_folder;
    std::fprintf(out, "kro-install: the WWIV 5 board at %s, as its upload event sees it\n",
                 board.root.c_str());
    CheckReport report;
    check_wwiv5_lines(board, home, report);
    // What the home's check needs to know of this kind of board: the event's name and source, the
    // command that mends things, and the places the board's user works in.
    HomeCheck check;
    check.home = home;
    check.setup_command = "kro-install --wwiv5 " + board.root;
    check.event_name = event_name;
    // `payload` may be unfilled when the programs were not found, so `payload_found` and `tried`
    // go along with it below.
    check.event_source = payload.event;
    // The owner of wwiv.ini stands for the user the BBS runs as, just as the set-up gives the home
    // to that owner.
    check.user = board_user(board.ini_info.st_uid, board.ini_info.st_gid);
    check.log_place = {"gfiles (the sysop log)", board.gfiles, false};
    for (const Wwiv5Area& area : board.areas) {
        // Areas marked as CD-ROM are left out of the places to check.
        if (!area.cd_rom) {
            check.board_places.push_back({"the file area " + area.name, area.path, false});
        }
    }
    return check_home_and_report(check, payload, payload_found, tried, report, out);
}
