#include "driver/command_line.h"

#include <cstring>

#include "driver/driver_state.h"

static_assert(file_argument_size == file_argument_capacity);

namespace {

// On the host an absolute path begins with "/": "/srv/up/GAME.ZIP" is a file
// argument, while "/S", "/@LIST" and "/@/srv/list" stay options.
bool is_host_path(const char* argument) {
    return argument[0] == '/' && argument[1] != '@' && argument[1] != '\0' &&
           std::strchr(argument + 1, '/') != nullptr;
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Copies `text` whole or not at all: a cut name would name another file.
int copy_argument(char* file_argument, const char* text) {
    const size_t length = std::strlen(text);
    if (length >= static_cast<size_t>(file_argument_size)) {
        return -1;
    }
    std::memcpy(file_argument, text, length + 1);
    return 0;
}

} // namespace

int parse_command_line(int argc, char** argv, char* file_argument) {
    int result = 0;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument == nullptr) {
            break;
        }
        const bool option = (argument[0] == '-' || argument[0] == '/') && !is_host_path(argument);
        if (option) {
            switch (upper(argument[1])) {
            case 'S':
                opt_test = 1;
                break;
            case 'C':
                opt_comment = 1;
                break;
            case 'D':
                opt_ads = 1;
                break;
            case 'A':
                opt_test = 1;
                opt_comment = 1;
                opt_ads = 1;
                break;
            case '@':
                batch_mode = 1;
                if (copy_argument(file_argument, argument + 2) != 0) {
                    file_argument[0] = '\0';
                    result = -1;
                }
                break;
            default: // unknown letters and a lone "-" or "/" pass in silence
                break;
            }
        } else if (file_argument[0] == '\0') {
            if (copy_argument(file_argument, argument) != 0) {
                result = -1;
            }
        }
    }
    return result;
}
