// The tools beside the program that its pictures depend on.
#include <gtest/gtest.h>

#include <string>

#include "support/cli.h"

namespace {

// tools/pictures leaves a picture untouched when the new one holds the same
// pixels: tools/same_pixels.py tells, whatever the bytes of the files.
TEST(Tools, SamePixelsLooksPastTheBytes) {
    zem_test::TempDir dir;
    const std::string docs = std::string(ZEM_SOURCE_DIR) + "/docs/";
    const std::string tool = std::string(ZEM_SOURCE_DIR) + "/tools/same_pixels.py";
    // The scene's picture with its image data compressed anew: other bytes, the same pixels.
    const zem_test::CliRun recode = zem_test::run_in(
        dir,
        "python3 -c \"import struct, zlib, sys\n"
        "d = open(sys.argv[1], 'rb').read(); at = 8; out = bytearray(d[:8]); parts = []\n"
        "while at < len(d):\n"
        "    n, k = struct.unpack('>I4s', d[at:at + 8]); parts.append((k, d[at + 8:at + 8 + n])); at += 12 + n\n"
        "raw = zlib.compress(zlib.decompress(b''.join(b for k, b in parts if k == b'IDAT')), 1)\n"
        "for k, b in parts:\n"
        "    if k == b'IDAT':\n"
        "        if raw is None: continue\n"
        "        b, raw = raw, None\n"
        "    out += struct.pack('>I', len(b)) + k + b + struct.pack('>I', zlib.crc32(k + b))\n"
        "open('recoded.png', 'wb').write(out)\" " +
            docs + "scene.png && cmp -s recoded.png " + docs + "scene.png; echo $?");
    ASSERT_EQ(recode.status, 0) << recode.err;
    ASSERT_EQ(recode.out, "1\n") << "the recoded picture has the same bytes";
    dir.write("text.png", {'h', 'i'});
    const struct {
        std::string a, b;
        int status;
    } cases[] = {
        {"recoded.png", docs + "scene.png", 0},           {docs + "scene.png", docs + "shapes.png", 1},
        {docs + "scene.png", docs + "scene-gltf.png", 1}, {"text.png", docs + "scene.png", 1},
        {"missing.png", docs + "scene.png", 1},
    };
    for (const auto& c : cases) {
        const zem_test::CliRun run = zem_test::run_in(dir, tool + " " + c.a + " " + c.b);
        EXPECT_EQ(run.status, c.status) << c.a << " " << c.b << "\n" << run.err;
    }
}

}  // namespace
