#pragma once
// A Synchronet board's ctrl/file.ini as it comes: the board's own two ZIP
// testers, then a protocol section. KRO-SCAN's testers go between the head
// and the tail.

#include <string>

namespace install_test {

inline const std::string stock_head = "settings=4\n"
                                      "[tester:0]\n"
                                      "\textension=ZIP\n"
                                      "\tcmd=%@unzip -tqq %f\n"
                                      "[tester:1]\n"
                                      "\textension=ZIP\n"
                                      "\tcmd=%@zip -z %f < %zzipmsg.txt\n";
inline const std::string stock_tail = "[protocol:0]\n"
                                      "\tkey=Z\n";
inline const std::string stock = stock_head + stock_tail;

} // namespace install_test
