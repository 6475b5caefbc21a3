// A fixture for tests of the layers below the driver: the input opened on
// bytes compiled from a description, the trace and the scene text kept in
// strings, the output budget out of the way.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "walk/input.h"
#include "walk/trace.h"
#include "output/sink.h"
#include "support/zem_text.h"

namespace zem_test {

class InputFixture : public ::testing::Test {
protected:
    void use(std::string_view description, std::uint16_t level = 0) {
        bytes_ = zem_bytes(description);
        trace_.clear();
        scene_.clear();
        zem::open_input_bytes(bytes_);
        zem::open_trace(&trace_);
        zem::open_sink(zem::scene_sink, &scene_, &zem::output_budget_left);
        zem::output_budget_left = UINT64_MAX;
        zem::trace_level = level;
    }
    std::string trace() {
        zem::flush_sink(zem::trace_sink);
        return trace_;
    }
    std::string scene() {
        zem::flush_sink(zem::scene_sink);
        return scene_;
    }
    void TearDown() override {
        zem::close_trace();
        zem::close_sink(zem::scene_sink);
        zem::close_input();
        zem::trace_level = 0;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::string trace_;
    std::string scene_;
};

}  // namespace zem_test
