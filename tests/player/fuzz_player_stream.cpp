// Fuzz target: any bytes as an animation file, loaded into memory and played
// once from there and once from disk, as fast as it goes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/platform.h"
#include "player/player.h"

namespace {

std::string work_dir;    // a directory of our own for the two files below
std::string anim_path;   // the input, written to a file for the FLI library

void remove_files() {
    std::remove(anim_path.c_str());
    std::remove((work_dir + "/empty.txt").c_str());
    rmdir(work_dir.c_str());
}

bool set_up() {
    char dir[] = "/tmp/fuzz-player-XXXXXX";
    if (!mkdtemp(dir)) return false;
    work_dir = dir;
    std::atexit(remove_files);
    std::string script = std::string(dir) + "/empty.txt";
    std::fclose(std::fopen(script.c_str(), "w"));
    anim_path = std::string(dir) + "/input.fli";
    PlatformOptions options;
    options.host = HostKind::Player;
    options.script = script;
    if (platform_init(options) != 0 || GXSETDISPLAY(GX_VGA_320x200x256) != 0 || GXSETMODE(1) != 0) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = set_up();
    if (!ready) std::abort();
    FILE *f = std::fopen(anim_path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    loop_count = 1;
    playback_speed = 0;
    notify = 0;
    ffblk.ff_fsize = int64_t(size);
    flc_file = false;
    first_frame_off = FLI_HEAD_SIZE;
    outfile = fli_open(anim_path.c_str(), &fliheader);
    if (outfile == AA_ERR_BADTYPE && fliheader.type == FLCH_MAGIC) outfile = OpenFlc(anim_path);
    if (outfile < 0) return 0;
    fliheader.speed = 0;
    mem_mode = MEM_AUTO;
    if (!CreateFrameBuffer()) std::abort();   // no input is larger than the memory
    if (CreateVirtualBuffers() && mem_mode != MEM_DISK) XPlayer();
    DestroyVirtualBuffers();
    DestroyFrameBuffer();
    Player(outfile);
    dos_close(outfile);
    return 0;
}
