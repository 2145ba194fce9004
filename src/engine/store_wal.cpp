/*
 * Decides whether the log beside a database would be replayed into it although it belongs to
 * another, and draws the random identities that make this decidable. The check reads the database
 * header, then the log header, then walks the frames in file order, carrying one running checksum
 * through them all. A file that cannot be read or fails a header check ends it early with an empty
 * string, the same answer as for a matching log.
 */
#include "engine/store_wal.hpp"

#include <array>
#include <fstream>
#include <random>
#include <vector>

namespace hr {

namespace {

std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

// The WAL's running checksum over `bytes` (a multiple of 8), words in the byte order its magic
// number says.
void checksum(const unsigned char* bytes, std::size_t size, bool big_endian, std::uint32_t& s0,
              std::uint32_t& s1) {
    // Each sum feeds the other, so word order matters. s0 and s1 arrive holding the previous
    // result and wrap modulo 2^32, which lets calls be chained.
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const unsigned char* p = bytes + i;
        std::uint32_t x0 = be32(p), x1 = be32(p + 4);
        if (!big_endian) {
            x0 = __builtin_bswap32(x0);
            x1 = __builtin_bswap32(x1);
        }
        s0 += x0 + s1;
        s1 += x1 + s0;
    }
}

constexpr std::size_t kDbHeader = 100;
constexpr std::size_t kWalHeader = 32;
constexpr std::size_t kFrameHeader = 24;
constexpr std::size_t kIdentityAt = 60;  // user_version in the database header

}  // namespace

std::string foreign_wal(const std::filesystem::path& db_file) {
    std::array<unsigned char, kDbHeader> db{};
    {
        std::ifstream in(db_file, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(db.data()), kDbHeader)) return {};
    }
    static const char kMagic[] = "SQLite format 3";
    if (std::string(reinterpret_cast<const char*>(db.data()), 15) != kMagic) return {};
    const std::uint32_t identity = be32(db.data() + kIdentityAt);
    if (identity == 0) return {};
    // The size is a 16-bit big-endian field, so 65536 does not fit and is stored as 1; bytes 0x10
    // 0x00 give 4096.
    const std::uint32_t raw_page = std::uint32_t{db[16]} << 8 | db[17];
    const std::uint32_t page_size = raw_page == 1 ? 65536 : raw_page;

    std::ifstream wal(db_file.string() + "-wal", std::ios::binary);
    std::array<unsigned char, kWalHeader> head{};
    if (!wal.read(reinterpret_cast<char*>(head.data()), kWalHeader)) return {};
    const std::uint32_t magic = be32(head.data());
    if (magic != 0x377f0682 && magic != 0x377f0683) return {};  // SQLite ignores it
    const bool big_endian = (magic & 1) != 0;
    std::uint32_t s0 = 0, s1 = 0;
    // The last 8 header bytes hold the sum of the first 24. s0 and s1 are not reset afterwards,
    // because the first frame's checksum continues from them.
    checksum(head.data(), 24, big_endian, s0, s1);
    if (s0 != be32(head.data() + 24) || s1 != be32(head.data() + 28)) return {};
    const std::uint32_t wal_page = be32(head.data() + 8);
    const std::uint32_t salt1 = be32(head.data() + 16), salt2 = be32(head.data() + 20);

    // The frames SQLite would replay: valid ones (its salts, the running checksum) up to the last
    // that ends a transaction. Only page 1 matters here.
    std::vector<unsigned char> frame(kFrameHeader + wal_page);
    bool committed_any = false;
    bool page1_seen = false, page1_committed = false;
    std::uint32_t page1_identity = 0, committed_identity = 0;
    // The size bounds are tested before any read; a partial frame at the end of the file fails the
    // read and is dropped.
    while (wal_page >= 512 && wal_page <= 65536 &&
           wal.read(reinterpret_cast<char*>(frame.data()),
                    static_cast<std::streamsize>(frame.size()))) {
        const unsigned char* f = frame.data();
        if (be32(f + 8) != salt1 || be32(f + 12) != salt2) break;
        // Only the first 8 bytes of the frame header and the page are summed, not the salts or the
        // stored checksum.
        checksum(f, 8, big_endian, s0, s1);
        checksum(f + kFrameHeader, wal_page, big_endian, s0, s1);
        if (s0 != be32(f + 16) || s1 != be32(f + 20)) break;
        if (be32(f) == 1) {
            page1_seen = true;
            page1_identity = be32(f + kFrameHeader + kIdentityAt);
        }
        if (be32(f + 4) != 0) {  // a commit: the database's size in pages after it
            committed_any = true;
            // The identity counts only once a commit follows it: after page 1, page 5 with a
            // commit, page 1 again without one, the first page 1 decides. page1_seen stays set, so
            // later commits without a page 1 keep the last identity.
            page1_committed = page1_seen;
            committed_identity = page1_identity;
        }
    }
    if (!committed_any) return {};
    if (wal_page != page_size) {
        return "its pages are " + std::to_string(wal_page) + " bytes, the store's " +
               std::to_string(page_size);
    }
    if (page1_committed && committed_identity != identity) {
        return "it carries another store's identity (" + std::to_string(committed_identity) +
               ", the store's is " + std::to_string(identity) + ")";
    }
    return {};
}

std::int32_t new_store_identity() {
    // The range leaves out 0 and negatives, so the value reads back the same through the unsigned
    // be32.
    std::random_device device;
    std::uniform_int_distribution<std::int32_t> pick(1, 0x7fffffff);
    return pick(device);
}

}  // namespace hr
