#include "platform/dos/text_file.h"

#include "platform/dos/errors.h"
#include "platform/dos/files.h"

namespace dos {

struct TextFile {
    int handle = -1;
    unsigned char buffer[4096] = {};
    int length = 0;     // bytes in the buffer
    int position = 0;   // next byte to hand out
    bool ended = false; // end of file or Ctrl-Z met: nothing more is read
};

namespace {

constexpr int ctrl_z = 0x1A;

// The next byte without taking it, or -1 at the end.
int peek(TextFile& file) {
    if (file.ended) {
        return -1;
    }
    if (file.position == file.length) {
        int got = dos::read(file.handle, file.buffer, sizeof file.buffer);
        if (got <= 0) {
            file.ended = true;
            return -1;
        }
        file.length = got;
        file.position = 0;
    }
    int c = file.buffer[file.position];
    if (c == ctrl_z) {
        file.ended = true; // Ctrl-Z ends a DOS text file; what follows is never read
        return -1;
    }
    return c;
}

} // namespace

TextFile* fopen_text(const char* path) {
    int handle = dos::open(path, open_read | open_text);
    if (handle < 0) {
        return nullptr;
    }
    auto* file = new TextFile;
    file->handle = handle;
    return file;
}

char* fgets(char* buffer, int size, TextFile* file) {
    if (buffer == nullptr || file == nullptr || size <= 0) {
        error = err_invalid;
        return nullptr;
    }
    int count = 0;
    while (count < size - 1) {
        int c = peek(*file);
        if (c < 0) {
            break;
        }
        ++file->position;
        if (c == '\r' && peek(*file) == '\n') {
            ++file->position; // CR LF reads as one line end
            c = '\n';
        }
        buffer[count++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    buffer[count] = '\0';
    if (count == 0 && size > 1) {
        return nullptr;
    }
    return buffer;
}

int fclose(TextFile* file) {
    if (file == nullptr) {
        error = err_bad_handle;
        return -1;
    }
    int result = dos::close(file->handle);
    delete file;
    return result;
}

} // namespace dos
