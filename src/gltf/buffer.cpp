#include "gltf/buffer.h"

#include <algorithm>
#include <cassert>
#include <new>

namespace zem::gltf {

std::byte* BlockBuffer::append(std::size_t size) {
    assert(size > 0);
    if (!blocks_.empty() && blocks_.back().capacity - blocks_.back().used >= size) {
        Block& last = blocks_.back();
        std::byte* piece = last.bytes.get() + last.used;
        last.used += size;
        length_ += size;
        return piece;
    }
    Block block;
    block.capacity = std::max(size, block_size);
    block.bytes.reset(static_cast<std::byte*>(std::malloc(block.capacity)));
    if (!block.bytes) throw std::bad_alloc();
    block.used = size;
    // May throw; then the new block is freed. Doubled, not grown by one, so
    // that a buffer of many blocks is not copied on each.
    if (blocks_.size() == blocks_.capacity()) blocks_.reserve(std::max<std::size_t>(8, 2 * blocks_.capacity()));
    // The slack of the block before is never used now: give it back to
    // the allocator, so that the buffer holds what it writes and little more.
    if (!blocks_.empty()) {
        Block& last = blocks_.back();
        if (last.used < last.capacity) {
            if (void* shrunk = std::realloc(last.bytes.get(), last.used)) {
                (void)last.bytes.release();
                last.bytes.reset(static_cast<std::byte*>(shrunk));
                last.capacity = last.used;
            }
        }
    }
    std::byte* piece = block.bytes.get();
    blocks_.push_back(std::move(block));
    length_ += size;
    return piece;
}

void BlockBuffer::give_back(std::size_t size) {
    assert(!blocks_.empty() && blocks_.back().used >= size);
    Block& last = blocks_.back();
    last.used -= size;
    length_ -= size;
    if (last.used == 0) blocks_.pop_back();
}

}  // namespace zem::gltf
