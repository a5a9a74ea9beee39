#pragma once
// The one member-by-member extraction that the ARJ, LHA and ZOO adapters
// share. The adapter reads the archive itself and plans its members; the
// driver then, for each member in turn: stops at the time limit, gives the
// member an empty slot directory of its own inside a staging directory,
// lets the adapter's step write the member there, measures what it wrote,
// takes that from the upload's budget, checks that the member came out
// whole (the step's tool answered 0, one file of the planned size, the
// planned CRC where the adapter knows one) and moves what came out into
// the target under a plain name.
//
// The extraction of an archive from outside the target (an upload, not a
// nested archive) starts the upload's state afresh: what an earlier upload
// left in the target's state directory goes first.
//
// An uncertified note is opened in the target before the first member
// and withdrawn only when every planned member came out whole and nothing
// else cast a doubt: a member left out for any reason (time, budget, a
// tool's failure, a short or long file, damage the walk met, a listing of
// the archiver's that disagrees) keeps the note, so that SCAN fails the
// scan as uncertified instead of passing what happened to come out. So
// does a member that is itself an ARC archive, which neither the nested
// search nor ClamAV opens.
//
// An adapter that knows from its own walk where the archive's members and
// structures lie has the whole archive looked at after the members
// (uncovered_bytes.h): an archive found anywhere but at its own headers or
// inside a member's data keeps the note, and the bytes outside the members
// and structures go into the target as a file of their own.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/common/tool_runner.h"
#include "tools/extract/uncovered_bytes.h"

namespace tools {

struct PlannedMember {
    std::string name;            // stored name; the file in the target is named after it
    unsigned long long size = 0; // what the headers say it holds once extracted
    // A check of the extracted bytes (CRC-16 of LZH, CRC-32 of ARJ): the
    // kind and the value; none when the adapter knows no such value.
    enum class Check { none, crc16, crc32 } check = Check::none;
    uint32_t crc = 0;
};

struct ExtractionPlan {
    std::string archive; // host paths
    std::string target;
    std::vector<PlannedMember> members; // the files to write, in archive order
    // Doubts the adapter found before extracting (damage after the members
    // planned, a listing that disagrees): each keeps the note.
    std::vector<std::string> doubts;
    // Whether `layout` tells every byte the planned members and the
    // archive's own structures take up; when it does, the archive's other
    // bytes, and every archive found in it, are accounted for after the
    // members.
    bool accounted = false;
    ArchiveLayout layout;
};

// Writes planned member `index` into the empty directory `slot`, under any
// name, with the tool started through run_tool with `io` (its size cap set
// from the budget; the step may add descriptors). Returns the tool's run.
using MemberStep = std::function<ToolRun(size_t index, const std::string& slot, const ToolIo& io)>;

// Why a header walk stopped after reading `read` members of its `what`
// ("ARJ headers", "ZOO directory"): damage, or more members than an upload
// may extract.
std::string walk_stopped(const std::string& what, size_t read, bool too_many);

// Extracts the plan member by member. Returns 0 when every member came out
// whole and the note was withdrawn, otherwise the first failing tool's code
// or archiver_failed (the note then stays, with its reasons).
int extract_member_by_member(const ExtractionPlan& plan, const MemberStep& step);

} // namespace tools
