// Packs rendered PNG icons into the Windows (.ico) and macOS (.icns) icon
// files. Both formats hold PNG data as it is, so no image is decoded here.
// Usage: icon_bundles OUT.ico OUT.icns SIZE=PNG...
// (.ico takes the sizes up to 256, .icns 128, 256 and 512.)

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A failed open needs no check of its own: writing to a stream that did not open leaves it failed,
// so the test after the write catches both cases.
void writeFile(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Low byte first, as .ico wants; bits above the lower 16 are dropped. le32 builds on this, so
// 0x12345678 comes out as 78 56 34 12.
void le16(Bytes& b, std::uint32_t v) {
    b.push_back(v & 0xff);
    b.push_back((v >> 8) & 0xff);
}
void le32(Bytes& b, std::uint32_t v) {
    le16(b, v & 0xffff);
    le16(b, v >> 16);
}
// High byte first, as .icns wants: 0x12345678 comes out as 12 34 56 78.
void be32(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back((v >> shift) & 0xff);
}

Bytes ico(const std::map<int, Bytes>& pngs) {
    // Filtered before anything is written, because both the count and the first offset depend on
    // how many images remain. The pointers refer into pngs, which outlives them.
    std::vector<std::pair<int, const Bytes*>> images;
    for (const auto& [size, png] : pngs)
        if (size <= 256) images.emplace_back(size, &png);
    Bytes out;
    le16(out, 0);
    le16(out, 1);  // icon
    le16(out, static_cast<std::uint32_t>(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image. With two PNGs of
    // 100 and 300 bytes, the offsets are 38 and 138.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (const auto& [size, png] : images) {
        out.push_back(size == 256 ? 0 : size);  // 0 stands for 256
        out.push_back(size == 256 ? 0 : size);
        out.push_back(0);
        out.push_back(0);
        le16(out, 1);   // planes
        le16(out, 32);  // bits per pixel
        le32(out, static_cast<std::uint32_t>(png->size()));
        le32(out, offset);
        offset += static_cast<std::uint32_t>(png->size());
    }
    // Must run in the same order as the entries above, or their offsets would point at the wrong
    // image.
    for (const auto& [size, png] : images) out.insert(out.end(), png->begin(), png->end());
    return out;
}

Bytes icns(const std::map<int, Bytes>& pngs) {
    static const std::map<int, const char*> kTypes = {{128, "ic07"}, {256, "ic08"}, {512, "ic09"}};
    Bytes body;
    for (const auto& [size, type] : kTypes) {
        auto png = pngs.find(size);
        if (png == pngs.end()) continue;
        // type + 4 stops before the string's terminating null.
        body.insert(body.end(), type, type + 4);
        // The length counts the 8 bytes of type and length too, so a 1000-byte PNG gives 1008.
        be32(body, static_cast<std::uint32_t>(png->second.size() + 8));
        body.insert(body.end(), png->second.begin(), png->second.end());
    }
    Bytes out{'i', 'c', 'n', 's'};
    be32(out, static_cast<std::uint32_t>(body.size() + 8));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: icon_bundles OUT.ico OUT.icns SIZE=PNG...\n");
        return 2;
    }
    try {
        std::map<int, Bytes> pngs;
        for (int i = 3; i < argc; ++i) {
            const std::string arg = argv[i];
            const auto eq = arg.find('=');
            if (eq == std::string::npos) throw std::runtime_error("expected SIZE=PNG, got " + arg);
            // A repeated size replaces the earlier image. std::stoi throws if no number leads the
            // argument, which the handler below reports.
            pngs[std::stoi(arg.substr(0, eq))] = readFile(arg.substr(eq + 1));
        }
        // Every input has been read by now, so an unreadable PNG leaves both outputs untouched.
        writeFile(argv[1], ico(pngs));
        writeFile(argv[2], icns(pngs));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "icon_bundles: %s\n", e.what());
        return 1;
    }
    return 0;
}
