/*
 * Builds LZH and ZOO archives in memory byte by byte, and alters ARJ archives that already exist.
 * The LZH and ZOO builders split a member's path, pack its data where the method asks for it, and
 * write the size and CRC-16 of the plain data beside the packed size. Both encoders emit literal
 * bytes alone, never matches; the adaptive one has to change its tree in step with the reader's.
 * The ARJ functions walk the archive with arj_blocks first, block 0 being the main header, and
 * give back a changed copy or the bytes to put in front.
 */
#include "tests/tools/archive_writers.h"

#include <algorithm>
#include <cstdint>

#include "tests/support/archive_bytes.h"

namespace tool_test {

namespace {

using kro_test::put16;
using kro_test::put32;
using kro_test::set16;

// Cuts at the last separator of either kind and drops it: "A\B/C.TXT" gives "A\B" and "C.TXT",
// "SUB/" gives "SUB" and an empty name. A name such as "/X" leaves the directory empty, as if it
// had none.
void split(const std::string& stored, std::string& directory, std::string& name) {
    size_t cut = stored.find_last_of("/\\");
    directory = cut == std::string::npos ? "" : stored.substr(0, cut);
    name = cut == std::string::npos ? stored : stored.substr(cut + 1);
}

std::string with_ff(const std::string& directory) {
    std::string out = directory;
    for (char& c : out) {
        if (c == '/' || c == '\\') {
            c = static_cast<char>(0xff);
        }
    }
    return out;
}

// The date fills the upper 16 bits and the time the lower; the year counts from 1980, so 46 is
// 2026.
constexpr uint32_t dos_stamp =
    (46u << 25) | (1u << 21) | (2u << 16) | (12u << 11); // 2026-01-02 12:00

std::string lzh_member(const StoredMember& member, int level) {
    std::string header;
    std::string directory;
    std::string name;
    split(member.name, directory, name);
    if (member.method == "-lhd-" && member.name.find('|') == std::string::npos) {
        // A directory entry is all directory, as the archivers store it.
        directory = member.name;
        name.clear();
    }
    unsigned crc = crc16(member.data);
    // A method other than these two keeps the data as it is, under whatever name the member gives.
    // The CRC and the original size come from the plain data in either case.
    std::string payload = member.method == "-lh5-"   ? lh5_stream(member.data)
                          : member.method == "-lh2-" ? lh2_stream(member.data)
                                                     : member.data;
    if (level == 0 || level == 1) {
        // Level 1 keeps the directory in an extended header: type 0x02,
        // the components separated by 0xFF, the size of the next (none).
        std::string chain;
        if (level == 1 && !directory.empty()) {
            chain += '\x02';
            chain += with_ff(directory);
            put16(chain, 0);
        }
        std::string base_name = level == 0 ? member.name : name;
        // At level 0 the path stands in the name field, so a directory is told by its trailing
        // separator: "SUB" with -lhd- is stored as "SUB\".
        if (level == 0 && name.empty() && !directory.empty()) {
            base_name = directory + "\\";
        }
        header += '\0'; // size, set below
        header += '\0'; // checksum, set below
        header += member.method;
        // This size takes in the extended headers: with directory "SUB" the chain is 1 + 3 + 2 = 6
        // bytes, so a payload of 10 is declared as 16. At level 0 the chain is empty and the
        // payload counts alone.
        put32(header, static_cast<uint32_t>(payload.size() + chain.size()));
        put32(header, static_cast<uint32_t>(member.data.size()));
        put32(header, dos_stamp);
        header += '\x20';
        header += static_cast<char>(level);
        header += static_cast<char>(base_name.size());
        header += base_name;
        put16(header, crc);
        if (level == 1) {
            header += 'U';
            put16(header, static_cast<unsigned>(chain.size()));
        }
        // The size leaves out its own byte and the checksum's, and so does the sum below. It has
        // to fit one byte, which allows a name of 233 bytes at level 0 and 230 at level 1.
        header[0] = static_cast<char>(header.size() - 2);
        unsigned sum = 0;
        for (size_t i = 2; i < header.size(); ++i) {
            sum += static_cast<unsigned char>(header[i]);
        }
        header[1] = static_cast<char>(sum & 0xff);
        return header + chain + payload;
    }
    // Level 2: the header's own CRC-16 first (set below), the name, the
    // directory, a comment that pads the header to the size asked for.
    header += '\0';
    header += '\0';
    header += member.method;
    // Unlike level 1, the extended headers are not counted here; they belong to the total header
    // size.
    put32(header, static_cast<uint32_t>(payload.size()));
    put32(header, static_cast<uint32_t>(member.data.size()));
    put32(header, 1767355200u); // 2026-01-02 12:00 UTC
    header += '\x20';
    header += '\x02';
    put16(header, crc);
    header += 'U';
    std::vector<std::string> parts;
    // Type 0 with two zero bytes that hold the place of the header's CRC. It has to stay the first
    // part, because crc_at is worked out from that.
    parts.push_back(std::string("\x00\x00\x00", 3));
    parts.push_back('\x01' + name);
    if (!directory.empty()) {
        parts.push_back('\x02' + with_ff(directory) + static_cast<char>(0xff));
    }
    auto chained_size = [&parts]() {
        // The fixed fields take 26 bytes, the first part's size included. Each part adds itself
        // and the two-byte size behind it: for "A.TXT" without a directory, 26 + 5 + 8 = 39.
        size_t size = 26;
        for (const std::string& part : parts) {
            size += part.size() + 2;
        }
        return size;
    };
    if (member.level2_header_size != 0) {
        const size_t plain = chained_size();
        // The padding part costs three bytes besides its spaces, its type and a size. From 39 to
        // 64 it gets 22 spaces: 39 + 3 + 22 = 64. A request below plain + 3 leaves the header as
        // it is.
        if (member.level2_header_size >= plain + 3) {
            parts.push_back('\x3f' + std::string(member.level2_header_size - plain - 3, ' '));
        }
    } else if ((chained_size() & 0xff) == 0) {
        parts.push_back("\x3f"); // a size with a zero low byte, which DOS archivers avoid
    }
    // A size stands in front of the part it describes and counts the two bytes behind that part
    // too, so the first is 3 + 2 = 5. The last part is followed by 0, which ends the chain.
    put16(header, static_cast<unsigned>(parts[0].size() + 2));
    const size_t crc_at = header.size() + 1;
    for (size_t i = 0; i < parts.size(); ++i) {
        header += parts[i];
        put16(header, i + 1 < parts.size() ? static_cast<unsigned>(parts[i + 1].size() + 2) : 0);
    }
    // The total size goes in before the CRC is taken, since the CRC covers it; the CRC's own field
    // is still zero at that point.
    set16(header, 0, static_cast<unsigned>(header.size()));
    set16(header, crc_at, crc16(header));
    return header + payload;
}

} // namespace

// Gives each byte a block of its own whose trees hold a single symbol. Such a symbol needs no code
// bits, so the tables alone carry the byte. A block is 52 bits: one byte of data makes 7 bytes,
// two make 13, and empty data makes an empty stream.
std::string lh5_stream(const std::string& data) {
    std::string out;
    unsigned pending = 0;
    int count = 0;
    // Bits go out highest first and fill each byte from the top; pending and count carry a
    // part-filled byte over to the next call.
    auto put = [&](unsigned value, int bits) {
        for (int bit = bits - 1; bit >= 0; --bit) {
            pending = (pending << 1) | ((value >> bit) & 1);
            if (++count == 8) {
                out += static_cast<char>(pending);
                pending = 0;
                count = 0;
            }
        }
    };
    for (char c : data) {
        put(1, 16);                            // one code in the block
        put(0, 5);                             // code-length tree: one symbol,
        put(0, 5);                             //   0
        put(0, 9);                             // literal tree: one symbol,
        put(static_cast<unsigned char>(c), 9); //   the byte
        put(0, 4);                             // distance tree: one symbol,
        put(0, 4);                             //   0
    }
    if (count != 0) {
        put(0, 8 - count);
    }
    return out;
}

namespace {

// The adaptive code tree of -lh2- over its 286 symbols (256 bytes, then
// match lengths), as the decoder keeps it: nodes in order of falling
// frequency, node 0 the root, a node's two children at child[n] (bit 0)
// and child[n] - 1 (bit 1), a leaf holding ~symbol; nodes of one frequency
// form a block whose leader (edge) is the first of them.
class DynamicTree {
  public:
    DynamicTree() {
        for (int i = 0; i < nodes; ++i) {
            stock_[i] = i;
        }
        // The leaves fill nodes 285 to 570 from the back: symbol 0 at 570, symbol 285 at 285. All
        // have frequency 1 and share block 1, so the free block numbers start at 2. Block 0 is
        // never handed out and marks the unused nodes behind 570.
        int j = symbols * 2 - 2;
        for (int i = 0; i < symbols; ++i, --j) {
            freq_[j] = 1;
            child_[j] = ~i;
            leaf_[i] = j;
            block_[j] = 1;
        }
        avail_ = 2;
        edge_[1] = symbols - 1;
        // Joins the nodes in pairs from the back, so each parent lands in front of its children:
        // 570 and 569 go under 284, and 2 and 1 under the root. Walking forwards also leaves edge_
        // at the first node of each block.
        for (int i = symbols * 2 - 2; j >= 0; i -= 2, --j) {
            freq_[j] = freq_[i] + freq_[i - 1];
            child_[j] = i;
            parent_[i] = parent_[i - 1] = j;
            block_[j] = freq_[j] == freq_[j + 1] ? block_[j + 1] : stock_[avail_++];
            edge_[block_[j]] = j;
        }
    }

