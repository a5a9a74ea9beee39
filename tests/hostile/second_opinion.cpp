#include "tests/hostile/second_opinion.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <set>
#include <sstream>
#include <utility>

#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_virus.h"

namespace hostile {

namespace {

using Words = std::vector<std::string> (*)(const std::string& in, const std::string& out);

struct Reader {
    const char* name;
    const char* program;
    Words words; // the words after the program, for input `in` and directory `out`
    bool piped;  // the input comes on standard input through a pipe
};

// "stub" is no extraction: it asks 7z where the archive starts (see stub_of).
const Reader readers[] = {
    {"7z", "/usr/bin/7z",
     [](const std::string& in, const std::string& out) -> std::vector<std::string> {
         return {"x", "-y", "-bd", "-o" + out, in};
     },
     false},
    {"bsdtar", "/usr/bin/bsdtar",
     [](const std::string& in, const std::string& out) -> std::vector<std::string> {
         return {"-xf", in, "-C", out};
     },
     false},
    {"bsdtar-pipe", "/usr/bin/bsdtar",
     [](const std::string&, const std::string& out) -> std::vector<std::string> {
         return {"-xf", "-", "-C", out};
     },
     true},
    {"unar", "/usr/bin/unar",
     [](const std::string& in, const std::string& out) -> std::vector<std::string> {
         return {"-q", "-f", "-o", out, in};
     },
     false},
    {"busybox-unzip", "/usr/bin/busybox",
     [](const std::string& in, const std::string& out) -> std::vector<std::string> {
         return {"unzip", "-o", "-q", in, "-d", out};
     },
     false},
    {"busybox-unzip-pipe", "/usr/bin/busybox",
     [](const std::string&, const std::string& out) -> std::vector<std::string> {
         return {"unzip", "-o", "-q", "-", "-d", out};
     },
     true},
    {"lhasa", "/usr/bin/lhasa",
     [](const std::string& in, const std::string& out) -> std::vector<std::string> {
         return {"-xfqw=" + out, in};
     },
     false},
    // arc writes into its working directory, which is `out`.
    {"arc", "/usr/bin/arc",
     [](const std::string& in, const std::string&) -> std::vector<std::string> {
         return {"xo", in};
     },
     false},
    {"arj", "/usr/bin/arj",
     [](const std::string& in, const std::string& out) -> std::vector<std::string> {
         return {"x", "-y", in, out + "/"};
     },
     false},
    {"unzip", "/usr/bin/unzip",
     [](const std::string& in, const std::string& out) -> std::vector<std::string> {
         return {"-o", "-q", in, "-d", out};
     },
     false},
    {"stub", "/usr/bin/7z", nullptr, false},
};

const Reader* reader_named(const std::string& name) {
    for (const Reader& reader : readers) {
        if (name == reader.name) {
            return &reader;
        }
    }
    return nullptr;
}

// How deep the opinion follows archives inside archives (past ClamAV's
// own recursion limit), and how many reader runs it allows itself in all.
constexpr int deepest = 24;
constexpr int most_runs = 400;
// Files larger than this are not read back (a bomb the reader let out).
constexpr long largest_file = 16L << 20;

kro_test::RunSpec reader_spec(const Reader& reader, std::vector<std::string> words,
                              const std::string& out, const std::string& home) {
    kro_test::RunSpec spec;
    spec.program = reader.program;
    spec.arguments = std::move(words);
    spec.cwd = out;
    spec.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C", "HOME=" + home};
    spec.deadline_seconds = 60;
    return spec;
}

// Writes `bytes` into the pipe without ever blocking past the deadline; a
// reader that stops reading early ends the feed, not the test.
void feed(int fd, const std::string& bytes) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &before);
    size_t done = 0;
    int idle_ms = 0;
    while (done < bytes.size() && idle_ms < 30000) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            idle_ms = 0;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd wait{fd, POLLOUT, 0};
            ::poll(&wait, 1, 100);
            idle_ms += 100;
        } else {
            break;
        }
    }
    ::sigaction(SIGPIPE, &before, nullptr);
}

kro_test::RunResult run_reader(const Reader& reader, const std::string& in, const std::string& out,
                               const std::string& home) {
    kro_test::RunSpec spec = reader_spec(reader, reader.words(in, out), out, home);
    if (!reader.piped) {
        return kro_test::run_program(spec);
    }
    // The child opens the read end by its /proc name before it starts
    // the reader, so that standard input is the pipe itself.
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        kro_test::RunResult failed;
        failed.err = "pipe failed";
        return failed;
    }
    spec.stdin_path = "/proc/self/fd/" + std::to_string(ends[0]);
    std::vector<kro_test::StartedProgram> started{kro_test::start_program(spec)};
    ::close(ends[0]);
    feed(ends[1], kro_test::read_file(in));
    ::close(ends[1]);
    return kro_test::finish_programs(started, spec.deadline_seconds)[0];
}

