// A fixture for tests of the layers below the driver: a translation whose
// input is opened on bytes compiled from a description, the trace and the
// scene text kept in strings, the budgets out of the way, and its walk
// this thread's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "walk/input.h"
#include "walk/trace.h"
#include "walk/translation.h"
#include "emit/scene_writer.h"
#include "output/sink.h"
#include "support/zem_text.h"

namespace zem_test {

class InputFixture : public ::testing::Test {
protected:
    void use(std::string_view description, std::uint16_t level = 0) {
        end_translation();
        bytes_ = zem_bytes(description);
        trace_.clear();
        scene_.clear();
        zem::Translation& translation = translation_.emplace();
        zem::open_input_bytes(translation, bytes_);
        zem::open_trace(translation, trace_sink_, &trace_);
        scene_sink_.open(&scene_, &translation.walk.scene_budget_left);
        writer_ = zem::make_scene_writer(zem::SceneForm::text, scene_sink_);
        translation.walk.scene = writer_.get();
        translation.walk.scene_budget_left = UINT64_MAX;
        translation.walk.trace_budget_left = UINT64_MAX;
        translation.walk.depth = level;
        translation.walk.trace_level = level;
        scope_.emplace(translation.walk);
    }
    std::string trace() {
        trace_sink_.flush();
        return trace_;
    }
    std::string scene() {
        scene_sink_.flush();
        return scene_;
    }
    void TearDown() override { end_translation(); }

private:
    // The trace's records show the input's bytes: closed while they last.
    void end_translation() {
        scope_.reset();
        trace_sink_.close();
        scene_sink_.close();
        writer_.reset();
        translation_.reset();
    }

    std::unique_ptr<zem::SceneWriter> writer_;
    std::vector<std::uint8_t> bytes_;
    std::string trace_;
    std::string scene_;
    zem::StringRecordSink trace_sink_;
    zem::StringSceneSink scene_sink_;
    std::optional<zem::Translation> translation_;
    std::optional<zem::WalkScope> scope_;
};

}  // namespace zem_test
