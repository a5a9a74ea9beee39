#pragma once
// The fixed screens of a run.

void show_banner();
void show_usage();
void show_not_found(int index);
void show_closing();
