/*
 * Hands the command line to driver_main, which never returns.
 */
#include "driver/driver.h"

int main(int argc, char** argv) {
    driver_main(argc, argv);
}