    // The code of `symbol` from the root down, then the tree updated.
    std::vector<bool> code(int symbol) {
        // The path is read before any count changes, because the reader decodes the symbol with
        // the tree as it stood. It is collected from the leaf upwards and then reversed.
        std::vector<bool> bits;
        for (int node = leaf_[symbol]; node != 0; node = parent_[node]) {
            bits.push_back(node != child_[parent_[node]]);
        }
        std::reverse(bits.begin(), bits.end());
        // The walk below stops at the root, so the root is counted here. It starts at 286 and
        // gains one for each symbol; as the tree is never rebuilt, the data must stay under 32768
        // - 286 = 32482 bytes.
        ++freq_[0]; // far below the count (0x8000) where the tree is rebuilt
        for (int node = leaf_[symbol]; node != 0;) {
            node = increment(node);
        }
        return bits;
    }

  private:
    static constexpr int symbols = 286;
    static constexpr int nodes = 2 * (256 + 60 - 3 + 1);

    // Counts one more for `p` (swapped first with its block's leader) and
    // returns its parent.
    int increment(int p) {
        const int b = block_[p];
        const int q = edge_[b];
        // Only a block's first node can grow without breaking the falling order, so the two
        // subtrees trade places and the leader's node is counted. In a new tree, symbol 65 moves
        // from node 505 to 285, and symbol 285 goes to 505.
        if (q != p) {
            const int r = child_[p];
            const int s = child_[q];
            child_[p] = s;
            child_[q] = r;
            relink(r, q);
            relink(s, p);
            p = q;
            ++edge_[b];
            split_or_join(p);
        } else if (b == block_[p + 1]) {
            // The node already leads a block with others in it: the lead passes to the next node
            // and this one leaves.
            ++edge_[b];
            split_or_join(p);
        } else if (++freq_[p] == freq_[p - 1]) {
            // The node was alone in its block and has caught up with the one in front, so its
            // block number goes back to the stock. Otherwise it keeps the block.
            stock_[--avail_] = b;
            block_[p] = block_[p - 1];
        }
        return parent_[p];
    }