// The regular files below `root` (links and the rest are passed over).
std::vector<std::string> files_below(const std::string& root) {
    std::vector<std::string> found;
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
        const std::string dir = pending.back();
        pending.pop_back();
        for (const std::string& name : kro_test::entries(dir)) {
            const std::string path = dir + "/" + name;
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0) {
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                ::chmod(path.c_str(), 0700);
                pending.push_back(path);
            } else if (S_ISREG(st.st_mode)) {
                found.push_back(path);
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Where 7z l says the archive starts: the archive's own Offset line, or,
// when its offsets count from the start of the file, the first member's.
long archive_start(const std::string& listing) {
    std::istringstream lines(listing);
    std::string line;
    bool in_archive = false;
    bool in_members = false;
    long first_member = -1;
    while (std::getline(lines, line)) {
        if (line == "--") {
            in_archive = true;
        } else if (line == "----------") {
            in_archive = false;
            in_members = true;
        } else if (line.rfind("Offset = ", 0) == 0) {
            const long offset = std::atol(line.c_str() + 9);
            if (in_archive) {
                return offset;
            }
            if (in_members && (first_member < 0 || offset < first_member)) {
                first_member = offset;
            }
        }
    }
    return first_member;
}

// The "stub" reader: the bytes in front of the archive as a file of their own.
kro_test::RunResult stub_of(const Reader& reader, const std::string& in, const std::string& out,
                            const std::string& home) {
    // Under the name of a program, as a self-extractor is started: with an
    // archive's own extension 7z looks for that archive at the start only.
    const std::string program = out + ".EXE";
    const std::string bytes = kro_test::read_file(in);
    kro_test::write_file(program, bytes);
    const kro_test::RunSpec spec = reader_spec(reader, {"l", "-slt", program}, out, home);
    kro_test::RunResult result = kro_test::run_program(spec);
    ::unlink(program.c_str());
    const long start = archive_start(result.out);
    if (result.exit_status == 0 && start > 0) {
        kro_test::write_file(out + "/STUB.BIN", bytes.substr(0, static_cast<size_t>(start)));
    }
    return result;
}

// A reader gets its input under a plain name with an extension (arj and
// arc add their own to a name without one); the extension is kept when
// it is a plain one.
std::string input_name(const std::string& path) {
    const std::string base = path.substr(path.find_last_of('/') + 1);
    const size_t dot = base.rfind('.');
    std::string extension = dot == std::string::npos ? "" : base.substr(dot + 1);
    const bool plain = !extension.empty() && extension.size() <= 3 &&
                       std::all_of(extension.begin(), extension.end(),
                                   [](unsigned char c) { return std::isalnum(c) != 0; });
    return "INPUT." + (plain ? extension : std::string("BIN"));
}

struct Pending {
    std::string path;  // a copy of the file, under input_name
    std::string chain; // the readers that brought it out
    int depth = 0;
};

} // namespace

const std::vector<std::string>& reader_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const Reader& reader : readers) {
            all.push_back(reader.name);
        }
        return all;
    }();
    return names;
}

Opinion second_opinion(const std::string& upload, const std::string& upload_name,
                       const std::vector<std::string>& names) {
    Opinion opinion;
    std::vector<const Reader*> installed;
    for (const std::string& name : names) {
        const Reader* reader = reader_named(name);
        if (reader == nullptr) {
            opinion.missing.push_back(name + " (no such reader)");
        } else if (::access(reader->program, X_OK) != 0) {
            opinion.missing.push_back(name);
        } else {
            installed.push_back(reader);
        }
    }
    kro_test::TempDir scratch("kro-opinion");
    int made = 0;
    auto place = [&](const std::string& bytes, const std::string& name) {
        const std::string dir = scratch / ("in" + std::to_string(++made));
        kro_test::make_directory(dir);
        const std::string path = dir + "/" + input_name(name);
        kro_test::write_file(path, bytes);
        return path;
    };
    std::deque<Pending> pending{{place(upload, upload_name), "", 0}};
    std::set<std::string> seen{upload};
    int runs = 0;
    while (!pending.empty() && runs < most_runs) {
        const Pending item = pending.front();
        pending.pop_front();
        for (const Reader* reader : installed) {
            const std::string out = scratch / ("out" + std::to_string(++runs));
            kro_test::make_directory(out);
            const kro_test::RunResult run =
                reader->words == nullptr ? stub_of(*reader, item.path, out, scratch.path())
                                         : run_reader(*reader, item.path, out, scratch.path());
            const std::string chain =
                item.chain.empty() ? reader->name : item.chain + " > " + reader->name;
            opinion.transcript += chain + " (exit " + std::to_string(run.exit_status) + "):";
            for (const std::string& file : files_below(out)) {
                const long size = kro_test::file_size(file);
                opinion.transcript +=
                    " " + file.substr(out.size() + 1) + " (" + std::to_string(size) + ")";
                if (size > largest_file) {
                    continue;
                }
                const std::string bytes = kro_test::read_file(file);
                if (bytes == kro_test::eicar()) {
                    opinion.found_by = chain;
                    opinion.transcript += " <- the test virus\n";
                    return opinion;
                }
                if (item.depth + 1 < deepest && bytes.size() >= 16 && seen.insert(bytes).second) {
                    pending.push_back({place(bytes, file), chain, item.depth + 1});
                }
            }
            opinion.transcript += "\n";
        }
    }
    return opinion;
}

} // namespace hostile
