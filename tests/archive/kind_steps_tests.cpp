#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "archive/kind_steps.h"
#include "archive/tool_commands.h"
#include "archive/upload_kinds.h"
#include "host/child_runner.h"

namespace {

using Lines = std::vector<std::string>;

// The values each step hands the table, fixed so that a line reads as the
// tool gets it.
constexpr char upload[] = "C:\\UP\\FILE";
constexpr char work[] = "C:\\WORK";
constexpr char comment_file[] = "C:\\GFILES\\KRO-SCAN.CMT";
constexpr char ad_list[] = "C:\\GFILES\\KRO-SCAN.ADS";

// The lines of the given rows in order; a row with nothing to run adds none.
Lines lines_of(std::initializer_list<ToolRow> rows, const ToolArguments& values) {
    Lines lines;
    for (ToolRow row : rows) {
        if (row == ToolRow::none) {
            continue;
        }
        char line[command_copy_size] = {};
        if (build_command(line, sizeof line, row, values) < 0) {
            lines.push_back("(no line for row " + std::to_string(static_cast<int>(row)) + ")");
        } else {
            lines.push_back(line);
        }
    }
    return lines;
}

const char* plan_name(ScanPlan plan) {
    switch (plan) {
    case ScanPlan::none:
        return "none";
    case ScanPlan::skipped:
        return "skipped";
    case ScanPlan::in_place:
        return "in_place";
    case ScanPlan::extracted:
        return "extracted";
    }
    return "?";
}

// What each step runs for one kind, as the tools get it.
struct KindCase {
    const char* name;
    UploadKind kind;
    Lines test;    // integrity test
    ScanPlan scan; // how the virus scan treats the kind
    Lines scan_lines;
    bool nested; // an archive the nested search opens
    Lines comment;
    Lines ads; // the listing of the ads, then their deletion
};

std::ostream& operator<<(std::ostream& out, const KindCase& c) {
    return out << c.name;
}

// Each kind's row of the step table read as the command lines its steps
// run: a wrong row fails the case of its kind, with the line it would run.
class KindLines : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindLines, EachStepRunsTheLinesOfTheKindsOwnTools) {
    const KindCase& c = GetParam();
    const KindSteps& steps = steps_for(c.kind);
    EXPECT_EQ(lines_of({steps.test}, {.upload_path = upload}), c.test) << "integrity test";
    EXPECT_STREQ(plan_name(steps.scan), plan_name(c.scan)) << "virus scan";
    EXPECT_EQ(lines_of({steps.extract, steps.scan_row}, {.upload_path = upload, .work_dir = work}),
              c.scan_lines)
        << "virus scan";
    EXPECT_EQ(steps.nested, c.nested) << "nested search";
    EXPECT_EQ(lines_of({steps.comment}, {.upload_path = upload, .data_file = comment_file}),
              c.comment)
        << "comment stamping";
    EXPECT_EQ(lines_of({steps.listing, steps.removal},
                       {.upload_path = upload, .work_dir = work, .data_file = ad_list}),
              c.ads)
        << "ad removal";
}