    // Points a moved subtree back at its new place. An inner child stands for the pair child and
    // child - 1; a negative one is a leaf, and ~child is its symbol.
    void relink(int child, int node) {
        if (child >= 0) {
            parent_[child] = parent_[child - 1] = node;
        } else {
            leaf_[~child] = node;
        }
    }

    void split_or_join(int p) {
        // Expects `p` to have left its old block already. Joining the block in front needs no new
        // edge, as `p` comes behind that block's leader.
        if (++freq_[p] == freq_[p - 1]) {
            block_[p] = block_[p - 1];
        } else {
            block_[p] = stock_[avail_++];
            edge_[block_[p]] = p;
        }
    }

    int freq_[nodes] = {};
    int child_[nodes] = {};
    int parent_[nodes] = {};
    int block_[nodes] = {};
    int edge_[nodes] = {};
    // Block numbers: those from avail_ on are free, taken with avail_++ and given back with
    // --avail_.
    int stock_[nodes] = {};
    int leaf_[symbols] = {};
    int avail_ = 0;
};

} // namespace

// One tree serves the whole stream, since each code depends on the bytes before it.
std::string lh2_stream(const std::string& data) {
    DynamicTree tree;
    std::string out;
    unsigned pending = 0;
    int count = 0;
    for (char c : data) {
        for (bool bit : tree.code(static_cast<unsigned char>(c))) {
            pending = (pending << 1) | (bit ? 1u : 0u);
            if (++count == 8) {
                out += static_cast<char>(pending);
                pending = 0;
                count = 0;
            }
        }
    }
    // Moves the leftover bits to the top of the last byte: 101 becomes 10100000.
    if (count != 0) {
        out += static_cast<char>(pending << (8 - count));
    }
    return out;
}

// CRC-16 with the reflected polynomial 0xA001, starting from 0 and taking the low bit first;
// "123456789" gives 0xBB3D and empty data gives 0.
unsigned crc16(const std::string& data) {
    unsigned crc = 0;
    for (char c : data) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xa001 : crc >> 1;
        }
    }
    return crc & 0xffff;
}

