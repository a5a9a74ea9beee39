#pragma once
// The program's entry: everything main does. Never returns.
[[noreturn]] void driver_main(int argc, char** argv);
