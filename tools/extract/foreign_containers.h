#pragma once
// Containers of formats outside the five the system opens, which a caller's
// readers here open all the same (7-Zip, bsdtar, unar, the compressors):
// gzip, bzip2, xz, zstd, lzma, lz4, lzip, compress; 7z, RAR, CAB, WIM, XAR,
// ACE, StuffIt, ALZ, EGG; tar, cpio, ar, rpm; ISO 9660 and UDF, squashfs,
// cramfs and disk images (VHD, VHDX, VMDK, QCOW, VDI, NTFS, HFS+, APFS,
// GPT); CHM, NSIS installers, MS compress (SZDD, KWAJ), PPMd, WARC. None of
// our extractors opens them, and ClamAV opens some of them only, never an
// LZH behind a stub or a ZOO or ARC inside: a file holding one holds bytes
// nobody looked at. Documents (PDF, OLE2 Office files, pictures) are not
// containers here.
//
// Each is found where its readers look for it: 7-Zip looks for 7z, RAR,
// CAB, WIM, xz, bzip2, gzip, zstd, tar and NSIS anywhere in a file (behind
// a program, behind any bytes at all); the rest are read at the start of a
// file (or at their format's fixed place from it: tar's magic at 257,
// ISO 9660's at 32769). Each is checked beyond its magic bytes as far as
// its header allows (7z's start header CRC, xz's stream flags CRC, tar's
// header checksum...), so that the bytes of an ordinary file do not pass
// for one.

#include <cstddef>
#include <string_view>

namespace tools {

// The format of the container that starts at the start of `bytes` (the
// file from there on: at least 64 KiB + 128 of it, or to its end), or
// nullptr. With `at_file_start` the bytes are the file's own start, where
// the formats read only there are looked for too.
const char* foreign_container_at(std::string_view bytes, bool at_file_start);

// A cheap first test at every offset: false when no container read
// anywhere in a file can start at `p` (`n` bytes from it in hand).
bool may_start_foreign_container(const unsigned char* p, size_t n);

} // namespace tools