const KindCase kind_cases[] = {
    {.name = "arj",
     .kind = UploadKind::arj,
     .test = {"ARJ T C:\\UP\\FILE"},
     .scan = ScanPlan::extracted,
     .scan_lines = {"ARJ e -y C:\\UP\\FILE C:\\WORK\\",
                    "SCAN /NOMEM /NOPAUSE /NOBREAK C:\\WORK\\*.*"},
     .nested = true,
     .comment = {"ARJ C -zC:\\GFILES\\KRO-SCAN.CMT C:\\UP\\FILE"},
     .ads = {"ARJ l C:\\UP\\FILE !C:\\GFILES\\KRO-SCAN.ADS >C:\\WORK\\KR-TEMP.LST",
             "ARJ d C:\\UP\\FILE !C:\\GFILES\\KRO-SCAN.ADS"}},
    {.name = "zip",
     .kind = UploadKind::zip,
     .test = {"PKUNZIP -t C:\\UP\\FILE"},
     .scan = ScanPlan::extracted,
     .scan_lines = {"PKUNZIP -o C:\\UP\\FILE C:\\WORK\\",
                    "SCAN /NOMEM /NOPAUSE /NOBREAK C:\\WORK\\*.*"},
     .nested = true,
     .comment = {"PKZIP -kz C:\\UP\\FILE < C:\\GFILES\\KRO-SCAN.CMT"},
     .ads = {"PKZIP -vb C:\\UP\\FILE @C:\\GFILES\\KRO-SCAN.ADS >C:\\WORK\\KR-TEMP.LST",
             "PKZIP -kd C:\\UP\\FILE @C:\\GFILES\\KRO-SCAN.ADS"}},
    // LHA writes no listing of what it deletes, and takes no comment.
    {.name = "lzh",
     .kind = UploadKind::lzh,
     .test = {"LHA t C:\\UP\\FILE"},
     .scan = ScanPlan::extracted,
     .scan_lines = {"LHA e C:\\UP\\FILE C:\\WORK\\", "SCAN /NOMEM /NOPAUSE /NOBREAK C:\\WORK\\*.*"},
     .nested = true,
     .comment = {},
     .ads = {"LHA d C:\\UP\\FILE <C:\\GFILES\\KRO-SCAN.ADS"}},
    {.name = "zoo",
     .kind = UploadKind::zoo,
     .test = {"ZOO -test C:\\UP\\FILE"},
     .scan = ScanPlan::extracted,
     .scan_lines = {"ZOO -e C:\\UP\\FILE C:\\WORK\\",
                    "SCAN /NOMEM /NOPAUSE /NOBREAK C:\\WORK\\*.*"},
     .nested = true,
     .comment = {},
     .ads = {}},
    // No archiver tests or extracts an ARC; only LHA's deletion is run on it.
    {.name = "arc",
     .kind = UploadKind::arc,
     .test = {},
     .scan = ScanPlan::none,
     .scan_lines = {},
     .nested = false,
     .comment = {},
     .ads = {"LHA d C:\\UP\\FILE <C:\\GFILES\\KRO-SCAN.ADS"}},
    {.name = "exe",
     .kind = UploadKind::exe,
     .test = {},
     .scan = ScanPlan::in_place,
     .scan_lines = {"SCAN /NOMEM /NOPAUSE /NOBREAK C:\\UP\\FILE"},
     .nested = false,
     .comment = {},
     .ads = {}},
    {.name = "com",
     .kind = UploadKind::com,
     .test = {},
     .scan = ScanPlan::in_place,
     .scan_lines = {"SCAN /NOMEM /NOPAUSE /NOBREAK C:\\UP\\FILE"},
     .nested = false,
     .comment = {},
     .ads = {}},
    {.name = "gif",
     .kind = UploadKind::gif,
     .test = {},
     .scan = ScanPlan::skipped,
     .scan_lines = {},
     .nested = false,
     .comment = {},
     .ads = {}},
    {.name = "other",
     .kind = UploadKind::other,
     .test = {},
     .scan = ScanPlan::skipped,
     .scan_lines = {},
     .nested = false,
     .comment = {},
     .ads = {}},
    // Before any upload is classified, and a value that is no single kind:
    // the row of "other".
    {.name = "none",
     .kind = UploadKind::none,
     .test = {},
     .scan = ScanPlan::skipped,
     .scan_lines = {},
     .nested = false,
     .comment = {},
     .ads = {}},
    {.name = "arj_and_zip",
     .kind = static_cast<UploadKind>(static_cast<uint16_t>(UploadKind::arj) |
                                     static_cast<uint16_t>(UploadKind::zip)),
     .test = {},
     .scan = ScanPlan::skipped,
     .scan_lines = {},
     .nested = false,
     .comment = {},
     .ads = {}},
};

INSTANTIATE_TEST_SUITE_P(Kinds, KindLines, ::testing::ValuesIn(kind_cases),
                         [](const testing::TestParamInfo<KindCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
