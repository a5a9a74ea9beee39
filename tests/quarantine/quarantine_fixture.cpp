/*
 * Builds a small board on disk and fills its quarantine. Directories are made from the outside in,
 * the home before its quarantine. Records get fixed values apart from id, name and size, and the
 * tests compare output with these values as text.
 */
#include "tests/quarantine/quarantine_fixture.h"

namespace quarantine_test {

QuarantineBoard::QuarantineBoard() {
    kro_test::make_directory(home());
    kro_test::write_file(home() + "/KRO-SCAN.EXE", "program");
    kro_test::make_directory(quarantine());
    kro_test::make_directory(dir_ / "dloads");
    kro_test::make_directory(uploads());
}

protocol::QuarantineRecord QuarantineBoard::record_for(const std::string& id,
                                                       const std::string& name,
                                                       unsigned long long size) const {
    protocol::QuarantineRecord record;
    record.file = id;
    // The same time for every id, even one that carries another time in its name.
    record.when = "2026-12-24 16:49:21 +0000";
    record.node = 1;
    record.alias = "KRO CALLER";
    record.user = 2;
    record.name = name;
    record.size = size;
    record.from = uploads();
    record.board = protocol::board_wwiv5;
    record.area = "Sysop";
    record.why = "virus scan 1";
    record.viruses = {"Win.Test.EICAR_HDB-1"};
    return record;
}

void QuarantineBoard::hold(const std::string& id, const std::string& bytes,
                           const protocol::QuarantineRecord& record) const {
    kro_test::write_file(quarantine() + "/" + id, bytes, 0600);
    // An empty file field is the sign for an upload without a record.
    if (!record.file.empty()) {
        kro_test::write_file(quarantine() + "/" + protocol::record_name_for(id),
                             protocol::write_quarantine_record(record), 0600);
    }
}

void QuarantineBoard::hold(const std::string& id, const std::string& name,
                           const std::string& bytes) const {
    // Takes the size from the bytes, so record and upload agree.
    hold(id, bytes, record_for(id, name, bytes.size()));
}

} // namespace quarantine_test
