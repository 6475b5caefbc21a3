// Runs the fuzz target over files instead of under libFuzzer: each argument
// is a file, or a directory whose files are all run. For replaying findings
// with any compiler and for measuring what a corpus covers.
//
// Each input then also goes through the program as a user runs it, from a
// file in a scratch folder: its scene text to a file of its own (-o), the
// same from standard input as a pipe, and in a batch of two (--out-dir);
// each must end as the run in memory ends, with the same scene text; and
// into glTF to a file of its own, with the same bytes as in memory.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "driver/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "replay: %s\n", what);
    std::abort();
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// zem_rd with these arguments, in the process; standard error and output
// go to /dev/null meanwhile, and standard input is `input`, if given.
int run_quietly(std::vector<std::string> args, int input = -1) {
    std::fflush(nullptr);
    const int saved[3] = {dup(STDIN_FILENO), dup(STDOUT_FILENO), dup(STDERR_FILENO)};
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (input >= 0) dup2(input, STDIN_FILENO);
    close(null);
    args.insert(args.begin(), "zem_rd");
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    const int status = zem::run_zem_rd(static_cast<int>(argv.size()), argv.data());
    for (int stream = 0; stream < 3; ++stream) {
        dup2(saved[stream], stream);
        close(saved[stream]);
    }
    return status;
}

// The input's runs through files, pipes and a batch, against the run in
// memory.
void replay_through_files(const std::vector<char>& bytes, const std::filesystem::path& scratch) {
    const std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
    const zem::TranslationResult memory = zem::translate_bytes(input);
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    write_bytes(scratch / "in.zem", bytes);
    write_bytes(scratch / "again.ZEM", bytes);
    const std::string folder = scratch.string();

    zem::TranslationSettings untraced;
    untraced.trace = false;
    const zem::TranslationResult no_log = zem::translate_bytes(input, untraced);
    const int one = run_quietly({"--no-log", "-o", folder + "/one.pov", folder + "/in.zem"});
    require(one == no_log.status, "the run to a file ends otherwise than in memory");
    // Whole unless the run failed: a file with damage inside (status 2) too.
    require(std::filesystem::exists(scratch / "one.pov") == (one != 1), "the scene file is there only when whole");
    if (one != 1) require(read_text(scratch / "one.pov") == no_log.scene, "the scene file differs");

    int pipe_ends[2];
    require(pipe(pipe_ends) == 0, "no pipe");
    std::thread feeder([&bytes, end = pipe_ends[1]] {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t put = write(end, bytes.data() + at, bytes.size() - at);
            if (put <= 0) break;  // the reader read as far as the header allows
            at += static_cast<std::size_t>(put);
        }
        close(end);
    });
    const int streamed =
        run_quietly({"--log=" + folder + "/stream.log", "-o", folder + "/stream.pov", "-"}, pipe_ends[0]);
    close(pipe_ends[0]);
    feeder.join();
    require(streamed == memory.status, "the run from a pipe ends otherwise than in memory");
    if (streamed != 1) {
        require(read_text(scratch / "stream.pov") == memory.scene, "the scene from a pipe differs");
        require(read_text(scratch / "stream.log") == memory.trace, "the trace from a pipe differs");
    }

    // Into glTF, at a coarse tolerance: the file is written unless the run
    // failed, and holds what the run in memory made.
    zem::TranslationSettings gltf = untraced;
    gltf.target = zem::SceneTarget::gltf;
    gltf.tolerance = 0.05;
    const zem::TranslationResult meshes = zem::translate_bytes(input, gltf);
    const int meshed =
        run_quietly({"--no-log", "--target=gltf", "--tolerance=0.05", "-o", folder + "/one.glb", folder + "/in.zem"});
    require(meshed == meshes.status, "the run into glTF ends otherwise than in memory");
    require(std::filesystem::exists(scratch / "one.glb") == (meshed != 1), "the .glb is there unless the run failed");
    if (meshed != 1) require(read_text(scratch / "one.glb") == meshes.scene, "the .glb differs");
    // Into OBJ (its MTL beside it) and STL the same way.
    for (const char* target : {"obj", "stl"}) {
        zem::TranslationSettings settings = gltf;
        settings.target = std::string_view(target) == "obj" ? zem::SceneTarget::obj : zem::SceneTarget::stl;
        const zem::TranslationResult made = zem::translate_bytes(input, settings);
        const std::string name = std::string("scene.") + target;
        const int status = run_quietly({"--no-log", std::string("--target=") + target, "--tolerance=0.05", "-o",
                                        folder + "/" + name, folder + "/in.zem"});
        require(status == made.status, "the run into OBJ or STL ends otherwise than in memory");
        require(std::filesystem::exists(scratch / name) == (status != 1), "the file is there unless the run failed");
        if (status == 1) continue;
        require(read_text(scratch / name) == made.scene, "the .obj or .stl differs");
        if (settings.target == zem::SceneTarget::obj)
            require(read_text(scratch / "scene.mtl") == made.mtl, "the .mtl differs");
    }

    const int batch = run_quietly({"--out-dir=" + folder + "/all", folder + "/in.zem", folder + "/again.ZEM"});
    require(batch == memory.status, "the batch ends otherwise than one run");
    for (const char* name : {"in", "again"}) {
        const std::filesystem::path scene = scratch / "all" / (std::string(name) + ".pov");
        require(std::filesystem::exists(scene) == (memory.status != 1),
                "a batch's scene file is there only when whole");
        if (memory.status != 1) require(read_text(scene) == memory.scene, "a batch's scene file differs");
    }
}

void replay(const std::filesystem::path& path, const std::filesystem::path& scratch) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    replay_through_files(bytes, scratch);
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);  // as the program's own main does
    std::string scratch_name = (std::filesystem::temp_directory_path() / "zem_replay.XXXXXX").string();
    if (mkdtemp(scratch_name.data()) == nullptr) {
        std::perror("replay: no scratch folder");
        return 1;
    }
    const std::filesystem::path scratch = std::filesystem::path(scratch_name) / "run";
    std::size_t runs = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
                if (!entry.is_regular_file()) continue;
                replay(entry.path(), scratch);
                ++runs;
            }
        } else {
            replay(argv[i], scratch);
            ++runs;
        }
    }
    std::filesystem::remove_all(scratch_name);
    std::printf("%zu inputs replayed\n", runs);
    return 0;
}
