#pragma once
// 0 when no archive inside the upload failed, 1 when one did.
int search_nested_archives();
// Empties the work directory.
void clean_work_dir();