std::string lzh_archive(const std::vector<StoredMember>& members, int level) {
    std::string out;
    for (const StoredMember& member : members) {
        out += lzh_member(member, level);
    }
    // A zero where the next header's size would stand ends the archive; without members it is the
    // only byte.
    out += '\0';
    return out;
}

std::string zoo_archive(const std::vector<StoredMember>& members, const std::string& between) {
    constexpr uint32_t tag = 0xfdc4a7dcU;
    std::string out = "ZOO 2.10 Archive.\x1a";
    out.resize(20, '\0');
    const uint32_t first = static_cast<uint32_t>(34 + between.size());
    put32(out, tag);
    put32(out, first);
    // The negated offset lets a reader check the first: the two add up to 0 in 32 bits, as 34 and
    // 0xFFFFFFDE do.
    put32(out, static_cast<uint32_t>(0U - first));
    out += '\x02';
    out += '\x00';
    out += between;
    for (const StoredMember& member : members) {
        std::string directory;
        std::string name;
        split(member.name, directory, name);
        bool compressed = member.method == "-lh5-";
        std::string payload = compressed ? lh5_stream(member.data) : member.data;
        std::string variable;
        // Both lengths count the closing zero, and 0 means no directory: "SUB/A.TXT" gives 6 and
        // 4.
        variable += static_cast<char>(name.size() + 1);
        variable += static_cast<char>(directory.empty() ? 0 : directory.size() + 1);
        variable += name;
        variable += '\0';
        if (!directory.empty()) {
            variable += directory;
            variable += '\0';
        }
        put16(variable, 0);               // system id: Unix
        variable += std::string(3, '\0'); // attributes
        put16(variable, 0);               // version flag
        put16(variable, 0);               // version
        const size_t entry_size = 56 + variable.size();
        size_t at = out.size();
        std::string entry;
        char method = compressed ? '\x02' : '\x00'; // LZH or stored
        // Changes the method byte alone; the payload stays as packed above, so the two may
        // disagree.
        if (member.zoo_method >= 0) {
            method = static_cast<char>(member.zoo_method);
        }
        put32(entry, tag);
        entry += '\x02'; // type
        entry += method;
        // Offsets count from the archive's start. An entry at 34 with 21 variable bytes is 77
        // long, so its data starts at 111, and with 10 bytes of payload the next entry is at 121.
        put32(entry, static_cast<uint32_t>(at + entry_size + payload.size())); // next
        put32(entry, static_cast<uint32_t>(at + entry_size));                  // data
        put16(entry, (46u << 9) | (1u << 5) | 2u);                             // date
        put16(entry, 12u << 11);                                               // time
        put16(entry, crc16(member.data));
        put32(entry, static_cast<uint32_t>(member.data.size()));
        put32(entry, static_cast<uint32_t>(payload.size()));
        entry += '\x02'; // version needed
        entry += '\x00';
        entry += member.deleted ? '\x01' : '\x00';
        entry += '\x00';
        put32(entry, 0); // no comment
        put16(entry, 0);
        std::string short_name = name.substr(0, 12);
        short_name.resize(13, '\0');
        entry += short_name;
        put16(entry, static_cast<unsigned>(variable.size()));
        entry += '\x7f'; // no time zone
        put16(entry, 0); // directory entry CRC: set below
        entry += variable;
        // Taken last, over the fixed and variable parts together, while its own field at 54 is
        // still zero.
        set16(entry, 54, crc16(entry));
        out += entry;
        out += payload;
    }
    // The closing entry: next 0.
    std::string last;
    put32(last, tag);
    last += '\x02';
    last += '\x00';
    put32(last, 0);
    put32(last, 0);
    last.resize(56, '\0');
    out += last;
    return out;
}

