// Start-up and shut-down: the command line, the checks made before playing
// (file, display, FLI header, memory), the graphics mode and the exit status.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "player/player.h"

namespace {

// Exit statuses.
constexpr int EXIT_NORMAL = 0;
constexpr int EXIT_HELP = 1;
constexpr int EXIT_NOT_FOUND = 2;
constexpr int EXIT_NOT_FLI = 3;
constexpr int EXIT_NO_MEMORY = 4;

const char *const USAGE = "usage : celoview file.fli /r=<loops> /s=<speed> /n /x /e /d /?";

void print_usage() {
    std::printf("\nCeloView V1.1\n%s\n", USAGE);
}

void print_help() {
    std::printf("\n"
                "          CeloView Version 1.1\n"
                "\n"
                "Extended/Expanded memory .FLI animation player.\n"
                "\n"
                "%s\n"
                "\n"
                "Command line options :\n"
                "    file.fli :   The animation file (.FLI) to be displayed.\n"
                "  /r=<loops> :   Specify the number of times to repeat the animation.\n"
                "                 Default is to display continuously.\n"
                "  /s=<speed> :   Specify the animation playback speed 0-999, 0 is fastest.\n"
                "                 Default is .FLI internal speed.\n"
                "          /n :   Notify which memory is being used for playback.\n"
                "          /x :   Force Extended memory playback.\n"
                "          /e :   Force Expanded memory playback.\n"
                "          /d :   Force disk-based playback.\n"
                "          /? :   Display this screen.\n"
                "\n"
                "Run-time options :\n"
                "     Escape  :   Exit player\n"
                "  Space-Bar  :   Toggle pause on/off.\n"
                "   Up Arrow  :   Increase playback speed.\n"
                " Down Arrow  :   Decrease playback speed.\n",
                USAGE);
}

// The file search, as the file search of the machine finds files: a
// regular file, or (not found) nothing of that name, or a folder.
// Keeps the file's size in ffblk. Returns 0 when found, else its exit
// status after printing why.
int find_file(const std::string &name) {
    struct stat st;
    const bool there = stat(name.c_str(), &st) == 0;
    if (!there && errno != ENOENT && errno != ENOTDIR) {
        // There may be something, which cannot be reached (a folder on the
        // way that may not be searched, a loop of links, a name too long).
        std::printf("\nERROR - Cannot read '%s': %s\n", name.c_str(), std::strerror(errno));
        return EXIT_NOT_FOUND;
    }
    if (!there || S_ISDIR(st.st_mode)) {
        std::printf("\nERROR - Cannot find '%s'\n", name.c_str());
        return EXIT_NOT_FOUND;
    }
    // Playing needs a file it can seek in and whose size it knows: a pipe,
    // a socket or a device (which may never end, or wait for a writer for
    // ever) is refused, without opening it.
    if (!S_ISREG(st.st_mode)) {
        std::printf("\nERROR - Cannot read '%s': not a regular file\n", name.c_str());
        return EXIT_NOT_FOUND;
    }
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::printf("\nERROR - Cannot read '%s': %s\n", name.c_str(), std::strerror(errno));
        return EXIT_NOT_FOUND;
    }
    close(fd);
    ffblk.ff_fsize = int64_t(st.st_size);
    return 0;
}

}  // namespace

Jfile OpenFlc(const std::string &name) {
    Jfile file = dos_open(name.c_str(), 0);
    uint8_t bytes[FLI_HEAD_SIZE] = {};
    const int err = file < 0                                               ? AA_ERR_CANTFIND
                    : dos_rw(file, bytes, FLI_HEAD_SIZE, DOS_READ) != FLI_HEAD_SIZE ? AA_ERR_SHORTREAD
                                                                           : flc_head_from_bytes(bytes, &flcheader);
    if (err == AA_ERR_WRONGREZ) {
        std::printf("\nERROR - '%s' is an FLC of %d x %d pixels: celoview plays FLC files of 1 x 1 to %d x %d\n",
                    name.c_str(), flcheader.width, flcheader.height, FLC_MAX_SIDE, FLC_MAX_SIDE);
    } else if (err < 0) {
        std::printf("\nERROR - '%s' is not a valid .FLI file\n", name.c_str());
    }
    if (err < 0 || !platform_set_picture(flcheader.width, flcheader.height)) {
        dos_close(file);
        return err < 0 ? err : AA_ERR_WRONGREZ;
    }
    HandleSource source;
    source.attach(file, ffblk.ff_fsize);
    first_frame_off = flc_first_frame(source, flcheader);
    flc_file = true;
    flc_picture.w = flcheader.width;
    flc_picture.h = flcheader.height;
    flc_picture.p = picture_memory();
    std::memset(flc_picture.rgb, 0, sizeof flc_picture.rgb);
    return file;
}

namespace {

// Leaves graphics mode, closes the window layer and hands back the status.
int finish(int status) {
    GXSETMODE(0);
    std::fflush(stdout);
    platform_shutdown();
    return status;
}

}  // namespace

int celoview_main(int argc, char **argv) {
    std::string script;
    if (!TakeScriptOption(argc, argv, script)) {
        std::fprintf(stderr, "celoview: --script needs a file name\n");
        return 1;
    }
    PlatformOptions options;
    options.host = HostKind::Player;
    options.script = script;
    options.window_title = "celoview";
    if (platform_init(options) != 0) {
        std::fprintf(stderr, "celoview: %s\n", platform_error().c_str());
        return 1;
    }

    filename.clear();
    if (!ParseArgs(argc, argv)) {
        print_usage();
        return finish(EXIT_NORMAL);
    }
    if (filename.empty()) {
        if (show_help) print_help();
        return finish(EXIT_HELP);
    }
    if (const int status = find_file(filename); status != 0) return finish(status);
    if (GXSETDISPLAY(GX_VGA_320x200x256) != 0) {
        std::printf("\nVGA/MCGA display required\n");
        return finish(EXIT_NORMAL);
    }
    outfile = fli_open(filename.c_str(), &fliheader);
    if (outfile == AA_ERR_BADTYPE && fliheader.type == FLCH_MAGIC) {
        outfile = OpenFlc(filename);
        if (outfile < 0) return finish(EXIT_NOT_FLI);
    } else if (outfile < 0) {
        std::printf("\nERROR - '%s' is not a valid .FLI file\n", filename.c_str());
        return finish(EXIT_NOT_FLI);
    }
    // Room for the largest frame there is, from conventional memory.
    if (!CreateFrameBuffer()) {
        std::printf("\nERROR - Insufficient memory\n");
        dos_close(outfile);
        return finish(EXIT_NO_MEMORY);
    }
    if (mem_mode != MEM_DISK && !CreateVirtualBuffers()) {
        DestroyVirtualBuffers();
        DestroyFrameBuffer();
        dos_close(outfile);
        return finish(EXIT_NO_MEMORY);
    }

    std::fflush(stdout);
    if (GXSETMODE(1) != 0) {
        std::printf("\nVGA/MCGA display required\n");
    } else {
        if (playback_speed >= 0) fliheader.speed = playback_speed;
        if (mem_mode == MEM_DISK)
            Player(outfile);
        else
            XPlayer();
    }
    dos_close(outfile);
    DestroyFrameBuffer();
    DestroyVirtualBuffers();
    return finish(EXIT_NORMAL);
}
