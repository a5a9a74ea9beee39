#pragma once
// The search of the work directory for archives nested in an upload, each
// tested and scanned in its turn, and the emptying of the work directory
// after every upload.

// How deep archives may nest inside an upload: the upload's own members lie
// one deep, the members of an archive among them two deep, and so on. An
// archive met deeper than this is not opened and the upload fails as not
// fully scanned. Real uploads nest a few levels; only an archive that
// holds itself, or one built to nest without end, reaches this.
constexpr int nested_depth_limit = 16;

// 0 when no archive inside the upload failed, 1 when one did.
int search_nested_archives();
// Empties the work directory, its state directory included.
void clean_work_dir();