// Walks a complete ARJ archive and notes where each block starts and how long it is, main header
// first. The end marker, a header size of 0, gets no block.
std::vector<ArjBlock> arj_blocks(const std::string& archive) {
    auto le16 = [&](size_t at) {
        return static_cast<size_t>(static_cast<unsigned char>(archive[at]) |
                                   static_cast<unsigned char>(archive[at + 1]) << 8);
    };
    std::vector<ArjBlock> blocks;
    size_t at = 0;
    while (at + 4 <= archive.size() && le16(at + 2) != 0) {
        const size_t start = at;
        const size_t size = le16(at + 2);
        const size_t basic = at + 4;
        size_t compressed = 0;
        for (int i = 3; i >= 0; --i) {
            compressed = compressed << 8 | static_cast<unsigned char>(archive[basic + 12 + i]);
        }
        // Past the basic header and its CRC comes the chain of extended headers, each a size, its
        // data and a CRC, until a size of 0. A 40-byte header at 0 without any ends at 4 + 40 + 4
        // + 2 = 50.
        at = basic + size + 4;
        for (size_t extended = le16(at); extended != 0; extended = le16(at)) {
            at += 2 + extended + 4;
        }
        at += 2;
        // No packed data follows the main header, so the value read from it is not a length to
        // skip.
        if (!blocks.empty()) {
            at += compressed;
        }
        blocks.push_back({start, at - start});
    }
    return blocks;
}

// Returns only the front, to be put before `archive`. Blocks 1 to `hidden` disappear behind it for
// a walk that accepts its header, so a block hidden + 1 must exist.
std::string arj_false_front(const std::string& archive, size_t hidden) {
    const std::vector<ArjBlock> blocks = arj_blocks(archive);
    std::string basic;
    basic += '\x1e';                // first header size
    basic += '\x0b';                // archiver version
    basic += '\x01';                // needed to extract
    basic += '\x02';                // host: Unix
    basic += '\x00';                // flags
    basic += '\x00';                // security version
    basic += '\x02';                // file type: main header
    basic += '\x00';                // reserved
    basic += std::string(22, '\0'); // dates, sizes, CRC, positions
    basic += std::string("FALSE.ARJ") + '\0' + '\0';
    std::string out = "MZ";
    out += '\x60';
    out += '\xea';
    put16(out, static_cast<unsigned>(basic.size()));
    out += basic;
    out += "BAD!"; // no CRC of anything
    // The extended header's size, its data and its own CRC cover the real
    // archive up to two zero bytes (the end of the chain) right in front of
    // the member that the walk then meets first: the last member hidden
    // must end in them.
    const size_t covered = blocks[hidden + 1].offset - 2;
    if (archive[covered] != '\0' || archive[covered + 1] != '\0') {
        return "";
    }
    // With the next member at 300, covered is 298 and the size 294: the data and a four-byte CRC
    // end at 298, and the zeros there close the chain.
    put16(out, static_cast<unsigned>(covered - 4));
    return out;
}

std::string arj_bad_header_crc(const std::string& archive, size_t index) {
    const ArjBlock block = arj_blocks(archive)[index];
    const size_t size = static_cast<unsigned char>(archive[block.offset + 2]) |
                        static_cast<unsigned char>(archive[block.offset + 3]) << 8;
    std::string out = archive;
    // The XOR changes the CRC's low byte whatever it was, and no offset moves.
    out[block.offset + 4 + size] = static_cast<char>(out[block.offset + 4 + size] ^ 0x55);
    return out;
}

std::string arj_with_file_type(const std::string& archive, size_t index, int type) {
    const ArjBlock block = arj_blocks(archive)[index];
    const size_t size = static_cast<unsigned char>(archive[block.offset + 2]) |
                        static_cast<unsigned char>(archive[block.offset + 3]) << 8;
    std::string out = archive;
    out[block.offset + 4 + 6] = static_cast<char>(type);
    // The CRC is taken from the changed copy, so the header still checks out with its new type.
    kro_test::set32(out, block.offset + 4 + size,
                    kro_test::crc32_of(out.substr(block.offset + 4, size)));
    return out;
}

std::string arj_with_extended_header(const std::string& archive, size_t index,
                                     const std::string& payload) {
    const ArjBlock block = arj_blocks(archive)[index];
    const size_t size = static_cast<unsigned char>(archive[block.offset + 2]) |
                        static_cast<unsigned char>(archive[block.offset + 3]) << 8;
    std::string extended;
    put16(extended, static_cast<unsigned>(payload.size()));
    extended += payload;
    put32(extended, kro_test::crc32_of(payload));
    std::string out = archive;
    // Goes right behind the basic header's CRC, ahead of any extended headers already there. The
    // payload must not be empty, as a size of 0 would end the chain. Later blocks move back by
    // payload + 6 bytes.
    out.insert(block.offset + 4 + size + 4, extended);
    return out;
}

} // namespace tool_test
