// The bytes of a .glb's binary chunk while a scene is built: held once, in
// blocks that are never moved, so that growing the buffer never copies it
// and never holds it twice. Written out, the blocks' used bytes in order
// are the chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

namespace zem::gltf {

class BlockBuffer {
public:
    // Small pieces share blocks of this size; a larger one gets a block of
    // its own, of its exact size.
    static constexpr std::size_t block_size = std::size_t{1} << 20;

    // Appends `size` bytes (at least 1), not yet written, at the end of the
    // buffer and returns them; their offset in the buffer is length() before
    // the call. The pointer is good until the next append(): a block that
    // the next piece does not fit in is shrunk to the bytes it holds, and
    // may move. Throws std::bad_alloc, leaving the buffer as it was.
    std::byte* append(std::size_t size);
    // Takes back the `size` bytes of the last append() (so that a piece that
    // turned out wrong leaves the buffer as it was).
    void give_back(std::size_t size);

    std::uint64_t length() const { return length_; }

    // Calls write(span) with the buffer's bytes in order, one span per block
    // in use.
    template <class Write>
    void for_each_block(Write&& write) const {
        for (const Block& block : blocks_) {
            if (block.used > 0) write(std::span<const std::byte>(block.bytes.get(), block.used));
        }
    }

private:
    struct Free {
        void operator()(std::byte* bytes) const { std::free(bytes); }
    };
    struct Block {
        std::unique_ptr<std::byte, Free> bytes;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };

    std::vector<Block> blocks_;
    std::uint64_t length_ = 0;
};

}  // namespace zem::gltf
