/*
 * Produces the text of a chain.txt from a fixed list of lines, with three of them supplied by the
 * caller. Readers of the format go by line number, so the order of the list is the format itself,
 * and the loop merely joins the entries and gives them their line ends.
 */
#include "tests/support/wwiv5_chain.h"

#include <vector>

namespace kro_test {

std::string wwiv5_chain(const std::string& gfiles, const std::string& data,
                        const std::string& log_name) {
    const std::vector<std::string> lines = {"2",
                                            "KRO CALLER",
                                            "Test Caller",
                                            "",
                                            "46",
                                            "M",
                                            "    100.00",
                                            "Never.",
                                            "80",
                                            "25",
                                            "50",
                                            "0",
                                            "0",
                                            "1",
                                            "1",
                                            "   2999.00",
                                            gfiles,
                                            data,
                                            log_name,
                                            "38400",
                                            "1",
                                            "My WWIV BBS",
                                            "The New Sysop",
                                            "56705",
                                            "1",
                                            "0",
                                            "0",
                                            "0",
                                            "0",
                                            "8N1",
                                            "38400",
                                            "0",
                                            "N",
                                            "N",
                                            "N",
                                            "0",
                                            "0"};
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i] + (i == 19 ? "\r\n" : "\n");
    }
    return text;
}

} // namespace kro_test
