#include "tools/zip/zip_uncovered.h"

#include "tools/common/byte_source.h"

namespace tools {

ArchiveLayout archive_layout_of(const ZipLayout& layout) {
    ArchiveLayout shared;
    shared.kind = UploadKind::zip;
    shared.own_headers.push_back(layout.end.begin);
    for (const ZipPlace& place : layout.entries) {
        shared.own_headers.push_back(place.record.begin);
        shared.member_data.push_back(place.data);
        shared.covered.push_back(place.record);
    }
    shared.covered.push_back(layout.directory);
    shared.covered.push_back(layout.zip64_end);
    shared.covered.push_back(layout.end);
    return shared;
}

int account_for_zip(const std::string& host_path, ZipLayout& layout, std::string& why) {
    why.clear();
    if (read_zip_layout(host_path, layout) != 0) {
        why = "not a ZIP archive: no end record can be read";
        return -1;
    }
    if (!layout.doubt.empty()) {
        why = layout.doubt;
        return -1;
    }
    ArchiveFind find;
    if (find_unaccounted(host_path, archive_layout_of(layout), find) != 0) {
        why = "cannot be read";
        return -1;
    }
    if (find.kind != UploadKind::none) {
        why = unaccounted_reason(find);
        return -1;
    }
    return 0;
}

int keeps_the_stub(const std::string& archive, const std::string& made, std::string& why) {
    ZipLayout old_layout;
    ZipLayout new_layout;
    if (read_zip_layout(archive, old_layout) != 0) {
        why = "cannot be read";
        return -1;
    }
    if (account_for_zip(made, new_layout, why) != 0) {
        why = "the change would leave " + why;
        return -1;
    }
    const ByteRange stub = zip_stub(old_layout);
    ByteSource before;
    ByteSource after;
    if (zip_stub(new_layout) != stub || before.open(archive) != 0 || after.open(made) != 0 ||
        !before.same_bytes(stub.begin, after, stub.begin, stub.end - stub.begin)) {
        why = "the change would alter the stub in front of the archive";
        return -1;
    }
    return 0;
}

} // namespace tools
