// What reaching and rewriting frames costs as the animation grows: one step
// back (a decode of the chain from frame 1) and the rewrite of a frame in
// the middle (two decodes, the tail out and back, a third decode), and a
// save as the FLIC panel makes it (a decode to the last frame, the ring
// frame, the copy out beside the target and the rename, the decode back to
// the current frame), on 100 and 2000 frames. One frame's decode is the
// reference the others are read against.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "shell/shell.h"
#include "browser/user_files.h"
#include "store/files_panel.h"
#include "store/navigation.h"
#include "store/store.h"

namespace {

std::string bench_dir;   // the benchmark's own work folder
int built_frames = 0;    // frames in the work file now

void setup_once() {
    if (!bench_dir.empty()) return;
    char pattern[] = "/tmp/celorama-navbench-XXXXXX";
    bench_dir = mkdtemp(pattern);
    setenv("TMPDIR", bench_dir.c_str(), 1);
    MakeWorkDir();
    work_frame = AllocScreen(FULL_IMAGE_SIZE);
    image_buffer = work_frame->p;
    last_frame = AllocScreen();
    restore_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
    std::memset(restore_buffer, 0, FULL_IMAGE_SIZE);
    CreateBufferFiles();
}

// A textured background with a box moving across it, one position a frame.
void draw_frame(int i) {
    uint8_t *s = vga_memory();
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) s[y * SCREEN_W + x] = uint8_t((x / 8 + y / 8) & 15);
    const int bx = (i * 3) % (SCREEN_W - 40), by = (i * 2) % (SCREEN_H - 30);
    for (int y = by; y < by + 30; y++) std::memset(s + y * SCREEN_W + bx, 40 + i % 20, 40);
}

void build(int frames) {
    setup_once();
    if (built_frames == frames) return;
    dos_close(outfile);
    outfile = fli_create(WorkFile("anim.taf").c_str(), &fliheader, 5);
    fliheader.frame1_off = dos_tell(outfile);
    aa_clear_screen(last_frame);
    std::memset(last_frame->cmap, 0, FLI_COLORS_SIZE);
    for (int i = 0; i < frames; i++) {
        draw_frame(i);
        fli_write_next(outfile, &fliheader, aa_screen, last_frame);
        aa_copy_screen(aa_screen, last_frame);
    }
    crnt_frame = int16_t(frames);
    wrapped = 0;
    built_frames = frames;
}

void BM_DecodeOneFrame(benchmark::State &state) {
    build(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        SetFrame(0, 0);
        SetFrame(1, 0);
        state.ResumeTiming();
        SetFrame(2, 0);
    }
}

void BM_StepBack(benchmark::State &state) {
    const int n = int(state.range(0));
    build(n);
    for (auto _ : state) {
        state.PauseTiming();
        crnt_frame = SetFrame(int16_t(n / 2 + 1), 1);
        state.ResumeTiming();
        PreviousFrame();
    }
}

// The rewrite of frame c, as the main panel's shot of an inner frame does it.
void BM_RewriteInnerFrame(benchmark::State &state) {
    const int n = int(state.range(0));
    build(n);
    const int c = n / 2;
    for (auto _ : state) {
        state.PauseTiming();
        crnt_frame = SetFrame(int16_t(c), 1);
        draw_frame(c);   // the same picture again, so the file stays as it was
        state.ResumeTiming();
        SetFrame(int16_t(c + 1), 0);
        aa_copy_screen(last_frame, work_frame);
        const int32_t p = dos_tell(outfile);
        if (FileChopper() != 0) state.SkipWithError("chop failed");
        SetFrame(int16_t(c - 1), 0);
        fliheader.size -= p - dos_tell(outfile);
        fliheader.frame_count = uint16_t(n - 2);
        fli_write_next(outfile, &fliheader, aa_screen, last_frame);
        fli_write_next(outfile, &fliheader, work_frame, aa_screen);
        if (AppendFile() != 0) state.SkipWithError("append failed");
        fliheader.frame_count = uint16_t(n);
        SetFrame(0, 0);
        crnt_frame = SetFrame(int16_t(c), 1);
    }
}

// A save from the middle of an unfinished animation: the work file is
// finished, its header written again, the finished part copied out safely,
// and the current frame reached again.
void BM_Save(benchmark::State &state) {
    const int n = int(state.range(0));
    build(n);
    const std::string anim = WorkFile("anim.taf");
    const std::string target = bench_dir + "/SAVED.fli";
    const int c = n / 2;
    for (auto _ : state) {
        state.PauseTiming();
        DropRingFrame();   // unfinished again, as after the next shot
        crnt_frame = SetFrame(int16_t(c), 1);
        state.ResumeTiming();
        crnt_frame = SetFrame(int16_t(n), 0);
        if (fli_end(outfile, &fliheader, last_frame, work_frame) < 0) state.SkipWithError("finishing failed");
        wrapped = 1;
        uint8_t head[FLI_HEAD_SIZE];
        fli_head_to_bytes(&fliheader, head);
        dos_seek(outfile, 0, DOS_SEEK_SET);
        dos_rw(outfile, head, FLI_HEAD_SIZE, DOS_WRITE);
        dos_close(outfile);
        if (CopyFileSafely(anim.c_str(), target.c_str(), fliheader.size) != 0) state.SkipWithError("copy failed");
        outfile = dos_open(anim.c_str(), 2);
        crnt_frame = 0;
        dos_seek(outfile, fliheader.frame1_off, DOS_SEEK_SET);
        crnt_frame = SetFrame(int16_t(c), 1);
    }
    state.counters["bytes"] = double(fliheader.size);
    DropRingFrame();
}

BENCHMARK(BM_DecodeOneFrame)->Arg(100)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepBack)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteInnerFrame)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    dos_close(outfile);
    DeleteBufferFiles();
    RemoveWorkDir();
    std::filesystem::remove_all(bench_dir);
    return 0;
}
